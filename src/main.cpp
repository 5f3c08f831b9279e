#include "app/app_wiring.h"
#include "app/auth_gate_services.h"
#include "app/instance_start.h"
#include "app/main_window.h"
#include "core/services/app_settings_service.h"
#include "core/services/deep_link_service.h"
#include "core/services/error_reporting.h"
#include "core/theme/theme_animator.h"
#include "data/connectivity_service.h"
#include "data/db.h"
#include "data/edge_error_client.h"
#include "data/local_db.h"
#include "data/local_db_recovery.h"
#include "data/local_query.h"
#include "data/offline_setup.h"
#include "data/sync_engine.h"
#include "ground/build_config.h"
#include "platform/backend/auth_client.h"
#include "platform/backend/backend_client.h"
#include "platform/deep_link_channel.h"
#include "platform/profile_lock.h"
#include "platform/secure/keychain_secure_store.h"
#include "platform/secure/memory_secure_store.h"
#include "platform/secure/secure_store.h"
#include "widgets/app_scanner.h"
#include "widgets/button_enter_key.h"
#include "widgets/wheel_guard.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <memory>

namespace {

QCoro::Task<> restoreSession(AuthClient& auth)
{
    try {
        co_await auth.restore();
    } catch (...) {
        ErrorReporting::report(QStringLiteral("startup.restoreSession"), std::current_exception());
    }
}

}  // namespace

int main(int argc, char* argv[])
{
    // A start for a link takes nothing else from its command line (see DeepLinkChannel).
    DeepLinkChannel::keepOnlyLinkArgument(argc, argv);
    QApplication app(argc, argv);
    QApplication::setApplicationName(BuildConfig::kAppName);
    QApplication::setApplicationVersion(BuildConfig::kVersion);
    QApplication::setOrganizationName(BuildConfig::kAppName);
    // Error reporting comes up first, so that everything after it can report.
    ErrorReporting::start();

    // --smoke: start, build the window, and leave; the test suite runs this offscreen.
    const bool smoke = QApplication::arguments().contains(QStringLiteral("--smoke"));

    // One running instance per profile: the start that takes the profile lock (beside the local
    // database, before anything opens it) runs, and holds the lock until it ends. A later start
    // hands its link, or its wish for the window, to the running one, says so in one line and
    // ends here, before it touches the local store.
    std::unique_ptr<ProfileLock> profileLock;
    if (!smoke) {
        profileLock = std::make_unique<ProfileLock>(LocalDb::instance().path());
        const InstanceStart::Result start = InstanceStart::claim(*profileLock, QApplication::arguments());
        if (!start.line.isEmpty()) {
            std::FILE* out = start.outcome == InstanceStart::Outcome::handedOver ? stdout : stderr;
            std::fputs(qPrintable(start.line + QLatin1Char('\n')), out);
            std::fflush(out);
        }
        if (start.endsHere())
            return start.exitCode;
    }

    // Combo boxes, spin boxes and sliders take the wheel only with the focus.
    WheelGuard::install();
    // Enter presses the focused button, as Space does.
    ButtonEnterKey::install();
    // A barcode scanner's code goes to the page's scan target, wherever the keyboard is.
    AppScanner::install();

    // The backend client; an edge page (a blocked or challenged answer) counts as no network.
    BackendClient backend(BuildConfig::backendUrl(), BuildConfig::backendKey());
    BackendClient::setShared(&backend);
    EdgeErrorClient::install(backend);
    // Every request tells the online state whether the server answered: one refused or timed-out
    // request shows the offline banner, the next answer clears it.
    ConnectivityService::followBackend(backend);
    OfflineSetup::install();
    // The auth session is a secret: it lives in the system's credential store (in memory for
    // the smoke run, which must not touch the real one).
    if (smoke)
        SecureStore::setShared(std::make_unique<MemorySecureStore>());
    else
        SecureStore::setShared(std::make_unique<KeychainSecureStore>(BuildConfig::kAppName));
    AuthClient auth(&backend, &SecureStore::shared());
    AuthClient::setShared(&auth);

    // The stored session (renewed when close to expiry) is back before anything asks for it.
    QCoro::waitFor(restoreSession(auth));

    // The local store, the online state and the sync engine; the app goes on without the local
    // store if any of them fails. Local reads go to the query engine on the mirror; it is
    // installed even when the open below fails, since every later use of the store tries to
    // open it again.
    try {
        if (!smoke) {
            Db::setLocalRunner(localQueryRunner());
            LocalDb::instance().init();
        }
        ConnectivityService::init();
        if (!smoke) {
            SyncEngine::start();
            // Damage that SQLite meets later, and a check of every page of the file now, off the
            // UI thread: a damaged copy is set aside and built again from the server.
            LocalDbRecovery::install();
        }
    } catch (...) {
        ErrorReporting::report(QStringLiteral("startup.offlineInit"), std::current_exception());
    }
    AppWiring::install();

    if (!smoke) {
        // Later starts hand their links and their wish for the window to this instance.
        const auto link = DeepLinkChannel::linkFromArguments(QApplication::arguments());
        DeepLinkChannel::instance().setInitialLink(link);
        DeepLinkChannel::instance().listen();
        DeepLinkChannel::registerScheme();
        DeepLinkService::init();
    }

    // Device settings in their order (font size, theme, photo place, language, digits, alerts),
    // then the theme follows its notifiers for the rest of the run.
    AppSettingsService::loadAll();
    ThemeAnimator theme(app);
    theme.start();

    MainWindow window(&auth, AuthGateServices::live());
    window.show();
    QObject::connect(&DeepLinkChannel::instance(), &DeepLinkChannel::activationRequested, &window, [&window] {
        if (window.isMinimized())
            window.showNormal();
        window.raise();
        window.activateWindow();
    });
    if (smoke) {
        QTimer::singleShot(0, &app, [] { QApplication::exit(0); });
    }
    return app.exec();
}
