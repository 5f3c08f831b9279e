#pragma once

#include "features/home/dashboard_stats.h"

#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;

// The signed-in home shell. For now it names the shop, tells the synchronisation state and
// offers sign-out; the tabs of the shop's screens take its body as they are built.
class HomePage : public QWidget {
    Q_OBJECT
public:
    explicit HomePage(std::optional<DashboardStats> preloaded, QWidget* parent = nullptr);

    const std::optional<DashboardStats>& preloaded() const { return m_preloaded; }
    QLabel* shopNameLabel() const { return m_shopName; }
    QLabel* syncLabel() const { return m_sync; }
    QPushButton* signOutButton() const { return m_signOut; }

private:
    void retranslate();
    QCoro::Task<> signOut();

    std::optional<DashboardStats> m_preloaded;
    QLabel* m_shopName;
    QLabel* m_sync;
    QPushButton* m_signOut;
};
