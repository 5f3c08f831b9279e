#pragma once

#include <QString>

// A disk that fills up, for SQLite: the default file layer of this process wrapped so that, while
// the disk is full, a write that would make a file under its folder longer fails with
// SQLITE_FULL, as the system's "no space left on device" does. Writes within a file's present
// length still go through (a log that starts again from its beginning, a page written over), as
// they do on a real full disk. Every connection opened after install() uses it, the app's own
// included; files elsewhere (a stand-in backend's in the same process) keep their room.
class FullDiskVfs {
public:
    // Makes the wrapped layer the default, its disk the files under folder; once per process,
    // before the first connection to such a file opens.
    static void install(const QString& folder);
    static void setFull(bool full);
    static bool full();
    // The code such a write fails with: SQLITE_FULL unless set (SQLITE_IOERR_WRITE for a disk that
    // fails, say).
    static void setFailure(int sqliteCode);
};
