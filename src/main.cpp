#include "app/main_window.h"
#include "core/build_config.h"
#include "core/deep_link_service.h"
#include "core/error_reporting.h"
#include "platform/deep_link_channel.h"

#include <QApplication>
#include <QTimer>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(BuildConfig::kAppName);
    QApplication::setApplicationVersion(BuildConfig::kVersion);
    QApplication::setOrganizationName(BuildConfig::kAppName);
    // Error reporting comes up first, so that everything after it can report.
    ErrorReporting::start();

    // --smoke: start, build the window, and leave; the test suite runs this offscreen.
    const bool smoke = QApplication::arguments().contains(QStringLiteral("--smoke"));

    if (!smoke) {
        // A link opened while the app runs goes to the running instance; this start then ends.
        const auto link = DeepLinkChannel::linkFromArguments(QApplication::arguments());
        if (link && DeepLinkChannel::forwardToRunningInstance(*link))
            return 0;
        DeepLinkChannel::instance().setInitialLink(link);
        DeepLinkChannel::instance().listen();
        DeepLinkChannel::registerScheme();
        DeepLinkService::init();
    }

    MainWindow window;
    window.show();
    if (smoke) {
        QTimer::singleShot(0, &app, [] { QApplication::exit(0); });
    }
    return app.exec();
}
