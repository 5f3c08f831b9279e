#pragma once

#include "app/auth_gate.h"
#include "app/auth_gate_services.h"
#include "app/splash_page.h"
#include "data/local_db_recovery.h"

#include <QMainWindow>
#include <QPointer>
#include <QSize>

class AuthClient;
class QStackedWidget;

// The one top-level window. It opens on the splash screen, which hands over to the
// authentication gate; every later page lives under the gate.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    // The first window's size when there is room: 1200x800.
    static constexpr QSize kPreferredSize{1200, 800};
    // The room the system's title bar and frame take above and around the client area.
    static constexpr int kTitleBarAllowance = 40;
    // The client size of the first window on a screen whose free area is `available`: the
    // preferred size, cut to the free area less the title bar.
    static QSize firstSize(const QSize& available);

    // The client is not owned and must outlive the window.
    MainWindow(AuthClient* auth, AuthGateServices services, QWidget* parent = nullptr);

    QStackedWidget* pages() const { return m_pages; }
    SplashPage* splash() const { return m_splash; }
    // Null until the splash screen has handed over.
    AuthGate* gate() const { return m_gate; }

signals:
    void gateShown();

private:
    void showGate(const std::optional<DashboardStats>& preloaded);
    void tellRecovery();

    AuthClient* m_auth;
    AuthGateServices m_services;
    QStackedWidget* m_pages;
    QPointer<SplashPage> m_splash;
    QPointer<AuthGate> m_gate;
    std::optional<LocalDbRecovery::Outcome> m_toldRecovery;
};
