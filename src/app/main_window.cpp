#include "app/main_window.h"

#include "app/auth_gate.h"
#include "app/splash_page.h"
#include "core/theme/page_transition.h"
#include "data/local_db_recovery.h"
#include "features/lock/inactivity_guard.h"
#include "ground/build_config.h"
#include "widgets/confirm_dialog.h"
#include "widgets/ui_guard.h"

#include <QGuiApplication>
#include <QPoint>
#include <QRect>
#include <QScreen>
#include <QStackedWidget>

MainWindow::MainWindow(AuthClient* auth, AuthGateServices services, QWidget* parent)
    : QMainWindow(parent), m_auth(auth), m_services(std::move(services)), m_pages(new QStackedWidget(this))
{
    setWindowTitle(BuildConfig::kAppName);
    // The first window fits the screen it opens on (a 1366x768 laptop has about 728 pixels of
    // height left under its task bar), title bar included, and sits in its middle.
    setMinimumSize(800, 560);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect available = screen->availableGeometry();
        const QSize size = firstSize(available.size());
        resize(size);
        move(available.center() - QPoint(size.width() / 2, (size.height() + kTitleBarAllowance) / 2));
    } else {
        resize(kPreferredSize);
    }
    // Every page sits inside the inactivity guard, which lays the lock screen over the window.
    auto* guard = new InactivityGuard(m_pages, this);
    setCentralWidget(guard);
    // With the app lock on, the app opens locked: a restart is no way past the lock.
    UiGuard::launch(guard, QString(), [guard] { return guard->lockAtStart(); });

    m_splash = new SplashPage(m_auth, m_services, [this](const std::optional<DashboardStats>& preloaded) { showGate(preloaded); },
                              m_pages);
    m_pages->addWidget(m_splash);
}

QSize MainWindow::firstSize(const QSize& available)
{
    const int width = qMin(kPreferredSize.width(), available.width());
    const int height = qMin(kPreferredSize.height(), available.height() - kTitleBarAllowance);
    return QSize(qMax(width, 1), qMax(height, 1));
}

void MainWindow::showGate(const std::optional<DashboardStats>& preloaded)
{
    // The gate takes the splash screen's place for the rest of the run.
    m_gate = new AuthGate(m_auth, m_services, preloaded, m_pages);
    PageTransition::switchTo(m_pages, m_gate);
    if (m_splash) {
        m_pages->removeWidget(m_splash);
        m_splash->deleteLater();
    }
    emit gateShown();
    // A damaged copy set aside at start is told once the window shows the app; one found later
    // is told when it is set aside.
    LocalDbRecovery::outcome().listen(this, [this](const std::optional<LocalDbRecovery::Outcome>&) { tellRecovery(); });
    tellRecovery();
}

void MainWindow::tellRecovery()
{
    const std::optional<LocalDbRecovery::Outcome> outcome = LocalDbRecovery::outcome().value();
    if (!outcome || m_toldRecovery == outcome)
        return;
    m_toldRecovery = outcome;
    ConfirmDialog::Question notice{.title = LocalDbRecovery::title(),
                                   .message = LocalDbRecovery::words(*outcome),
                                   .confirm = Tx{"OK", "OK"},
                                   .destructive = false,
                                   .showCancel = false};
    ConfirmDialog::ask(this, notice);
}
