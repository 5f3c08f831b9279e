#pragma once

#include <QByteArray>
#include <QString>

// File names made from shop data (receipt numbers, party, shop and item names) and the app's
// own folder for the files it writes to share or print.
class SafeFileName {
public:
    static constexpr int kMaxLength = 80;

    // Keeps letters of any script with their combining marks (Myanmar vowel signs are marks),
    // digits, "-", "_" and spaces; drops everything else (separators, dots, quotes, control
    // characters); trims and cuts to kMaxLength characters without splitting a character.
    // May be empty.
    static QString clean(const QString& text);

    // The same kept set, but every other character becomes "_" (so "a/b" gives "a_b"); trimmed
    // and cut to kMaxLength characters; "-" when nothing is left.
    static QString replaced(const QString& text);

    // The app's own folder for the files it writes to share or print: a sub-folder of the user's
    // cache (the app's local data when there is no cache location), never a folder other users of
    // the computer share. Made when missing, and kept to its owner (rwx------) on every call.
    static QString tempDir();

    // A path in tempDir() for the cleaned base name (fallback when it cleans to nothing) and
    // the extension ("pdf", "png"; its own characters are cleaned too).
    static QString tempPath(const QString& baseName, const QString& extension,
                            const QString& fallback = QStringLiteral("file"));

    // Leaves a file the app wrote into tempDir() readable and writable by its owner only
    // (rw-------). Where the system keeps no such modes (Windows), the user's own folder is
    // private already and this changes nothing there.
    static void keepToOwner(const QString& path);
    // Writes the bytes to path in tempDir(), whole or not at all, and keeps the file to its owner.
    // Throws when the file cannot be written.
    static void writeOwnFile(const QString& path, const QByteArray& bytes);

    // True when path names a file directly inside tempDir().
    static bool isOwnTempFile(const QString& path);
    // Deletes the file only when it is one of the app's own temporary files; true when removed.
    static bool removeOwnTempFile(const QString& path);
};
