#pragma once

#include "app/auth_gate.h"
#include "app/auth_gate_services.h"
#include "app/splash_page.h"

#include <QMainWindow>
#include <QPointer>

class AuthClient;
class QStackedWidget;

// The one top-level window. It opens on the splash screen, which hands over to the
// authentication gate; every later page lives under the gate.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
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

    AuthClient* m_auth;
    AuthGateServices m_services;
    QStackedWidget* m_pages;
    QPointer<SplashPage> m_splash;
    QPointer<AuthGate> m_gate;
};
