#pragma once

#include <QString>

#include <functional>

struct sqlite3;

// Where SQLite finds a database file damaged ("database disk image is malformed", "file is not a
// database"), on any connection and any thread, the listener hears of it on the application's
// thread with the file's path. Failures of another kind (a full disk, a lock, a constraint) are
// not damage and are not told.
class SqliteDamage {
public:
    // True for the result codes that mean the file itself is damaged.
    static bool isDamage(int resultCode);
    // Called by the SQLite wrapper whenever a call fails with rc on handle.
    static void noteFailure(sqlite3* handle, int resultCode);
    static void setListener(std::function<void(const QString& path)> listener);

    // While one lives, failures on this thread are not told: the salvage of a damaged file reads
    // it knowing it is damaged.
    class Quiet {
    public:
        Quiet();
        ~Quiet();
        Quiet(const Quiet&) = delete;
        Quiet& operator=(const Quiet&) = delete;
    };
};
