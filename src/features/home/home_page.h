#pragma once

#include "features/home/dashboard_stats.h"

#include <QCoroTask>
#include <QWidget>

#include <optional>

class QLabel;
class PageStack;
class QPushButton;

// The signed-in home shell. For now it names the shop, tells the synchronisation state and
// offers the member's account page and sign-out; the tabs of the shop's screens take its body as
// they are built. Pages it opens stack above its body (pages()).
class HomePage : public QWidget {
    Q_OBJECT
public:
    explicit HomePage(std::optional<DashboardStats> preloaded, QWidget* parent = nullptr);

    const std::optional<DashboardStats>& preloaded() const { return m_preloaded; }
    QLabel* shopNameLabel() const { return m_shopName; }
    QLabel* syncLabel() const { return m_sync; }
    QPushButton* signOutButton() const { return m_signOut; }
    QPushButton* accountButton() const { return m_account; }
    PageStack* pages() const { return m_pages; }
    // Opens the account page above the home body.
    void openAccount();

private:
    void retranslate();
    QCoro::Task<> signOut();

    std::optional<DashboardStats> m_preloaded;
    QLabel* m_shopName;
    QLabel* m_sync;
    QPushButton* m_signOut;
    QPushButton* m_account;
    PageStack* m_pages;
};
