#pragma once

#include <QSettings>

#include <memory>

// The device's plain key-value preferences store. Secrets never go here (see SecureStore).
// Tests install a store backed by a temporary file.
class Preferences {
public:
    static QSettings& store();
    static void setStore(std::unique_ptr<QSettings> settings);
};
