#include "platform/preferences.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {
std::unique_ptr<QSettings>& slot()
{
    static std::unique_ptr<QSettings> settings;
    return settings;
}
}  // namespace

QSettings& Preferences::store()
{
    if (!slot())
        slot() = std::make_unique<QSettings>();
    return *slot();
}

void Preferences::setStore(std::unique_ptr<QSettings> settings) { slot() = std::move(settings); }

void Preferences::put(const QString& key, const QVariant& value)
{
    QSettings& settings = store();
    if (!value.isValid()) {
        if (settings.contains(key))
            settings.remove(key);
        return;
    }
    // Compared as the stored text reads back: a file store gives every value back as text.
    const QVariant stored = settings.value(key);
    if (stored.isValid() && stored.toString() == value.toString())
        return;
    settings.setValue(key, value);
}

// A fresh store on the same file. The changes made through the old one are kept by the file's
// shared state and go to the disk with the next successful write.
static void reopen()
{
    const QSettings& old = *slot();
    slot() = std::make_unique<QSettings>(old.fileName(), old.format());
}

bool Preferences::save()
{
    // An error kept from an earlier write, or from the opening of a store made while the file
    // could not be read, is not this write's.
    if (store().status() != QSettings::NoError)
        reopen();
    QSettings& settings = store();
    settings.sync();
    if (settings.status() == QSettings::NoError)
        return true;
    reopen();
    return false;
}

QString Preferences::besideStore(const QString& suffix, const QString& name)
{
    const QFileInfo file(store().fileName());
    if (file.isAbsolute() && QFileInfo(file.absolutePath()).isDir())
        return file.absoluteFilePath() + suffix;
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    QDir().mkpath(dir);
    return QDir(dir).filePath(name);
}
