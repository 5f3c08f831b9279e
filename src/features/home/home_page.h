#pragma once

#include "core/rules/staff_access.h"
#include "features/home/home_services.h"
#include "features/home/home_tab.h"
#include "navigation/page_context.h"
#include "shop/dashboard/dashboard_stats.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <optional>

class DashboardLoad;
class DashboardView;
class OfflineBanner;
class PageStack;
class PremiumNavBar;
class PremiumNavRail;
class QGraphicsOpacityEffect;
class QLabel;
class QShortcut;
class QStackedLayout;
class QStackedWidget;
class QToolButton;
class QVariantAnimation;
class UpdateBanner;

// The screen a signed-in, active member of a shop works in: the tabs the member's role and
// permissions allow, an app bar (title, search, "Low Stock" for members without the dashboard,
// sign-out, which asks first and offers "Sync now" while writes wait to be sent), the offline and
// update banners, and the tab content. The shell is at least 900 px
// wide: a rail left of the content; narrower: a bottom bar at most 760 px wide, centred.
//
// Every tab's page is built once (through the page factory) and kept while its tab is in the list;
// More's settings menu is built afresh each time More is entered. Re-entering Stock, Stock IN or
// Stock OUT asks the page to read again. F2 goes to Stock OUT, F3 opens the search, Ctrl+1..Ctrl+n
// the n-th tab, only while the shell itself is the top page.
//
// The member's access is read again at start and when the application comes back to the front
// (at most once per 30 seconds); the current tab stays when the new list still holds it. An
// inactive member sees the suspended page in place of the whole shell. Pages pushed over the
// shell stack in pages().
class HomePage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRailFrom = 900;
    static constexpr int kBarMaxWidth = 760;
    static constexpr int kTabAnimationMs = 240;
    static constexpr qint64 kAccessReadEveryMs = 30000;

    HomePage(std::optional<DashboardStats> preloaded, HomeServices services, QWidget* parent = nullptr);
    ~HomePage() override;

    const std::optional<DashboardStats>& preloaded() const { return m_preloaded; }
    const StaffAccess& access() const { return m_access; }
    QList<HomeTab> tabs() const { return HomeTabs::forAccess(m_access); }
    int currentIndex() const;
    HomeTab currentTab() const;
    // The page of a tab in the list (built now if it was still waiting for its turn), or null.
    QWidget* tabPage(HomeTab tab);
    int settingsGeneration() const { return m_settingsGeneration; }
    bool isSuspended() const { return m_suspended != nullptr; }
    QWidget* suspendedPage() const { return m_suspended; }

    PageStack* pages() const { return m_pages; }
    QWidget* shell() const { return m_shell; }
    QLabel* titleLabel() const { return m_title; }
    QToolButton* searchButton() const { return m_search; }
    QToolButton* lowStockButton() const { return m_lowStock; }
    // The dashboard's sync button, shown while the Dashboard tab is current.
    QToolButton* syncButton() const { return m_syncButton; }
    // The dashboard's state and load flow (kept for the shell's life, even when an access
    // change removes the tab), and its view while the tab is in the list.
    DashboardLoad* dashboard() const { return m_dashboard; }
    DashboardView* dashboardView();
    QToolButton* signOutButton() const { return m_signOutButton; }
    PremiumNavRail* navRail() const { return m_rail; }
    PremiumNavBar* navBar() const { return m_bar; }
    OfflineBanner* offlineBanner() const { return m_offline; }
    UpdateBanner* updateBanner() const { return m_update; }
    QWidget* tabContent() const;

    // The tab switch of the bar, the rail and the shortcuts.
    void selectTab(int index);
    // Takes a new access: the tab shown stays when the new list holds it, else the first tab.
    void applyAccess(const StaffAccess& access);
    // The application's state changed (the app follows QGuiApplication::applicationStateChanged).
    void applicationStateChanged(Qt::ApplicationState state);
    // The shell's own pushes.
    void openGlobalSearch();
    void openLowStock();
    void openSyncPage();
    void openSupplierCredit();
    void openCustomerProfile(const Row& customer);
    // The customer's profile over the page on top; without a profile page, the Customers tab.
    void openCustomer(const Row& customer);
    // Whether the shell itself is on top: no page above it and no dialog over it.
    bool isTopPage() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildShell();
    void rebuildNavigation();
    void rebuildTabPages();
    void rebuildShortcuts();
    void showCurrentTab(bool animate);
    void placeContent();
    void updateWidthMode();
    void retranslate();
    void updateSyncButton();
    QWidget* buildDashboardView();
    void wireDashboardIfListed();
    void showSuspended(bool inactive);
    PageContext pageContext() const;
    void openStockMovementTab(const QString& itemId, bool isIn);
    void openStockItemEdit(const QString& itemId);
    QCoro::Task<> readAccess();
    QCoro::Task<> announceTermsRevisionIfDue();
    QCoro::Task<> confirmSignOut();
    void downloadUpdate(const QString& address);
    void push(QWidget* page);
    void buildWaitingTabPage();

    std::optional<DashboardStats> m_preloaded;
    HomeServices m_services;
    StaffAccess m_access;
    int m_currentIndex = 0;
    int m_settingsGeneration = 0;
    QHash<int, bool> m_visited;
    QHash<int, QPointer<QWidget>> m_tabPages;
    // Tabs in the list whose pages are not built yet: the shown tab's is built at once, the rest
    // one a turn of the event loop, so that no one turn builds them all.
    QList<HomeTab> m_waitingTabs;
    bool m_buildingWaiting = false;
    std::optional<qint64> m_lastAccessRead;

    QStackedLayout* m_root;
    PageStack* m_pages;
    QWidget* m_shell = nullptr;
    QPointer<QWidget> m_suspended;
    QLabel* m_title = nullptr;
    QToolButton* m_search = nullptr;
    QToolButton* m_lowStock = nullptr;
    QToolButton* m_syncButton = nullptr;
    DashboardLoad* m_dashboard = nullptr;
    QToolButton* m_signOutButton = nullptr;
    OfflineBanner* m_offline = nullptr;
    UpdateBanner* m_update = nullptr;
    QWidget* m_body = nullptr;
    QWidget* m_railHost = nullptr;
    PremiumNavRail* m_rail = nullptr;
    QWidget* m_barHost = nullptr;
    PremiumNavBar* m_bar = nullptr;
    QWidget* m_contentFrame = nullptr;
    QStackedWidget* m_content = nullptr;
    QGraphicsOpacityEffect* m_fade = nullptr;
    QVariantAnimation* m_tabAnim = nullptr;
    double m_tabT = 1.0;
    QList<QShortcut*> m_shortcuts;
};
