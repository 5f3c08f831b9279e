#pragma once

#include <QSettings>

#include <memory>

// The device's plain key-value preferences store. Secrets never go here (see SecureStore).
// Tests install a store backed by a temporary file.
class Preferences {
public:
    static QSettings& store();
    static void setStore(std::unique_ptr<QSettings> settings);
    // Sets key to value, or removes it for an invalid value, only where that changes what is
    // stored: every change is written through to the disk soon after, on the UI thread, and a
    // value read again and again (the member's standing at every sync) need not rewrite the file.
    static void put(const QString& key, const QVariant& value);
    // Writes the changes through to the disk and answers whether that worked. QSettings keeps
    // its first error for good: a store that holds an error is opened afresh on the same file
    // before the write and after a failed one, so a save once the disk allows it again succeeds.
    // Callers take the store anew from store() after a save.
    static bool save();
    // A file of the device kept with the preferences: beside the store's file (its name and
    // suffix) when the store is a file, else under name in the app's data folder.
    static QString besideStore(const QString& suffix, const QString& name);
};
