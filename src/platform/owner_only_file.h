#pragma once

#include <QString>

// Files that hold the shop's data or secrets are readable by the signed-in user of the computer
// only. On POSIX systems the file is created (or narrowed) to mode 0600; SQLite gives its side
// files (-wal, -shm, -journal) the mode of the database file, and existing ones are narrowed
// here too. On Windows files under the user's own profile folder are already closed to other
// users by that folder's access list, so nothing is changed there.
class OwnerOnlyFile {
public:
    // Creates the file empty when it does not exist, and narrows it to its owner. An existing
    // file is never opened, so a database open in this process keeps its locks. Throws
    // StateError when the file cannot be created or narrowed.
    static void prepare(const QString& path);
    // Narrows the database file and whichever of its side files exist.
    static void prepareDatabase(const QString& path);
    // True when no user other than the owner may read or write the file (always true where
    // the platform leaves this to the folder).
    static bool isOwnerOnly(const QString& path);
};
