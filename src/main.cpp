#include "app/main_window.h"
#include "core/build_config.h"

#include <QApplication>
#include <QTimer>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(BuildConfig::kAppName);
    QApplication::setApplicationVersion(BuildConfig::kVersion);
    QApplication::setOrganizationName(BuildConfig::kAppName);

    // --smoke: start, build the window, and leave; the test suite runs this offscreen.
    const bool smoke = QApplication::arguments().contains(QStringLiteral("--smoke"));

    MainWindow window;
    window.show();
    if (smoke) {
        QTimer::singleShot(0, &app, [] { QApplication::exit(0); });
    }
    return app.exec();
}
