/*
 * Builds the main screen of the shop app: an app bar, two banners, the tab pages the member may
 * see, and a rail or a bottom bar to switch between them. The tab list follows the access held in
 * m_access, so each newly read access goes through applyAccess, which refits pages, navigation,
 * shortcuts and the suspended screen together. Tab pages are built through one queue, and further
 * pages are pushed over the shell with callbacks that lead back to its tabs. Coroutines and
 * callbacks that may outlive the screen hold a QPointer to it and test it before touching it.
 */
#include "features/home/home_page.h"

#include "core/services/role_service.h"
#include "core/services/shop_profile_service.h"
#include "core/theme/app_colors.h"
#include "data/connectivity_service.h"
#include "data/outbox.h"
#include "data/sync_engine.h"
#include "features/home/dashboard_load.h"
#include "features/home/dashboard_view.h"
#include "ground/f.h"
#include "l10n/retranslatable.h"
#include "l10n/tx.h"
#include "navigation/page_factory.h"
#include "widgets/app_fx.h"
#include "widgets/confirm_dialog.h"
#include "widgets/line_icons.h"
#include "widgets/modal_overlay.h"
#include "widgets/offline_banner.h"
#include "widgets/open_or_copy.h"
#include "widgets/page_push.h"
#include "widgets/page_stack.h"
#include "widgets/premium_nav_bar.h"
#include "widgets/premium_nav_rail.h"
#include "widgets/shell_tab_page.h"
#include "widgets/theme_restyle.h"
#include "widgets/transient_bar.h"
#include "widgets/ui_guard.h"
#include "widgets/update_banner.h"
#include "widgets/wrap_label.h"

#include <QCoroTimer>
#include <QDateTime>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QShortcut>
#include <QStackedLayout>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <chrono>

namespace {

// How far below its place a new tab starts, as a share of the content height. placeContent turns
// it into pixels.
constexpr double kSlideFraction = 0.02;
constexpr int kBarSide = 8;

const Tx kLinkCopied{"Couldn't open the page. The link was copied instead.", "စာမျက်နှာကို ဖွင့်၍ မရပါ။ Link ကို ကူးယူထားပါသည်။"};

// Tab focus lets the keyboard reach the button, while a mouse click does not pull the focus out of
// the page. The icon and the texts are set later, by retranslate and updateSyncButton, because
// they depend on theme, language and state.
QToolButton* appBarButton(QWidget* parent, const char* name)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setAutoRaise(true);
    button->setIconSize(QSize(22, 22));
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::TabFocus);
    button->setStyleSheet(QStringLiteral("QToolButton { background: transparent; border: none; padding: 6px; }"));
    return button;
}

// The panel of the terms notice: "Read the terms" closes it with "read", "Got it" with "ok".
QWidget* termsNoticePanel(ModalOverlay& overlay)
{
    auto* panel = new QFrame;
    panel->setObjectName(QStringLiteral("termsNotice"));
    panel->setProperty("dialog", true);
    panel->setMinimumWidth(300);
    panel->setMaximumWidth(460);
    panel->setStyleSheet(QStringLiteral("QFrame#termsNotice { background: %1; border-radius: 20px; }").arg(cardBg().name()));
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(24, 22, 24, 16);
    layout->setSpacing(14);
    auto* title = new WrapLabel(panel);
    title->setObjectName(QStringLiteral("termsNoticeTitle"));
    title->setWordWrap(true);
    title->setStyleSheet(QStringLiteral("QLabel { color: %1; font-size: 18px; font-weight: 700; }").arg(accentColor().name()));
    auto* body = new WrapLabel(panel);
    body->setObjectName(QStringLiteral("termsNoticeText"));
    body->setWordWrap(true);
    auto* read = new QPushButton(panel);
    read->setObjectName(QStringLiteral("readTermsButton"));
    read->setProperty("kind", "text");
    read->setAutoDefault(false);
    read->setCursor(Qt::PointingHandCursor);
    auto* ok = new QPushButton(panel);
    ok->setObjectName(QStringLiteral("gotItButton"));
    ok->setProperty("kind", "primary");
    // Enter presses "Got it"; autoDefault is off on the other button so that focus alone does not
    // make it the default.
    ok->setDefault(true);
    ok->setCursor(Qt::PointingHandCursor);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(read);
    buttons->addWidget(ok);
    layout->addWidget(title);
    layout->addWidget(body);
    layout->addLayout(buttons);
    // The overlay is the context object of both connections, so they end with it and the captured
    // reference is not used afterwards. The string given to close is the answer that
    // announceTermsRevisionIfDue compares with "read".
    QObject::connect(read, &QPushButton::clicked, &overlay, [&overlay] { overlay.close(QStringLiteral("read")); });
    QObject::connect(ok, &QPushButton::clicked, &overlay, [&overlay] { overlay.close(QStringLiteral("ok")); });
    Retranslatable::bind(panel, [title, body, read, ok] {
        title->setText(Tx{"Terms updated", "စည်းမျဉ်းများ ပြင်ဆင်ထားပါသည်"});
        body->setText(Tx{"We revised our Terms and Conditions on 2026-09-25. Nothing about your shop or your data changes: the "
                         "wording was made complete and consistent wherever it is shown.",
                         "ကျွန်ုပ်တို့၏ စည်းမျဉ်းစည်းကမ်းများကို 2026-09-25 တွင် ပြင်ဆင်ခဲ့ပါသည်။ သင့်ဆိုင်နှင့် ဒေတာအတွက် "
                         "မည်သည့်အရာမျှ မပြောင်းလဲပါ။ ဖော်ပြသည့် နေရာတိုင်းတွင် စကားလုံးများ ပြည့်စုံ၍ ညီညွတ်စေရန်သာ "
                         "ပြင်ဆင်ထားပါသည်။"});
        read->setText(Tx{"Read the terms", "စည်းမျဉ်းများ ဖတ်ရန်"});
        ok->setText(Tx{"Got it", "သိပါပြီ"});
    });
    return panel;
}

}  // namespace

// The order of the steps matters. The access comes before the first use of tabs(), the dashboard
// load before the updateSyncButton calls that read its state, the shell before the pages and
// navigation that go into it, and the animation before a tab can be selected. The suspended screen
// comes last, over a finished shell.
HomePage::HomePage(std::optional<DashboardStats> preloaded, HomeServices services, QWidget* parent)
    : QWidget(parent), m_preloaded(std::move(preloaded)), m_services(std::move(services)), m_root(new QStackedLayout(this)),
      m_pages(new PageStack(this))
{
    setObjectName(QStringLiteral("homePage"));
    setProperty("page", true);
    setAttribute(Qt::WA_StyledBackground);
    // applicationStateChanged and readAccess call the clock without testing it, so it must be set
    // here. A caller can pass its own clock to control the time between access reads.
    if (!m_services.clockMs) {
        m_services.clockMs = [] { return QDateTime::currentMSecsSinceEpoch(); };
    }
    if (m_services.currentAccess)
        m_access = m_services.currentAccess();
    m_dashboard = new DashboardLoad(this, this);
    // Answers true only when the member has the dashboard tab and another tab is shown. Without a
    // dashboard tab the answer is false, and so it is for an index outside the list.
    m_dashboard->setHidden([this] {
        const QList<HomeTab> list = tabs();
        return list.contains(HomeTab::dashboard) && currentIndex() >= 0 && currentIndex() < list.size()
               && list.at(currentIndex()) != HomeTab::dashboard;
    });
    if (m_preloaded && tabs().contains(HomeTab::dashboard))
        m_dashboard->showPreloaded(*m_preloaded);
    m_root->setContentsMargins(0, 0, 0, 0);
    m_shell = buildShell();
    m_pages->push(m_shell);
    m_root->addWidget(m_pages);

    m_tabAnim = new QVariantAnimation(this);
    m_tabAnim->setStartValue(0.0);
    m_tabAnim->setEndValue(1.0);
    m_tabAnim->setDuration(kTabAnimationMs);
    m_tabAnim->setEasingCurve(QEasingCurve::OutCubic);
    // One running value from 0 to 1 drives both effects: it is the opacity itself, and
    // placeContent derives the remaining downward shift from it.
    connect(m_tabAnim, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_tabT = value.toDouble();
        m_fade->setOpacity(m_tabT);
        placeContent();
    });
    connect(m_tabAnim, &QVariantAnimation::finished, this, [this] {
        m_tabT = 1.0;
        m_fade->setEnabled(false);  // no off-screen drawing while nothing moves
        placeContent();
    });

    // showCurrentTab needs the pages, the rail and the bar, so they are made first. It is called
    // without animation because there is no earlier tab to move from.
    rebuildTabPages();
    rebuildNavigation();
    rebuildShortcuts();
    showCurrentTab(false);
    showSuspended(!m_access.isActive);
    Retranslatable::bind(this, [this] { retranslate(); });
    // A new theme: the app bar's icons take its colours once it is in force.
    ThemeRestyle::follow(this, [this] { retranslate(); });
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, &HomePage::applicationStateChanged);
    // The sync button shows the state of the dashboard load, so each change of that load redraws
    // it, whichever tab is open.
    connect(m_dashboard, &DashboardLoad::changed, this, &HomePage::updateSyncButton);
    wireDashboardIfListed();

    if (m_services.loadShopProfile)
        UiGuard::launch(nullptr, QString(), m_services.loadShopProfile);
    if (m_services.refreshUpdate) {
        UiGuard::launch(nullptr, QString(), [refresh = m_services.refreshUpdate]() -> QCoro::Task<> {
            // A failed update check is caught inside the coroutine and goes to the report under
            // its own name, so it does not reach launch as an error of the home page.
            try {
                co_await refresh();
            } catch (...) {
                UiGuard::report(QStringLiteral("home.updateCheck"), std::current_exception());
            }
        });
    }
    // The shell above was drawn from the access already held; this reads it again in the
    // background, and applyAccess then corrects the tabs if they differ.
    UiGuard::launch(this, QString(), [this]() { return readAccess(); });
    UiGuard::launch(this, QString(), [this]() { return announceTermsRevisionIfDue(); });
}

HomePage::~HomePage() = default;

// Stacks app bar, offline banner, update banner, body and bar host from top to bottom, with the
// spare height going to the body. The hosts of rail and bar stay empty here; rebuildNavigation
// fills them, and again whenever the tabs change.
QWidget* HomePage::buildShell()
{
    auto* shell = new QWidget;
    shell->setObjectName(QStringLiteral("homeShell"));
    shell->setProperty("page", true);
    shell->setAttribute(Qt::WA_StyledBackground);
    // The shell must be able to take the focus itself, since showSuspended hands it back here when
    // the suspended screen goes.
    shell->setFocusPolicy(Qt::StrongFocus);
    auto* layout = new QVBoxLayout(shell);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* appBar = new QWidget(shell);
    appBar->setObjectName(QStringLiteral("appBar"));
    auto* bar = new QHBoxLayout(appBar);
    bar->setContentsMargins(16, 8, 8, 8);
    bar->setSpacing(4);
    m_title = new QLabel(appBar);
    m_title->setObjectName(QStringLiteral("homeTitle"));
    m_title->setProperty("role", QStringLiteral("title"));
    m_search = appBarButton(appBar, "searchButton");
    m_lowStock = appBarButton(appBar, "lowStockButton");
    m_signOutButton = appBarButton(appBar, "signOutButton");
    m_syncButton = appBarButton(appBar, "dashboardSyncButton");
    bar->addWidget(m_title, 1);
    bar->addWidget(m_search);
    bar->addWidget(m_syncButton);
    bar->addWidget(m_lowStock);
    bar->addWidget(m_signOutButton);
    connect(m_search, &QToolButton::clicked, this, &HomePage::openGlobalSearch);
    connect(m_lowStock, &QToolButton::clicked, this, &HomePage::openLowStock);
    // A full load (both passes) in every state: the sync button is the dashboard's refresh.
    connect(m_syncButton, &QToolButton::clicked, this, [this] { m_dashboard->startLoad(false); });
    connect(m_signOutButton, &QToolButton::clicked, this, [this] {
        UiGuard::launch(this, Tx{"Sign out failed: ", "ထွက်၍ မရပါ: "}, [this]() { return confirmSignOut(); });
    });

    m_offline = new OfflineBanner(m_services.banner, [this] { openSyncPage(); }, shell);
    m_update = new UpdateBanner([this](const UpdateInfo& info) { downloadUpdate(info.url); }, shell);

    m_body = new QWidget(shell);
    auto* body = new QHBoxLayout(m_body);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    m_railHost = new QWidget(m_body);
    m_railHost->setObjectName(QStringLiteral("railHost"));
    auto* railLayout = new QVBoxLayout(m_railHost);
    railLayout->setContentsMargins(8, 8, 0, 8);
    m_contentFrame = new QWidget(m_body);
    m_contentFrame->setObjectName(QStringLiteral("tabContentFrame"));
    // The stacked widget lies in no layout, because a layout would undo the shift of the tab
    // animation. Its geometry therefore has to be set by placeContent each time this frame is
    // resized, which the event filter watches for.
    m_contentFrame->installEventFilter(this);
    m_content = new QStackedWidget(m_contentFrame);
    m_content->setObjectName(QStringLiteral("tabContent"));
    m_fade = new QGraphicsOpacityEffect(m_content);
    m_fade->setOpacity(1.0);
    // The effect is off at rest; showCurrentTab turns it on for an animated change and the end of
    // the animation turns it off again.
    m_fade->setEnabled(false);
    m_content->setGraphicsEffect(m_fade);
    body->addWidget(m_railHost);
    body->addWidget(m_contentFrame, 1);

    m_barHost = new QWidget(shell);
    m_barHost->setObjectName(QStringLiteral("barHost"));
    auto* barLayout = new QHBoxLayout(m_barHost);
    barLayout->setContentsMargins(kBarSide, 0, kBarSide, 0);
    barLayout->setSpacing(0);
    // Centred: equal room on both sides of a bar at most 760 wide.
    barLayout->addStretch(1);
    barLayout->addStretch(1);

    layout->addWidget(appBar);
    layout->addWidget(m_offline);
    layout->addWidget(m_update);
    layout->addWidget(m_body, 1);
    layout->addWidget(m_barHost);
    return shell;
}

// Clamps the stored index to the present list, so a list that became shorter still gives a valid
// tab: with 4 tabs and a stored 6 the result is 3. Other methods read the position through this
// method rather than from m_currentIndex.
int HomePage::currentIndex() const
{
    const int count = int(tabs().size());
    return std::clamp(m_currentIndex, 0, count - 1);
}

HomeTab HomePage::currentTab() const { return tabs().at(currentIndex()); }

QWidget* HomePage::tabContent() const { return m_content->currentWidget(); }

// Makes a new context for each page built. The access in it is a copy from that moment, so a page
// opened later may hold a newer one. The callbacks do nothing once the home page is gone.
PageContext HomePage::pageContext() const
{
    PageContext context;
    context.access = m_access;
    const QPointer<HomePage> self(const_cast<HomePage*>(this));
    context.openStockMovement = [self](const QString& itemId, bool isIn) {
        if (self)
            self->openStockMovementTab(itemId, isIn);
    };
    context.openCustomer = [self](const Row& customer) {
        if (self)
            self->openCustomer(customer);
    };
    // Left unset for a member without the Stock tab. The empty callback is itself the signal: the
    // global search page, for one, reads and shows items only when it is given a way to open them.
    if (tabs().contains(HomeTab::stock)) {
        context.openItemEdit = [self](const QString& itemId) {
            if (self)
                self->openStockItemEdit(itemId);
        };
    }
    return context;
}

// Brings the pages in line with the present tabs: pages of lost tabs go, pages of kept tabs stay
// as they are, and tabs without a page join the waiting list. Callers must set m_access and
// m_currentIndex first, since both decide what is built here.
void HomePage::rebuildTabPages()
{
    const QList<HomeTab> list = tabs();
    // Pages of tabs the member no longer has go.
    for (auto it = m_tabPages.begin(); it != m_tabPages.end();) {
        if (!list.contains(HomeTab(it.key()))) {
            if (QWidget* page = it.value()) {
                m_content->removeWidget(page);
                page->deleteLater();
            }
            // Forgetting the visit matters if the tab comes back later: its new page reads when it
            // is built, so the first entry must count as a first one again.
            m_visited.remove(it.key());
            it = m_tabPages.erase(it);
        } else {
            ++it;
        }
    }
    m_waitingTabs.removeIf([&list](HomeTab tab) { return !list.contains(tab); });
    for (HomeTab tab : list)
        if (!m_tabPages.value(int(tab)) && !m_waitingTabs.contains(tab))
            m_waitingTabs.append(tab);
    // Each page takes some 5 to 20 ms to build: the tab shown is built now, the others one a
    // turn, so that the window answers between them.
    if (currentIndex() >= 0 && currentIndex() < list.size())
        tabPage(list.at(currentIndex()));
    // The flag keeps a single chain of timers running. A call made while the chain is pending only
    // lengthens the waiting list, and the chain works through the added tabs too.
    if (!m_waitingTabs.isEmpty() && !m_buildingWaiting) {
        m_buildingWaiting = true;
        QTimer::singleShot(0, this, &HomePage::buildWaitingTabPage);
    }
}

// Returns the page of a tab, building it if it is still waiting. A tab that is neither built nor
// waiting, such as one the member does not have, gives null, so callers must test the result.
QWidget* HomePage::tabPage(HomeTab tab)
{
    if (QWidget* page = m_tabPages.value(int(tab)))
        return page;
    // The tab leaves the waiting list before its page is built, so a nested call for the same tab
    // during the build gets null instead of building a second page.
    if (!m_waitingTabs.removeOne(tab))
        return nullptr;
    QWidget* page = tab == HomeTab::dashboard ? buildDashboardView()
                    : m_services.pages            ? m_services.pages->build(HomeTabs::target(tab), pageContext())
                                                  : new QWidget;
    // selectTab raises the number on every entry of this tab, so the new menu has another name
    // than the old one, which may still exist until its deferred deletion.
    if (tab == HomeTab::more)
        page->setObjectName(QStringLiteral("settings-%1").arg(m_settingsGeneration));
    // Pages are added in the order they are built, not in tab order, so the stack must be switched
    // by widget and not by tab index.
    m_content->addWidget(page);
    m_tabPages.insert(int(tab), page);
    return page;
}

// Builds one waiting page, then goes back to the event loop. With 5 tabs, rebuildTabPages builds
// the shown one and leaves 4, so this runs four times and the last run clears the flag. A page
// asked for earlier through tabPage has already left the list and shortens the chain.
void HomePage::buildWaitingTabPage()
{
    if (!m_waitingTabs.isEmpty())
        tabPage(m_waitingTabs.first());
    m_buildingWaiting = !m_waitingTabs.isEmpty();
    if (m_buildingWaiting)
        QTimer::singleShot(0, this, &HomePage::buildWaitingTabPage);
}

void HomePage::rebuildNavigation()
{
    const QList<HomeTab> list = tabs();
    QList<PremiumNavItem> items;
    for (HomeTab tab : list)
        items << PremiumNavItem{LineIcons::icon(HomeTabs::icon(tab)), HomeTabs::navLabel(tab)};
    // Both are deleted at once, not later, so that they have left their layouts before the new
    // ones go in. Index 1 of the bar's layout is the place between the two stretches only when the
    // old bar is gone.
    delete m_rail;
    delete m_bar;
    // The index refers to the tab list as it was when the items were made, which is why
    // applyAccess rebuilds the navigation whenever the list changes.
    const auto onSelected = [this](int index) { selectTab(index); };
    m_rail = new PremiumNavRail(items, currentIndex(), onSelected, m_railHost);
    m_rail->setObjectName(QStringLiteral("navRail"));
    m_railHost->layout()->addWidget(m_rail);
    m_bar = new PremiumNavBar(items, currentIndex(), onSelected, m_barHost);
    m_bar->setObjectName(QStringLiteral("navBar"));
    m_bar->setMaximumWidth(kBarMaxWidth);
    m_bar->setMinimumWidth(0);
    // The factor 1000 against 1 for each stretch gives the bar nearly all the width until it
    // reaches its maximum; the rest is then shared equally. With a maximum of 760 in a host 900
    // wide, 884 remain inside the margins and 62 go to each side.
    static_cast<QHBoxLayout*>(m_barHost->layout())->insertWidget(1, m_bar, 1000);
    updateWidthMode();
}

void HomePage::rebuildShortcuts()
{
    // The old shortcuts must go first: Qt treats two enabled shortcuts with the same keys in one
    // window as ambiguous and would not emit activated for them.
    qDeleteAll(m_shortcuts);
    m_shortcuts.clear();
    const auto bind = [this](const QKeySequence& keys, std::function<void()> action) {
        auto* shortcut = new QShortcut(keys, m_shell);
        shortcut->setContext(Qt::WindowShortcut);
        shortcut->setAutoRepeat(true);
        // The shortcuts work across the whole window, so they would also fire under a pushed page
        // or a dialog. The test is made at each key press, not when the key is bound.
        connect(shortcut, &QShortcut::activated, this, [this, action = std::move(action)] {
            if (isTopPage())
                action();
        });
        m_shortcuts << shortcut;
    };
    bind(QKeySequence(Qt::Key_F2), [this] {
        const int at = int(tabs().indexOf(HomeTab::stockOut));
        if (at >= 0)
            selectTab(at);
    });
    bind(QKeySequence(Qt::Key_F3), [this] { openGlobalSearch(); });
    // F5 refreshes the dashboard while it is shown, like its sync button.
    bind(QKeySequence(Qt::Key_F5), [this] {
        if (currentTab() == HomeTab::dashboard)
            m_dashboard->startLoad(false);
    });
    // Ctrl+1 selects the first tab and so on up to Ctrl+9; a tenth tab gets no key. The number of
    // keys depends on the list, so a changed list needs new shortcuts.
    const int count = std::min(9, int(tabs().size()));
    for (int i = 0; i < count; ++i)
        bind(QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_1 + i)), [this, i] { selectTab(i); });
}

// True when the shell itself is what the member sees: not suspended, no page pushed over it and no
// open dialog in the window. An overlay that is already closing does not count, so keys work again
// while it disappears.
bool HomePage::isTopPage() const
{
    if (m_suspended || m_pages->topPage() != m_shell || !isVisible())
        return false;
    const QList<ModalOverlay*> overlays = window()->findChildren<ModalOverlay*>();
    return std::none_of(overlays.begin(), overlays.end(), [](ModalOverlay* o) { return !o->isClosing(); });
}

// The one way to change tabs by rail, bar, key or callback. Selecting the shown tab again does
// nothing, so it neither reloads nor animates. The index is stored before the rest because
// rebuildTabPages and showCurrentTab both go by it.
void HomePage::selectTab(int index)
{
    const QList<HomeTab> list = tabs();
    if (index < 0 || index >= list.size() || index == currentIndex())
        return;
    m_currentIndex = index;
    const HomeTab tab = list.at(index);
    if (tab == HomeTab::more) {
        // The menu is built afresh, with the access held now, on every entry.
        ++m_settingsGeneration;
        if (QWidget* old = m_tabPages.value(int(HomeTab::more))) {
            m_content->removeWidget(old);
            old->deleteLater();
        }
        // Without an entry the tab counts as missing, so rebuildTabPages puts it on the waiting
        // list and, as it is now the current tab, builds it at once.
        m_tabPages.remove(int(HomeTab::more));
        rebuildTabPages();
    }
    showCurrentTab(true);
    if (tab == HomeTab::dashboard)
        m_dashboard->startLoad(false);  // on every entry
    if (tab == HomeTab::stock || tab == HomeTab::stockIn || tab == HomeTab::stockOut) {
        // The first entry does not read again: the page read when it was built.
        if (m_visited.value(int(tab))) {
            // Pages without these hooks, such as the empty widget used when there is no page
            // factory, are passed over silently.
            if (auto* hooks = dynamic_cast<ShellTabPage*>(tabPage(tab)))
                hooks->reloadOnReentry();
        }
        m_visited.insert(int(tab), true);
    }
}

// Brings the stack, rail, bar, title and app bar buttons in line with the current index. It loads
// no data; selectTab does that, so applyAccess can call this without starting a read.
void HomePage::showCurrentTab(bool animate)
{
    const HomeTab tab = currentTab();
    if (QWidget* page = tabPage(tab))
        m_content->setCurrentWidget(page);
    if (m_rail)
        m_rail->setSelectedIndex(currentIndex());
    if (m_bar)
        m_bar->setSelectedIndex(currentIndex());
    // The app bar offers low stock only to members without the dashboard, which has its own way to
    // open that page.
    m_lowStock->setVisible(!tabs().contains(HomeTab::dashboard));
    updateSyncButton();
    retranslate();
    if (animate) {
        // A change in the middle of a running animation starts over from zero. Opacity and
        // position are set before start so that the new page is not first drawn complete and in
        // its final place.
        m_tabAnim->stop();
        m_tabT = 0.0;
        m_fade->setOpacity(0.0);
        m_fade->setEnabled(true);
        placeContent();
        m_tabAnim->start();
    }
}

// Places the content at the frame's size, moved down by what is left of the slide. In a frame 800
// high the shift is 16 pixels at m_tabT 0, 8 at 0.5 and 0 at 1.
void HomePage::placeContent()
{
    const QRect area = m_contentFrame->rect();
    const int offset = qRound((1.0 - m_tabT) * kSlideFraction * area.height());
    m_content->setGeometry(area.translated(0, offset));
}

bool HomePage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_contentFrame && event->type() == QEvent::Resize)
        placeContent();
    return QWidget::eventFilter(watched, event);
}

void HomePage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    updateWidthMode();
}

// Shows exactly one of the two hosts; a width equal to kRailFrom already gets the rail. Rail and
// bar both exist at any width, so a resize only switches visibility and the selection stays in
// step.
void HomePage::updateWidthMode()
{
    // One measure for both: the shell's width.
    const int available = width();
    const bool wide = available >= kRailFrom;
    m_railHost->setVisible(wide);
    m_barHost->setVisible(!wide);
}

// Runs on a change of language, theme or tab. The icons are drawn again each time because their
// colour is fixed in the pixmap, and the title depends on the current tab.
void HomePage::retranslate()
{
    updateSyncButton();
    m_title->setText(HomeTabs::title(currentTab()));
    m_search->setToolTip(Tx{"Search items, customers, receipts", "ပစ္စည်း၊ ဖောက်သည်၊ ဘောင်ချာ ရှာရန်"});
    m_search->setIcon(QIcon(LineIcons::pixmap(LineIcons::Icon::Search, 22, primaryText(), devicePixelRatioF())));
    m_lowStock->setToolTip(Tx{"Low Stock", "ကုန်နည်းနေသည်"});
    m_lowStock->setIcon(QIcon(LineIcons::pixmap(LineIcons::Icon::ErrorOutline, 22, warningColor(), devicePixelRatioF())));
    m_signOutButton->setAccessibleName(Tx{"Sign out", "ထွက်မည်"});
    m_signOutButton->setIcon(QIcon(LineIcons::pixmap(LineIcons::Icon::PersonRemove, 22, primaryText(), devicePixelRatioF())));
}

void HomePage::showSuspended(bool inactive)
{
    // m_suspended doubles as the state, so a call that asks for the present state returns here.
    // applyAccess calls this after every access read, and a repeated answer must not build a
    // second page.
    if (inactive == (m_suspended != nullptr))
        return;
    if (inactive) {
        // The whole screen: none of the shell, no way into the shop's data.
        QWidget* page = m_services.suspendedPage ? m_services.suspendedPage(this) : new QWidget(this);
        m_suspended = page;
        m_root->addWidget(page);
        m_root->setCurrentWidget(page);
        // Pages pushed over the shell are closed as well, so the member comes back to the tabs and
        // not to a page opened under the earlier access.
        m_pages->popToRoot();
        return;
    }
    QWidget* page = m_suspended;
    m_suspended = nullptr;
    m_root->setCurrentWidget(m_pages);
    m_root->removeWidget(page);
    page->deleteLater();
    m_shell->setFocus();
}

// The old tabs and index must be taken before m_access changes, because tabs() follows it.
// carriedIndex then turns the old position into one in the new list, and only after that are the
// pages rebuilt around it.
void HomePage::applyAccess(const StaffAccess& access)
{
    const QList<HomeTab> oldTabs = tabs();
    const int oldIndex = currentIndex();
    m_access = access;
    const QList<HomeTab> newTabs = tabs();
    m_currentIndex = HomeTabs::carriedIndex(oldTabs, oldIndex, newTabs);
    rebuildTabPages();
    // Most reads bring the same tabs; the rail, bar and shortcuts are then left alone, and
    // showCurrentTab just sets their selection.
    if (oldTabs != newTabs) {
        rebuildNavigation();
        rebuildShortcuts();
    }
    showCurrentTab(false);
    showSuspended(!m_access.isActive);
    wireDashboardIfListed();
}

void HomePage::applicationStateChanged(Qt::ApplicationState state)
{
    if (state != Qt::ApplicationActive)
        return;
    if (m_services.onResumed) {
        // An exception from the callback is reported and goes no further, so the access read below
        // still takes place.
        try {
            m_services.onResumed();
        } catch (...) {
            UiGuard::report(QStringLiteral("home.resume"), std::current_exception());
        }
    }
    // Every alt-tab activates the application: the access is read at most once per 30 seconds.
    const qint64 now = m_services.clockMs();
    // If the last read began at 100,000 ms, an activation at 120,000 returns here, while one at
    // 130,000 reads again, as the difference is then no longer below the 30,000 limit.
    if (m_lastAccessRead && now - *m_lastAccessRead < kAccessReadEveryMs)
        return;
    UiGuard::launch(this, QString(), [this]() { return readAccess(); });
}

QCoro::Task<> HomePage::readAccess()
{
    if (!m_services.fetchAccess)
        co_return;
    const QPointer<HomePage> self(this);
    // Stamped before the wait, so a slow or failed read also counts and quick window switches do
    // not start several at once.
    m_lastAccessRead = m_services.clockMs();
    StaffAccess access;
    try {
        access = co_await m_services.fetchAccess();
    } catch (...) {
        // Unreadable rights: the access service now holds what no screen opens on.
        UiGuard::report(QStringLiteral("home.access"), std::current_exception());
        // After a failure the screen does not keep its old rights: it takes what the access
        // service now holds and applies that like a normal answer. Without currentAccess nothing
        // is applied.
        if (!self || !m_services.currentAccess)
            co_return;
        access = m_services.currentAccess();
    }
    if (!self)
        co_return;
    applyAccess(access);
}

// Shows the notice until it is answered with something other than "read", then records the
// acceptance. If the home page goes away during any wait before that, the coroutine ends without
// recording it.
QCoro::Task<> HomePage::announceTermsRevisionIfDue()
{
    if (!m_services.termsNoticeDue)
        co_return;
    const QPointer<HomePage> self(this);
    const bool due = co_await m_services.termsNoticeDue();
    if (!due || !self)
        co_return;
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));  // the end of the current frame
    if (!self)
        co_return;
    for (;;) {
        const ModalOverlay::Builder builder = termsNoticePanel;
        const QVariant answer = co_await showBlurredDialog(this, builder, false);
        if (!self)
            co_return;
        if (answer.toString() != u"read")
            break;
        // The terms open over the notice; the notice is back when they close.
        QWidget* terms = m_services.pages ? m_services.pages->build(PageTarget::terms, pageContext()) : nullptr;
        if (!terms)
            break;
        co_await PagePush::pushAndWait(m_shell, terms);
        if (!self)
            co_return;
    }
    // Copied into the coroutine so that the function object lives through the wait even if the
    // home page and its services are destroyed meanwhile.
    const std::function<QCoro::Task<>()> markAccepted = m_services.markTermsAccepted;
    if (markAccepted)
        co_await markAccepted();
}

namespace {

// "Sync now" from the sign-out question: runs the sync, then says what it did in the place of the
// question it closed.
QCoro::Task<> homeSyncBeforeSignOut(QPointer<HomePage> self, std::function<QCoro::Task<>()> syncNow,
                                    std::function<int()> unsentWrites)
{
    // The parameters are taken by value, so the sync can run to its end after the home page is
    // gone; only the message is dropped then. An exception passes on to the launch in
    // confirmSignOut, which carries the "Sync error" text.
    co_await syncNow();
    if (!self)
        co_return;
    const int left = unsentWrites ? unsentWrites() : 0;
    if (left == 0) {
        TransientBar::show(self, Tx{"Every write reached the server", "ပြင်ဆင်မှု အားလုံး ဆာဗာသို့ ရောက်ပါပြီ"},
                           TransientBar::Kind::Success);
        co_return;
    }
    Tx waiting{"%1 not reached the server yet. The Sync page shows why.",
               "ပြင်ဆင်မှု %1 ခု ဆာဗာသို့ မရောက်သေးပါ။ အကြောင်းရင်းကို Sync စာမျက်နှာတွင် ကြည့်ပါ။"};
    // Only the English text needs a singular and a plural: 1 gives "1 write has not reached the
    // server yet", 3 gives "3 writes have not reached". The Burmese text takes the bare number.
    waiting.en = waiting.en.arg(left == 1 ? QStringLiteral("1 write has") : QStringLiteral("%1 writes have").arg(left));
    waiting.my = waiting.my.arg(left);
    TransientBar::show(self, waiting, TransientBar::Kind::Failure);
}

}  // namespace

// Asks one of two questions, depending on the unsent writes, and acts on the answer after the
// wait. With no counter in the services the number is 0 and the plain question is asked.
QCoro::Task<> HomePage::confirmSignOut()
{
    const QPointer<HomePage> self(this);
    // Signing out empties this device's copy of the shop, so it asks first; writes that have not
    // reached the server stay in the outbox, and "Sync now" sends them instead of signing out.
    const int writes = m_services.unsentWrites ? m_services.unsentWrites() : 0;
    ConfirmDialog::Question question;
    question.confirm = Tx{"Sign out", "ထွက်မည်"};
    if (writes > 0) {
        question.title = Tx{"Unsent writes on this device", "ဤစက်ပေါ်တွင် မပို့ရသေးသော ပြင်ဆင်မှုများ"};
        const QString count = writes == 1 ? QStringLiteral("1 write has") : QStringLiteral("%1 writes have").arg(writes);
        question.message = Tx{"%1 not reached the server yet. Signing out clears this shop's data from this device; the "
                              "writes wait here until this shop signs in on this device again.",
                              "ပြင်ဆင်မှု %1 ခု ဆာဗာသို့ မရောက်သေးပါ။ ထွက်လျှင် ဤစက်ပေါ်ရှိ ဆိုင်ဒေတာကို ရှင်းလင်းပါမည်။ "
                              "ပြင်ဆင်မှုများကို ဤဆိုင် ဤစက်တွင် ပြန်ဝင်သည်အထိ သိမ်းထားပါမည်။"};
        question.message.en = question.message.en.arg(count);
        question.message.my = question.message.my.arg(writes);
        // Set only in this branch, so the choice to sync is offered only while writes are waiting.
        question.alternative = Tx{"Sync now", "ယခု Sync လုပ်ရန်"};
    } else {
        question.title = Tx{"Sign out?", "ထွက်မည်လား?"};
        question.message = Tx{"Sign out of this shop on this device? The shop's data kept on this device is cleared and "
                              "downloaded again at the next sign-in.",
                              "ဤစက်ပေါ်ရှိ ဆိုင်မှ ထွက်မည်လား? ဤစက်တွင် သိမ်းထားသော ဆိုင်၏ဒေတာများကို ရှင်းလင်းပြီး "
                              "နောက်တစ်ကြိမ် ဝင်ရောက်ချိန်တွင် ပြန်လည် ရယူပါမည်။"};
    }
    const ConfirmDialog::Answer answer = co_await ConfirmDialog::choose(this, question);
    if (!self)
        co_return;
    // "Sync now" replaces signing out: the member stays signed in and has to ask again afterwards.
    // An answer that is neither this nor yes changes nothing.
    if (answer == ConfirmDialog::Answer::alternative && m_services.syncNow) {
        // The one sync that goes ahead with "Work offline" on: the member asked for it here.
        if (ConnectivityService::workOffline())
            TransientBar::show(this, Tx{"Work offline is on, but these writes are sent now as you asked.",
                                        "အော့ဖ်လိုင်း အလုပ်လုပ်ရန် ဖွင့်ထားသော်လည်း သင်တောင်းဆိုသည့်အတိုင်း ဤပြင်ဆင်မှုများကို ယခု ပို့ပါမည်။"},
                               TransientBar::Kind::Info);
        const std::function<QCoro::Task<>()> syncNow = m_services.syncNow;
        const std::function<int()> unsentWrites = m_services.unsentWrites;
        UiGuard::launch(this, Tx{"Sync error: ", "Sync အမှား: "},
                        [self, syncNow, unsentWrites] { return homeSyncBeforeSignOut(self, syncNow, unsentWrites); });
    } else if (answer == ConfirmDialog::Answer::yes && m_services.signOut)
        m_services.signOut();
}

void HomePage::downloadUpdate(const QString& address)
{
    OpenOrCopy::open(this, QUrl(address), kLinkCopied);
}

// Pages go over the shell as a whole, not into a tab, so they cover the app bar and navigation,
// and isTopPage turns false while they are open.
void HomePage::push(QWidget* page) { PagePush::push(m_shell, page); }

// Reached from the app bar and by F3. The page gets the access and callbacks of this moment;
// without a page factory the call does nothing.
void HomePage::openGlobalSearch()
{
    if (m_services.pages)
        push(m_services.pages->build(PageTarget::globalSearch, pageContext()));
}

void HomePage::openLowStock()
{
    if (m_services.pages)
        push(m_services.pages->build(PageTarget::lowStock, pageContext()));
}

void HomePage::openSyncPage()
{
    if (m_services.pages)
        push(m_services.pages->build(PageTarget::sync, pageContext()));
}

void HomePage::openStockMovementTab(const QString& itemId, bool isIn)
{
    const int at = int(tabs().indexOf(isIn ? HomeTab::stockIn : HomeTab::stockOut));
    if (at < 0)
        return;
    // The tab is selected first because entering it may make the page reload; the item is chosen
    // after that call. If the tab is already shown, selectTab returns at once and only the choice
    // is made.
    selectTab(at);
    if (auto* hooks = dynamic_cast<ShellTabPage*>(tabPage(isIn ? HomeTab::stockIn : HomeTab::stockOut)))
        hooks->selectItem(itemId);
}

// The target of openItemEdit in the page context. It does nothing if the Stock tab has been lost
// since that context was made. It closes no pushed page; the search page closes itself before it
// calls.
void HomePage::openStockItemEdit(const QString& itemId)
{
    const int at = int(tabs().indexOf(HomeTab::stock));
    if (at < 0)
        return;
    selectTab(at);
    if (auto* hooks = dynamic_cast<ShellTabPage*>(tabPage(HomeTab::stock)))
        hooks->openItemEdit(itemId);
}

// Builds the dashboard if it is still waiting; gives null when the member has no dashboard tab.
DashboardView* HomePage::dashboardView() { return qobject_cast<DashboardView*>(tabPage(HomeTab::dashboard)); }

QWidget* HomePage::buildDashboardView()
{
    DashboardView::Actions actions;
    const QPointer<HomePage> self(this);
    actions.openLowStock = [self] {
        if (self)
            self->openLowStock();
    };
    actions.openSupplierCredit = [self] {
        if (self)
            self->openSupplierCredit();
    };
    actions.openCustomer = [self](const Row& customer) {
        if (self)
            self->openCustomerProfile(customer);
    };
    // Access and cost rights are passed as functions and not as values, so the view can ask for
    // the present answer and need not be rebuilt when applyAccess changes them. With the home page
    // gone the access is a default one.
    actions.shellAccess = [self] { return self ? self->m_access : StaffAccess{}; };
    actions.canSeeCost = [] { return RoleService::canSeeCostPrices(); };
    return new DashboardView(m_dashboard, std::move(actions));
}

// Called at the start and after every access read, so a member who gains the dashboard later gets
// it wired then, and wire() must accept repeated calls.
void HomePage::wireDashboardIfListed()
{
    // Once wired, the dashboard stays wired for the shell's life.
    if (tabs().contains(HomeTab::dashboard))
        m_dashboard->wire();
}

// Visible on the dashboard tab only, but icon and tooltip are kept up to date while hidden too, so
// they are right as soon as the tab is shown.
void HomePage::updateSyncButton()
{
    const bool shown = !tabs().isEmpty() && currentTab() == HomeTab::dashboard;
    m_syncButton->setVisible(shown);
    switch (m_dashboard->pillState()) {
    case DashboardSyncPill::State::offline:
        m_syncButton->setIcon(QIcon(LineIcons::pixmap(LineIcons::Icon::CloudOff, 22, dangerColor(), devicePixelRatioF())));
        m_syncButton->setToolTip(Tx{"Offline", "အော့ဖ်လိုင်း"}.text() + QStringLiteral(" - retry sync"));
        break;
    case DashboardSyncPill::State::syncing:
        m_syncButton->setIcon(QIcon(LineIcons::pixmap(LineIcons::Icon::Sync, 22, warningColor(), devicePixelRatioF())));
        m_syncButton->setToolTip(Tx{"Syncing...", "Sync လုပ်နေသည်..."});
        break;
    case DashboardSyncPill::State::notSynced:
        m_syncButton->setIcon(QIcon(LineIcons::pixmap(LineIcons::Icon::CloudUpload, 22, warningColor(), devicePixelRatioF())));
        m_syncButton->setToolTip(Tx{"Not synced", "မပို့ရသေး"}.text() + QStringLiteral(" - refresh"));
        break;
    case DashboardSyncPill::State::synced:
        m_syncButton->setIcon(QIcon(LineIcons::pixmap(LineIcons::Icon::CheckCircle, 22, successColor(), devicePixelRatioF())));
        m_syncButton->setToolTip(Tx{"Synced", "Sync ပြီးပါပြီ"}.text() + QStringLiteral(" - refresh"));
        break;
    }
}

void HomePage::openSupplierCredit()
{
    if (m_services.pages)
        push(m_services.pages->build(PageTarget::supplierCredit, pageContext()));
}

// The way other pages open a customer. It asks the factory first whether it can build a profile;
// the dashboard goes straight to openCustomerProfile instead and has no fallback to the tab.
void HomePage::openCustomer(const Row& customer)
{
    if (m_services.pages && m_services.pages->builds(PageTarget::customerProfile)) {
        openCustomerProfile(customer);
        return;
    }
    // No profile page in this build: the Customers tab, with every pushed page closed.
    const int at = int(tabs().indexOf(HomeTab::customers));
    if (at < 0)
        return;
    // selectTab changes only what lies beneath the pushed pages, so without this step the
    // Customers tab would stay covered. The fallback opens the tab as a whole and does not pass
    // the customer on.
    m_pages->popToRoot();
    selectTab(at);
}

void HomePage::openCustomerProfile(const Row& customer)
{
    if (!m_services.pages)
        return;
    PageContext context = pageContext();
    // The row travels in this one context only, so the profile page gets the customer as the
    // caller read it.
    context.row = customer;
    push(m_services.pages->build(PageTarget::customerProfile, context));
}
