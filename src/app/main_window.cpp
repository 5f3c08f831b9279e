#include "app/main_window.h"

#include "app/auth_gate.h"
#include "app/splash_page.h"
#include "core/ground/build_config.h"
#include "core/theme/page_transition.h"
#include "features/lock/inactivity_guard.h"

#include <QStackedWidget>

MainWindow::MainWindow(AuthClient* auth, AuthGateServices services, QWidget* parent)
    : QMainWindow(parent), m_auth(auth), m_services(std::move(services)), m_pages(new QStackedWidget(this))
{
    setWindowTitle(BuildConfig::kAppName);
    resize(1200, 800);
    setMinimumSize(800, 560);
    // Every page sits inside the inactivity guard, which lays the lock screen over the window.
    setCentralWidget(new InactivityGuard(m_pages, this));

    m_splash = new SplashPage(m_auth, m_services, [this](const std::optional<DashboardStats>& preloaded) { showGate(preloaded); },
                              m_pages);
    m_pages->addWidget(m_splash);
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
}
