#include "support/test_support.h"

#include "platform/preferences.h"

QString testOutputDir()
{
    const QString dir = QStringLiteral(TOLVANE_TEST_OUTPUT_DIR);
    QDir().mkpath(dir);
    return dir;
}

QString saveScreenshot(QWidget* widget, const QString& name)
{
    const QString path = testOutputDir() + QLatin1Char('/') + name + QStringLiteral(".png");
    widget->grab().save(path);
    return path;
}

void useFreshPreferences(const QTemporaryDir& dir)
{
    Preferences::setStore(std::make_unique<QSettings>(dir.filePath(QStringLiteral("prefs.ini")), QSettings::IniFormat));
    Preferences::store().clear();
}
