#pragma once

#include "ground/observable.h"
#include "l10n/tx.h"

#include <QCoroTask>
#include <QString>

#include <optional>

class LocalDb;

// A damaged local database is found at start (a file cut short, or one SQLite cannot read as a
// database), by a check of every page run off the UI thread after it opens, and whenever SQLite
// meets the damage later. The writes still waiting to be sent that can be read from it, the
// photos waiting to be uploaded, the id map and the shop it holds are carried into a new file;
// the damaged file is kept aside beside it, never deleted; the new copy is built by a whole pull
// from the server, and until then reads go to the server while online.
class LocalDbRecovery {
public:
    struct Outcome {
        QString asideFile;     // the damaged file's new name (empty when it could not be moved)
        int keptWrites = 0;    // waiting writes read from it and queued in the new copy
        int unreadWrites = 0;  // at most this many waiting writes could not be read from it
        bool operator==(const Outcome&) const = default;
    };

    // The last recovery of this run; none until one happened.
    static Observable<std::optional<Outcome>>& outcome();
    // The words for an outcome, in both languages.
    static Tx words(const Outcome& outcome);
    static Tx title();

    // Cheap checks made before a file is opened: the header names more pages than the file holds
    // (no write-ahead log waiting to be written back), or the file is not a database at all.
    static bool looksCutShort(const QString& path);
    // Every page of the file checked, on a connection of its own (call it off the UI thread).
    static bool passesPageCheck(const QString& path);

    // Sets the damaged file of db aside and opens a new one with what could be read from it.
    // False when the copy is in use by a pull's apply on a worker thread: try again shortly.
    static bool recover(LocalDb& db);
    static bool isRecovering();
    // A file that is set aside before it is opened: cut short, or found damaged by a run that
    // could not move it.
    static bool needsRecoveryBeforeOpen(const QString& path);

    // Listens for damage met by SQLite on the local database and checks every page of it once in
    // the background; on damage the file is set aside and the sync engine rebuilds the copy.
    static void install();
    static QCoro::Task<> checkInBackground();
};
