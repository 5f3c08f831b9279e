#include "support/test_support.h"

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
