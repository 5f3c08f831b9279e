// The home shell with the app's own services against the stand-in: tabs by access, keeping the
// tab across access changes, the suspended page, the rail and the bottom bar, the keyboard
// shortcuts, the access read on resume, the settings menu built afresh, every tab and page, the
// terms notice, and the till selling while an import adds items.

#include "dev_backend.h"

#include "app/app_wiring.h"
#include "app/page_registry.h"
#include "core/rules/staff_access.h"
#include "core/services/role_service.h"
#include "core/services/terms_notice_service.h"
#include "core/services/update_check_service.h"
#include "core/theme/app_theme.h"
#include "core/theme/page_transition.h"
#include "data/connectivity_service.h"
#include "data/db.h"
#include "data/local_db.h"
#include "data/local_query.h"
#include "data/sync_engine.h"
#include "features/auth/terms_page.h"
#include "features/home/dashboard_view.h"
#include "features/home/global_search_page.h"
#include "features/home/home_page.h"
#include "features/home/placeholder_page.h"
#include "features/sale/stock_out_page.h"
#include "features/settings/settings_page.h"
#include "features/stock/stock_item_panel.h"
#include "features/stock/item_import_flow.h"
#include "features/stock/stock_page.h"
#include "platform/backend/auth_client.h"
#include "platform/backend/backend_client.h"
#include "platform/preferences.h"
#include "platform/secure/memory_secure_store.h"
#include "platform/secure/secure_store.h"
#include "shop/catalogue/item_catalogue.h"
#include "shop/sales/sale_cart.h"
#include "support/local_rows.h"
#include "support/page_driving.h"
#include "support/stand_in_session.h"
#include "support/test_support.h"
#include "support/text_fit.h"
#include "support/timed_keys.h"
#include "support/page_shots.h"
#include "widgets/app_scanner.h"
#include "widgets/confirm_dialog.h"
#include "widgets/count_up_text.h"
#include "widgets/modal_overlay.h"
#include "widgets/nav_pill.h"
#include "widgets/open_or_copy.h"
#include "widgets/page_stack.h"
#include "widgets/premium_nav_bar.h"
#include "widgets/premium_nav_rail.h"
#include "widgets/scrolling_header_list.h"
#include "widgets/shell_tab_page.h"
#include "widgets/transient_bar.h"
#include "widgets/update_banner.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QListView>
#include <QPushButton>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>
#include <QUuid>

#include <algorithm>
#include <functional>
#include <memory>

using namespace PageDriving;

namespace {

const QString kAccessCall = QStringLiteral("/rest/v1/rpc/get_my_access");

// Gives all twelve module names a value, true for those in the list and false for the rest. The
// explicit false matters twice: a permission given by an earlier case is withdrawn when the map is
// sent, and accessChangeKeepsTheTab() can compare the whole map with the shell's. A name that is
// not among the twelve is dropped silently.
PermissionMap perms(const QStringList& on)
{
    PermissionMap map;
    for (const char* m : {"dashboard", "stock", "customers", "customerCredit", "sales", "reports", "movementHistory",
                             "supplierCredit", "expenses", "returns", "categories", "restockList"})
        map.insert(QString::fromLatin1(m), on.contains(QString::fromLatin1(m)));
    return map;
}

// Takes the English title whatever language is set, so the expected lists in the data tables can
// be written in English.
QStringList titlesOf(const QList<HomeTab>& tabs)
{
    QStringList titles;
    for (HomeTab tab : tabs)
        titles << HomeTabs::title(tab).en;
    return titles;
}

// Looks for a label whose text is exactly this one, not one that merely contains it.
// isVisibleTo(page) ignores whether the page itself is on screen and asks only that nothing
// between the label and the page is hidden.
bool showsText(QWidget* page, const QString& text)
{
    const QList<QLabel*> labels = page->findChildren<QLabel*>();
    return std::any_of(labels.begin(), labels.end(), [&](QLabel* l) { return l->text() == text && l->isVisibleTo(page); });
}

// The app's theme, as the settings set it: the notifier first, then the application's look.
// A tab page that records what the shell asks of it.
class RecordingTab : public QWidget, public ShellTabPage {
public:
    // Counts re-entries only. A shell that also called it on the first visit would show up here as
    // one too many, which tabPagesHearTheShell() checks for.
    int reloads = 0;
    // Ids in the order the shell handed them over, so a comparison with a one-element list also
    // proves that no second call was made.
    QStringList selected;
    QStringList edited;
    void reloadOnReentry() override { ++reloads; }
    void selectItem(const QString& itemId) override { selected << itemId; }
    void openItemEdit(const QString& itemId) override { edited << itemId; }
};

}  // namespace

// A page that asks before it is left: its arrow counts the questions and the page stays.
class AskingPage : public QWidget {
    Q_OBJECT
public:
    int asked = 0;
    // Builds a page with nothing but an arrow, named as the back button is named on the search
    // page. Esc, Alt+Left and the mouse's back button are expected to end in a click on it.
    AskingPage()
    {
        auto* arrow = new QToolButton(this);
        arrow->setObjectName(QStringLiteral("back"));
        // The click is counted and backRequested() is not emitted, so the page stays on the stack
        // as a page with an unanswered question would.
        connect(arrow, &QToolButton::clicked, this, [this] { ++asked; });
    }

signals:
    void backRequested();
};

class TstHomeShell : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    // Started once in initTestCase() and shared by all cases. Rows are never cleared between
    // cases, which is why items get random codes and why some checks compare with "at least"
    // instead of an exact figure.
    StandInSession m_standIn;
    // Carries the admin's own access token. The app's shared session can therefore belong to the
    // staff member while the admin changes that member's access.
    std::unique_ptr<BackendClient> m_adminClient;
    QString m_admin, m_staff, m_shop;
    // The time the shell reads through services.clockMs, in milliseconds. It moves only when a
    // case moves it, so the access read's interval can pass without waiting.
    qint64 m_now = 0;
    // Counts the calls of services.onResumed made by shells built with shell(), and is set to zero
    // before each case.
    int m_resumes = 0;

    // The admin's changes go through the backend as the admin makes them, on a device of their own.
    void adminRpc(const QString& name, const QJsonObject& args)
    {
        // runTask() drives the call to its end before returning, so a sign-in or a resume that
        // follows already meets the changed access.
        runTask(m_adminClient->rpc(name, args));
    }
    // Replaces the staff member's whole permission map. An empty list is therefore a real
    // instruction, "nothing allowed", and not "leave as it is".
    void setStaffPermissions(const QStringList& on)
    {
        adminRpc(QStringLiteral("set_staff_permissions"),
                 {{"p_user_id", m_staff}, {"p_permissions", StaffAccess::permissionJson(perms(on))}, {"p_position_title", ""}});
    }
    // Ends any session first, then signs in and reads the access, so RoleService already holds
    // this user's access when the shell is built. That read is itself an access call, and shell()
    // clears it from the request log before counting starts.
    void signInAs(const QString& email)
    {
        if (m_standIn.auth().currentSession())
            runTask(m_standIn.auth().signOut(SignOutScope::Local));
        // Both accounts were created with this same password in initTestCase(), so the address
        // alone chooses the user.
        runTask(m_standIn.auth().signInWithPassword(email, QStringLiteral("secret-pass")));
        runTask(RoleService::fetchAccess());
    }
    // A shell whose own access read at start has been answered.
    std::unique_ptr<HomePage> shell(QSize size = QSize(1366, 768), bool terms = false, std::function<int()> unsentWrites = {})
    {
        // Drops the access read made by signInAs(). What is counted from here on is the shell's
        // own, which lets tabsPerAccess() expect exactly one.
        m_standIn.backend().clearRequests();
        HomeServices services = AppWiring::homeServices();
        // Without an argument the app's own count of unsent writes stays in place. A case that
        // needs a certain number passes a function for it.
        if (unsentWrites)
            services.unsentWrites = unsentWrites;
        // The lambdas hold this test object, which outlives the shell because each shell is owned
        // by a local variable of its case.
        services.clockMs = [this] { return m_now; };
        services.onResumed = [this] { ++m_resumes; };
        // Empty callbacks: the shell built here gets no function for refreshing the update or
        // loading the shop profile, so neither adds requests or late changes to a case.
        services.refreshUpdate = {};
        services.loadShopProfile = {};
        // Answers "not due" at once, since the notice would otherwise stand over the shell and
        // take the clicks and keys meant for it. Only the two terms cases pass true.
        if (!terms)
            services.termsNoticeDue = []() -> QCoro::Task<bool> { co_return false; };
        auto home = std::make_unique<HomePage>(std::nullopt, services);
        home->resize(size);
        home->show();
        // Only a warning, because QVERIFY returns without a value and cannot be used in a function
        // that returns one. The case then fails at its own first check.
        if (!QTest::qWaitForWindowExposed(home.get()))
            qWarning("shell not exposed");
        // Waits up to 100 turns of 20 ms, about two seconds, for the request to be sent. Running
        // out of turns is no failure here; the case's own comparison finds it.
        for (int i = 0; i < 100 && m_standIn.backend().requestCount(kAccessCall) == 0; ++i)
            QTest::qWait(20);
        // The loop above ends when the request has arrived, not when its answer is in. This pause
        // lets the shell apply the answer before the case starts to click.
        QTest::qWait(150);
        return home;
    }
    // Moves the clock first and then reports the application as active, so the shell judges the
    // new time. With kAccessReadEveryMs as the step, a whole interval has passed and the access is
    // read again; with a smaller step the read may be held back.
    void resume(HomePage& home, qint64 afterMs)
    {
        m_now += afterMs;
        home.applicationStateChanged(Qt::ApplicationActive);
    }
    // An item on the shelf with a barcode of its own (prefix and eight random digits), named
    // "<name> <code>"; its id and barcode.
    std::pair<QString, QString> stockedItem(const char* codePrefix, const QString& name, int price, const QString& category, int qty)
    {
        // The id is made here and not by the backend, so that the movement row below can name the
        // item without reading it back.
        const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        // bounded() leaves out its upper end, so the number lies between 10000000 and 99999998 and
        // has eight digits. With the prefix "77" the code is ten digits long, for example
        // 7712345678. The random part keeps rows from earlier cases and data rows from answering
        // the same scan.
        const QString code = QString::fromLatin1(codePrefix) + QString::number(QRandomGenerator::global()->bounded(10000000, 99999999));
        m_standIn.backend().insertRows(m_shop, QStringLiteral("items"),
                                       QJsonArray{QJsonObject{{"id", id}, {"name_mm", name + " " + code}, {"barcode", code},
                                                              {"sale_price", price}, {"category", category}}});
        // The quantity comes from an incoming movement, not from a field of the item. Without this
        // row the item would have nothing on the shelf to sell.
        m_standIn.backend().insertRows(m_shop, QStringLiteral("stock_movements"),
                                       QJsonArray{QJsonObject{{"item_id", id}, {"direction", "IN"}, {"qty", qty}, {"reason", "PURCHASE"}}});
        return {id, code};
    }

private slots:
    void initTestCase()
    {
        useTheme(AppThemeSettings::lightDefault());
        // Preferences, like the local database below, go into the temporary directory, so the run
        // neither reads nor changes the settings of the machine it runs on.
        useFreshPreferences(m_dir);
        SecureStore::setShared(std::make_unique<MemorySecureStore>());
        // Nothing below works without a running backend, so the case stops here and shows the
        // backend's own error text.
        QVERIFY2(m_standIn.start(), qPrintable(m_standIn.backend().errorText()));
        m_admin = m_standIn.backend().createUser(QStringLiteral("owner@example.com"), QStringLiteral("secret-pass"));
        m_staff = m_standIn.backend().createUser(QStringLiteral("staff@example.com"), QStringLiteral("secret-pass"));
        // The shop belongs to the admin, and the staff member is added separately. The permissions
        // and the active flag changed later are those of this membership.
        m_shop = m_standIn.backend().createShop(QStringLiteral("Corner Shop"), m_admin);
        m_standIn.backend().addMember(m_shop, m_staff);
        // A client of its own with a token issued directly by the backend, so there is no sign-in
        // that would touch the app's shared session.
        m_adminClient = std::make_unique<BackendClient>(m_standIn.backend().url(), m_standIn.backend().key());
        m_adminClient->setAccessToken(m_standIn.backend().accessTokenFor(m_admin));
        // The path has to be set before init() opens the database, and meta values such as the
        // shop id can be written only after that.
        LocalDb::instance().setPath(m_dir.filePath(QStringLiteral("local.db")));
        LocalDb::instance().init();
        // The copy is the shop's, as on a till that has loaded it: the writes name that shop.
        LocalDb::instance().setMeta(QStringLiteral("shop_id"), m_shop);
        ConnectivityService::reportSuccess();
    }

    void init()
    {
        // Every page's fonts are scaled from the pixel-sized app font, never through a point size.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("Point size <= 0")));
        // A failed check leaves its case at once and skips the line at its end that sets English
        // again. Setting it here keeps one failure in Myanmar from failing the cases after it.
        setLanguage(QStringLiteral("en"));
        m_now = 0;
        m_resumes = 0;
        m_standIn.backend().clearRequests();
    }

    void cleanupTestCase()
    {
        // A sync cycle that a realtime change started runs on its own: it ends before the
        // clients it uses go, and before the process does.
        QTRY_VERIFY_WITH_TIMEOUT(!SyncEngine::isRunning(), 30000);
        // Those who asked for a pull while it ran wait for its end in turns of the event loop;
        // the reset ends their wait, and the loop lets them finish before the process ends.
        SyncEngine::_reset();
        // Turns the event loop for a moment so the released waiters can finish while the clients
        // still exist. Clearing the shared clients before this would take them away from code that
        // is still running.
        QTest::qWait(100);
        AuthClient::setShared(nullptr);
        BackendClient::setShared(nullptr);
    }

    // One row per kind of access, with the tabs in the order the shell shows them. In these rows
    // the low stock button is expected exactly where there is no Dashboard tab.
    void tabsPerAccess_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QStringList>("permissions");
        QTest::addColumn<QStringList>("tabs");
        QTest::addColumn<bool>("lowStock");
        // The empty list is not the admin's: permissions are set on the staff account only, and
        // the admin gets all seven tabs without them.
        QTest::newRow("admin") << "owner@example.com" << QStringList{}
                               << QStringList{"Dashboard", "Stock", "Stock IN", "Stock OUT", "Credit", "Customers", "More"} << false;
        // Stock IN, Stock OUT and More need no permission, so three tabs are the least an active
        // member sees.
        QTest::newRow("staff without permissions") << "staff@example.com" << QStringList{}
                                                   << QStringList{"Stock IN", "Stock OUT", "More"} << true;
        QTest::newRow("staff with dashboard and credit")
            << "staff@example.com" << QStringList{"dashboard", "customerCredit"}
            << QStringList{"Dashboard", "Stock IN", "Stock OUT", "Credit", "More"} << false;
        // "sales" is switched on as well but brings no tab of its own: the expected tabs are those
        // of "stock" and "customers" beside the three fixed ones.
        QTest::newRow("staff with stock and customers")
            << "staff@example.com" << QStringList{"stock", "customers", "sales"}
            << QStringList{"Stock", "Stock IN", "Stock OUT", "Customers", "More"} << true;
    }
    // Checks that rail and bottom bar are both filled from the tab list, whichever of them is
    // visible, and that the shell opens on the first tab with its title.
    void tabsPerAccess()
    {
        QFETCH(QString, email);
        QFETCH(QStringList, permissions);
        QFETCH(QStringList, tabs);
        QFETCH(bool, lowStock);
        setStaffPermissions(permissions);
        signInAs(email);
        auto home = shell();
        QTRY_COMPARE(titlesOf(home->tabs()), tabs);
        QCOMPARE(home->navRail()->count(), tabs.size());
        QCOMPARE(home->navBar()->pills().size(), tabs.size());
        QCOMPARE(home->lowStockButton()->isVisible(), lowStock);
        QCOMPARE(home->titleLabel()->text(), tabs.first());
        QCOMPARE(m_standIn.backend().requestCount(kAccessCall), 1);  // the shell's own read at start
        // Screenshots are taken for the widest and the narrowest tab list only; the other rows add
        // no layout worth keeping a picture of.
        if (QTest::currentDataTag() == QByteArray("admin") || QTest::currentDataTag() == QByteArray("staff without permissions")) {
            const QString who = email.startsWith(u"owner") ? QStringLiteral("admin") : QStringLiteral("staff");
            saveScreenshot(home.get(), QStringLiteral("home_rail_%1_en").arg(who));
            // Narrow enough to switch from the rail to the bottom bar. The language is then
            // changed on the living shell, so the pictures also show that its texts follow without
            // a rebuild.
            home->resize(420, 860);
            QTest::qWait(50);
            saveScreenshot(home.get(), QStringLiteral("home_bar_%1_en").arg(who));
            setLanguage(QStringLiteral("my"));
            QTest::qWait(50);
            saveScreenshot(home.get(), QStringLiteral("home_bar_%1_my").arg(who));
            home->resize(1366, 768);
            QTest::qWait(50);
            saveScreenshot(home.get(), QStringLiteral("home_rail_%1_my").arg(who));
        }
    }

    // Ctrl+number means a position in the current tab list and not a fixed tab, while F2 means
    // Stock OUT wherever it stands. The case shows both by letting the list grow from three tabs
    // to four.
    void shortcutsFollowTheTabList()
    {
        setStaffPermissions({});
        signInAs(QStringLiteral("staff@example.com"));
        auto home = shell();
        QTRY_COMPARE(home->tabs().size(), 3);
        // Shortcuts are delivered only in the active window, so the case waits for activation
        // before the first key.
        home->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(home.get()));
        // Counts down because the shell starts on index 0: Ctrl+3 must really move to index 2,
        // whereas starting with Ctrl+1 would pass even if no key worked. Qt's digit keys are
        // consecutive, so Key_0 + 3 is Key_3.
        for (int n = 3; n >= 1; --n) {
            QTest::keyClick(home->shell(), Qt::Key(Qt::Key_0 + n), Qt::ControlModifier);
            QCOMPARE(home->currentIndex(), n - 1);
        }
        // There is no fourth tab yet, so the key must neither move the selection nor fall back to
        // the last tab.
        QTest::keyClick(home->shell(), Qt::Key_4, Qt::ControlModifier);
        QCOMPARE(home->currentIndex(), 0);
        QTest::keyClick(home->shell(), Qt::Key_F2);
        QCOMPARE(home->currentIndex(), 1);
        QCOMPARE(home->currentTab(), HomeTab::stockOut);

        // The access grows: Ctrl+4 reaches the new fourth tab (Stock OUT stays current).
        setStaffPermissions({"customerCredit"});
        // Exactly one interval after the shell's start, which is just enough for the access to be
        // read again.
        resume(*home, HomePage::kAccessReadEveryMs);
        // The list is now Stock IN, Stock OUT, Credit, More. Credit went in before More, so
        // position four is More and position two is still Stock OUT.
        QTRY_COMPARE(home->tabs().size(), 4);
        QCOMPARE(home->currentTab(), HomeTab::stockOut);
        QTest::keyClick(home->shell(), Qt::Key_4, Qt::ControlModifier);
        QCOMPARE(home->currentTab(), HomeTab::more);

        // F3 opens the search above the shell; the tab keys then do nothing until it closes.
        QTest::keyClick(home->shell(), Qt::Key_F3);
        // Depth counts the shell itself as one, so two means exactly one page above it.
        QTRY_COMPARE(home->pages()->depth(), 2);
        auto* search = qobject_cast<GlobalSearchPage*>(home->pages()->topPage());
        QVERIFY(search);
        // The keys are sent to the search page, where the focus would be. The checks below show
        // that neither the tab nor the stack changed underneath.
        QTest::keyClick(search, Qt::Key_F2);
        QTest::keyClick(search, Qt::Key_1, Qt::ControlModifier);
        QCOMPARE(home->currentTab(), HomeTab::more);
        QCOMPARE(home->pages()->depth(), 2);
        QTest::mouseClick(search->findChild<QToolButton*>(QStringLiteral("back")), Qt::LeftButton);
        QTRY_COMPARE(home->pages()->depth(), 1);
        QTest::keyClick(home->shell(), Qt::Key_F2);
        QCOMPARE(home->currentTab(), HomeTab::stockOut);
    }

    // "shown" is an index into the tab list that belongs to "before", so it has to be read
    // together with that list.
    void accessChangeKeepsTheTab_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<int>("shown");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<QString>("expected");
        // The list before is Stock IN, Stock OUT, Credit, More, and index 2 is Credit. With Credit
        // gone the shell has no tab to keep and goes to the first one, Stock IN.
        QTest::newRow("on Credit, credit taken away") << QStringList{"customerCredit"} << 2 << QStringList{} << "Stock IN";
        // Before, the list is Dashboard, Stock IN, Stock OUT, Credit, More with Stock OUT at index
        // 2. Afterwards it stands at index 1, so keeping the index instead of the tab would land
        // on More.
        QTest::newRow("on Stock OUT, dashboard and credit taken away")
            << QStringList{"dashboard", "customerCredit"} << 2 << QStringList{} << "Stock OUT";
        // The opposite direction: More moves from index 2 to index 3 when Dashboard appears in
        // front, and a kept index would show Stock OUT.
        QTest::newRow("on More, dashboard given") << QStringList{} << 2 << QStringList{"dashboard"} << "More";
    }
    // After the change, title, rail selection, current index and visible content must all name the
    // same tab. They are checked separately because each could lag behind the list on its own.
    void accessChangeKeepsTheTab()
    {
        QFETCH(QStringList, before);
        QFETCH(int, shown);
        QFETCH(QStringList, after);
        QFETCH(QString, expected);
        setStaffPermissions(before);
        signInAs(QStringLiteral("staff@example.com"));
        auto home = shell();
        // Before a tab is chosen by index, the shell's list must be the one that follows from the
        // access just read, otherwise the index would mean another tab.
        QTRY_COMPARE(home->tabs(), HomeTabs::forAccess(RoleService::notifier().value()));
        home->selectTab(shown);
        setStaffPermissions(after);
        resume(*home, HomePage::kAccessReadEveryMs);
        // Waits for the complete map and not for a tab count, since two different permission sets
        // can give lists of the same length.
        QTRY_COMPARE(home->access().permissions, perms(after));
        QCOMPARE(HomeTabs::title(home->currentTab()).en, expected);
        QCOMPARE(home->titleLabel()->text(), expected);
        QCOMPARE(home->navRail()->selectedIndex(), home->currentIndex());
        QCOMPARE(home->tabContent(), home->tabPage(home->currentTab()));
    }

    // Suspension is noticed through the same access read on resume as any other change. It
    // replaces the shell and does not close it, so the shell comes back once the member is active
    // again.
    void inactiveMemberSeesTheSuspendedPage()
    {
        setStaffPermissions({});
        signInAs(QStringLiteral("staff@example.com"));
        auto home = shell();
        QTRY_COMPARE(m_standIn.backend().requestCount(kAccessCall), 1);
        QVERIFY(!home->isSuspended());
        adminRpc(QStringLiteral("set_staff_active"), {{"p_user_id", m_staff}, {"p_active", false}});
        resume(*home, HomePage::kAccessReadEveryMs);
        QTRY_VERIFY(home->isSuspended());
        QVERIFY(!home->shell()->isVisible());
        QVERIFY(showsText(home->suspendedPage(), QStringLiteral("Account suspended")) || home->suspendedPage()->isVisible());
        saveScreenshot(home.get(), QStringLiteral("home_suspended_en"));
        // Also needed by the cases that follow, as they sign in with the same staff account.
        adminRpc(QStringLiteral("set_staff_active"), {{"p_user_id", m_staff}, {"p_active", true}});
        // The read that found the suspension started a new interval, so a second whole interval
        // has to pass before the shell asks again.
        resume(*home, HomePage::kAccessReadEveryMs);
        QTRY_VERIFY(!home->isSuspended());
        QVERIFY(home->shell()->isVisible());
    }

    // The border lies at 900: a width of 899 still has the bottom bar, 900 already the rail.
    void railOrBottomBar_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("rail");
        QTest::newRow("phone") << 420 << false;
        QTest::newRow("899") << 899 << false;
        QTest::newRow("900") << 900 << true;
        QTest::newRow("950") << 950 << true;
    }
    // The shell is first shown 1366 wide and then narrowed, so the narrow rows test the change
    // from rail to bar on a living window and not only a first layout.
    void railOrBottomBar()
    {
        QFETCH(int, width);
        QFETCH(bool, rail);
        signInAs(QStringLiteral("owner@example.com"));
        auto home = shell();
        home->resize(width, 700);  // from a wide window
        QTRY_COMPARE(home->width(), width);
        QCOMPARE(home->navRail()->isVisible(), rail);
        QCOMPARE(home->navBar()->isVisible(), !rail);
        if (!rail) {
            // Every item shows, side by side.
            const QList<NavPill*>& pills = home->navBar()->pills();
            // right() of a Qt rectangle is x + width - 1. A pill at 0 with width 50 has its right
            // edge at 49, so the next may start at 50 but not sooner.
            for (int i = 1; i < pills.size(); ++i)
                QVERIFY2(pills[i]->x() > pills[i - 1]->geometry().right(), qPrintable(QString::number(pills[i]->x())));
            // Eight pixels stay free on each side until the maximum is reached. At 420 the bar is
            // 404 wide, or kBarMaxWidth if that is less.
            QCOMPARE(home->navBar()->width(), std::min(HomePage::kBarMaxWidth, width - 16));
            QTest::qWait(100);
            saveScreenshot(home.get(), QStringLiteral("home_bar_admin_%1_en").arg(width));
            const int centre = home->navBar()->mapTo(home.get(), home->navBar()->rect().center()).x();
            // One pixel of tolerance, because both halves are computed in whole numbers and an odd
            // width has no exact middle.
            QVERIFY(qAbs(centre - width / 2) <= 1);
        }
    }

    // Two things with different rules hang on a resume: the access read is held back by the
    // shell's clock, while onResumed is passed on each time.
    void resumeReadsTheAccessAtMostEvery30Seconds()
    {
        signInAs(QStringLiteral("staff@example.com"));
        auto home = shell();
        QTRY_COMPARE(m_standIn.backend().requestCount(kAccessCall), 1);
        // The read at start was made at clock 0. resume() adds its second before reporting, so the
        // five resumes come from 2 to 6 seconds after the interval ended: the first reads, and the
        // other four fall into the interval that this read began.
        m_now = HomePage::kAccessReadEveryMs + 1000;
        m_standIn.backend().clearRequests();
        for (int i = 0; i < 5; ++i)
            resume(*home, 1000);
        home->applicationStateChanged(Qt::ApplicationInactive);  // not a resume
        // Requests are sent asynchronously, so a read too many would arrive late. The pause gives
        // it time to be counted.
        QTest::qWait(300);
        QCOMPARE(m_standIn.backend().requestCount(kAccessCall), 1);
        QCOMPARE(m_resumes, 5);  // the sync engine hears every one and throttles itself
        // Measured from the last read, the interval and four more seconds have now passed, so a
        // second read is due.
        resume(*home, HomePage::kAccessReadEveryMs);
        QTRY_COMPARE(m_standIn.backend().requestCount(kAccessCall), 2);
    }

    // Each rebuilt menu carries its generation in its object name, which makes a new page
    // distinguishable from an old one that was merely refreshed.
    void moreIsBuiltAfreshOnEachEntry()
    {
        signInAs(QStringLiteral("owner@example.com"));
        auto home = shell();
        const int more = int(home->tabs().indexOf(HomeTab::more));
        // The page built with the shell, before anyone has entered the tab.
        QCOMPARE(home->tabPage(HomeTab::more)->objectName(), QStringLiteral("settings-0"));
        home->selectTab(more);
        // A QPointer becomes null when its object is deleted. The check further down uses this to
        // prove that the replaced page really goes and does not pile up behind the new one.
        QPointer<QWidget> first = home->tabPage(HomeTab::more);
        QCOMPARE(first->objectName(), QStringLiteral("settings-1"));
        QVERIFY(qobject_cast<SettingsPage*>(first.data()));
        home->selectTab(more);  // the current tab again: nothing
        QCOMPARE(home->tabPage(HomeTab::more), first.data());
        home->selectTab(0);
        home->selectTab(more);
        QCOMPARE(home->tabPage(HomeTab::more)->objectName(), QStringLiteral("settings-2"));
        // Waited for and not checked at once, because the old page may be deleted only in a later
        // turn of the event loop.
        QTRY_VERIFY(!first);
        // Two and not three: selecting the tab that is already current did not count as an entry.
        QCOMPARE(home->settingsGeneration(), 2);
    }

    // Goes through the lists the app itself provides, tabs and menu entries, so a new tab or menu
    // page is covered without changing this case.
    void everyTabAndPageIsTitledAfterItsEntry()
    {
        signInAs(QStringLiteral("owner@example.com"));
        auto home = shell();
        const QList<HomeTab> tabs = home->tabs();
        for (int i = 0; i < tabs.size(); ++i) {
            home->selectTab(i);
            QCOMPARE(home->titleLabel()->text(), HomeTabs::title(tabs[i]).en);
            if (tabs[i] == HomeTab::stockOut)
                QVERIFY(qobject_cast<StockOutPage*>(home->tabPage(tabs[i])));  // the sale screen, titled "Stock OUT / Sale"
            else if (tabs[i] == HomeTab::dashboard)
                QVERIFY(qobject_cast<DashboardView*>(home->tabContent()));  // the dashboard itself, no stand-in page
            // A tab whose page is not built yet shows a placeholder titled after it.
            else if (tabs[i] != HomeTab::more && qobject_cast<PlaceholderPage*>(home->tabPage(tabs[i])))
                QVERIFY2(showsText(home->tabContent(), HomeTabs::title(tabs[i]).en), qPrintable(HomeTabs::title(tabs[i]).en));
        }
        // Lets the change of tab finish before the picture; otherwise it could show a
        // half-finished animation.
        QTest::qWait(HomePage::kTabAnimationMs + 60);
        saveScreenshot(home.get(), QStringLiteral("home_more_admin_en"));
        auto* menu = qobject_cast<SettingsPage*>(home->tabPage(HomeTab::more));
        QVERIFY(menu);
        for (const SettingsEntry& entry : menu->entries()) {
            // Entries with another action push no page, so waiting for depth 2 would run into the
            // timeout.
            if (entry.action != SettingsEntry::Action::openPage)
                continue;
            menu->activate(entry.id);
            QTRY_COMPARE(home->pages()->depth(), 2);
            QWidget* page = home->pages()->topPage();
            QVERIFY2(showsText(page, entry.title.en), qPrintable(entry.id));
            if (entry.id == u"staffReport") {
                QTest::qWait(400);
                saveScreenshot(home.get(), QStringLiteral("placeholder_page_en"));
                setLanguage(QStringLiteral("my"));
                QTest::qWait(50);
                saveScreenshot(home.get(), QStringLiteral("placeholder_page_my"));
                setLanguage(QStringLiteral("en"));
            }
            home->pages()->pop();
            // The next entry may be opened only when this page is gone, or the wait for depth 2
            // could be met by the old page.
            QTRY_COMPARE(home->pages()->depth(), 1);
        }
        // The shell's own pages.
        home->openLowStock();
        QTRY_COMPARE(home->pages()->depth(), 2);
        QVERIFY(showsText(home->pages()->topPage(), QStringLiteral("Low Stock Items")));
        home->pages()->pop();
        home->openSyncPage();
        QTRY_COMPARE(home->pages()->depth(), 2);
        QVERIFY(showsText(home->pages()->topPage(), QStringLiteral("Offline & Sync")));
        home->pages()->pop();
    }

    // Every page pushed over the shell, from the More menu, the dashboard, the search and the
    // offline banner, is left the same four ways: its back arrow, Esc, Alt+Left and the mouse's
    // back button. The keys go where the focus is after the page opened by a click.
    void everyPushedPageHasAWayBack_data()
    {
        QTest::addColumn<QString>("way");
        for (const char* way : {"arrow", "Esc", "Alt+Left", "mouse back"})
            QTest::newRow(way) << QString::fromLatin1(way);
    }
    // Collects named functions that each open one page and runs the same opening, way back and
    // check for all of them. The name appears in the failure text, since one data row covers all
    // pages and would not say which of them failed.
    void everyPushedPageHasAWayBack()
    {
        QFETCH(QString, way);
        signInAs(QStringLiteral("owner@example.com"));
        auto home = shell();
        home->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(home.get()));
        // The menu tab is needed first, because most of the openers click on its cards.
        home->selectTab(int(home->tabs().indexOf(HomeTab::more)));
        auto* menu = qobject_cast<SettingsPage*>(home->tabPage(HomeTab::more));
        QVERIFY(menu);

        QList<std::pair<QString, std::function<void()>>> openers;
        for (const SettingsEntry& entry : menu->entries()) {
            // The id is copied into the lambda because the loop's entry is gone by the time it
            // runs. The shell is taken by reference and lives until the end of the case.
            if (entry.action == SettingsEntry::Action::openPage)
                openers.append({entry.id, [&home, id = entry.id] {
                                    // Looks the menu up again at each click and does not keep the
                                    // pointer from above, as the More page is replaced whenever
                                    // its tab is entered.
                                    auto* more = qobject_cast<SettingsPage*>(home->tabPage(HomeTab::more));
                                    QTest::mouseClick(more->card(id), Qt::LeftButton);
                                }});
        }
        // Keeps the loop honest: if entries vanished or changed their action, the case would
        // otherwise pass while testing fewer pages.
        QCOMPARE(openers.size(), 20);  // an admin sees every page of the menu
        openers.append({QStringLiteral("search"), [&home] { QTest::mouseClick(home->searchButton(), Qt::LeftButton); }});
        openers.append({QStringLiteral("low stock"), [&home] { home->openLowStock(); }});
        openers.append({QStringLiteral("supplier debt card"), [&home] { home->openSupplierCredit(); }});
        openers.append({QStringLiteral("top customer"), [&home] {
                            // A row made by hand with only the fields needed to open the page. No
                            // customer with this id has been put into the backend.
                            home->openCustomerProfile(Row{{"id", "c-1"}, {"name", "Daw Mya"}, {"debt", 0}});
                        }});
        openers.append({QStringLiteral("offline banner"), [&home] { home->openSyncPage(); }});

        for (const auto& [name, open] : openers) {
            open();
            QTRY_VERIFY2(home->pages()->depth() == 2, qPrintable(name));
            QWidget* page = home->pages()->topPage();
            // A click or key during the transition could meet a page still on the move, so it is
            // waited out with a small margin.
            QTest::qWait(PageTransition::kDurationMs + 50);
            QAbstractButton* arrow = PageStack::backArrowOf(page);
            QVERIFY2(arrow && arrow->isVisible(), qPrintable(name + QStringLiteral(": no back arrow")));
            // Read before anything is clicked. The two keyboard ways send their key to this
            // widget, as a real keyboard would, and not to the page.
            QWidget* focus = QApplication::focusWidget();
            if (way == u"arrow" && (name == u"receiptHistory" || name == u"movementHistory"))
                saveScreenshot(home.get(), QStringLiteral("way_back_") + name);
            if (way == u"arrow") {
                QTest::mouseClick(arrow, Qt::LeftButton);
            } else if (way == u"Esc") {
                // Without this check a key sent to a widget outside the page could pass or fail
                // for the wrong reason. The focus must be the page itself or something inside it.
                QVERIFY2(focus && (focus == page || page->isAncestorOf(focus)), qPrintable(name + QStringLiteral(": focus elsewhere")));
                QTest::keyClick(focus, Qt::Key_Escape);
            } else if (way == u"Alt+Left") {
                QVERIFY2(focus && (focus == page || page->isAncestorOf(focus)), qPrintable(name + QStringLiteral(": focus elsewhere")));
                QTest::keyClick(focus, Qt::Key_Left, Qt::AltModifier);
            } else {
                // In the middle of the page and away from the arrow, so that it is the button of
                // the mouse and not the place that leads back.
                QTest::mouseClick(page, Qt::BackButton, {}, page->rect().center());
            }
            QTRY_VERIFY2(home->pages()->depth() == 1, qPrintable(name + QStringLiteral(" stays open")));
            QVERIFY(home->isTopPage());
        }
    }

    // A page that asks before it is left asks the same way whichever way back is taken.
    void theKeysTakeThePagesOwnWayBack()
    {
        signInAs(QStringLiteral("owner@example.com"));
        auto home = shell();
        home->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(home.get()));
        auto* page = new AskingPage;
        // A text field with the focus is the hard case, since it handles keys itself. Esc and
        // Alt+Left must get past it to the page's arrow.
        auto* field = new QLineEdit(page);
        field->move(0, 60);
        home->pages()->push(page);
        field->setFocus();
        QTest::keyClick(field, Qt::Key_Escape);
        QTest::keyClick(field, Qt::Key_Left, Qt::AltModifier);
        // This point lies away from the arrow and the field, so the press is not simply a click on
        // the arrow.
        QTest::mouseClick(page, Qt::BackButton, {}, QPoint(200, 200));
        // One question for each of the three ways. The depth below shows that none of them removed
        // the page by force.
        QCOMPARE(page->asked, 3);
        QCOMPARE(home->pages()->depth(), 2);
        // Called directly, pop() takes the page off without asking; only the user's ways go
        // through the arrow.
        home->pages()->pop();
        // On the shell itself the keys and the button do nothing.
        QTRY_COMPARE(home->pages()->depth(), 1);
        QTest::mouseClick(home.get(), Qt::BackButton, {}, QPoint(400, 300));
        QVERIFY(home->isTopPage());
    }

    // The app bar's sign-out empties this device's copy of the shop: it asks first, and while
    // writes wait to be sent it says how many and offers to send them instead. "Sync now" then
    // says what happened: what is still waiting, or that Work offline kept it from sending.
    void signOutAsksFirst_data()
    {
        // "outcome" decides two counters: "signed out" expects one sign-out and no sync, "synced"
        // the reverse, and "stays" none of either.
        QTest::addColumn<int>("writes");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("message");  // its start
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<bool>("workOffline");
        QTest::addColumn<QString>("bar");  // its start, after the answer
        QTest::newRow("nothing waiting, yes") << 0 << "confirm" << "Sign out of this shop" << "signed out" << false << "";
        QTest::newRow("nothing waiting, Esc") << 0 << "escape" << "Sign out of this shop" << "stays" << false << "";
        QTest::newRow("one write, cancel") << 1 << "cancel" << "1 write has not reached" << "stays" << false << "";
        // The replaced syncNow sends nothing and the number of writes is fixed at three, so after
        // the sync three are still waiting and the bar has to say so.
        QTest::newRow("three writes, sync now") << 3 << "alternative" << "3 writes have not reached" << "synced" << false
                                                << "3 writes have not reached the server yet. The Sync page shows why.";
        QTest::newRow("three writes, yes") << 3 << "confirm" << "3 writes have not reached" << "signed out" << false << "";
        QTest::newRow("Myanmar, three writes, sync now") << 3 << "alternative" << "ပြင်ဆင်မှု 3 ခု" << "synced" << false
                                                         << "ပြင်ဆင်မှု 3 ခု ဆာဗာသို့ မရောက်သေးပါ";
        // Working offline does not stop the shell from calling syncNow once. Only the beginning of
        // the bar's text is compared, the part that names the number.
        QTest::newRow("three writes, sync now, working offline") << 3 << "alternative" << "3 writes have not reached" << "synced"
                                                                 << true << "3 writes have not reached the server yet";
    }
    // Builds its own HomePage in place of using shell(), because sign-out and sync have to be
    // replaced by counters. The answer is given with real clicks and keys, and the counters show
    // what the shell made of it.
    void signOutAsksFirst()
    {
        QFETCH(int, writes);
        QFETCH(QString, answer);
        QFETCH(QString, message);
        QFETCH(QString, outcome);
        QFETCH(bool, workOffline);
        QFETCH(QString, bar);
        ConnectivityService::setWorkOffline(workOffline);
        // A guard and not a last line, so that a failed check cannot leave the app working offline
        // for the following cases.
        const auto online = qScopeGuard([] { ConnectivityService::setWorkOffline(false); });
        signInAs(QStringLiteral("owner@example.com"));
        int signOuts = 0;
        int syncs = 0;
        HomeServices services = AppWiring::homeServices();
        services.clockMs = [this] { return m_now; };
        services.termsNoticeDue = []() -> QCoro::Task<bool> { co_return false; };
        services.refreshUpdate = {};
        services.loadShopProfile = {};
        // Only counted: the app's own sign-out would end the session the shell is using.
        services.signOut = [&signOuts] { ++signOuts; };
        // The number is the same before and after a sync, which is what makes the bar's text after
        // "Sync now" predictable.
        services.unsentWrites = [writes] { return writes; };
        services.syncNow = [&syncs]() -> QCoro::Task<> {
            ++syncs;
            co_return;
        };
        // Declared after the counters and the services, so it is destroyed before them and its
        // callbacks never hold a dangling reference.
        HomePage home(std::nullopt, services);
        home.resize(1366, 768);
        home.show();
        QVERIFY(QTest::qWaitForWindowExposed(&home));
        const QString tag = QString::fromLatin1(QTest::currentDataTag());
        if (tag.startsWith(u"Myanmar"))
            setLanguage(QStringLiteral("my"));
        QTest::mouseClick(home.signOutButton(), Qt::LeftButton);
        ConfirmDialog* dialog = nullptr;
        QTRY_VERIFY((dialog = home.findChild<ConfirmDialog*>()));
        QCOMPARE(signOuts, 0);  // nothing before the answer
        QVERIFY2(dialog->messageLabel()->text().startsWith(message), qPrintable(dialog->messageLabel()->text()));
        // The third button exists only while something waits to be sent; with zero writes there is
        // nothing to offer.
        QCOMPARE(dialog->alternativeButton() != nullptr, writes > 0);
        if (answer == u"alternative") {
            QTest::qWait(300);
            saveScreenshot(&home, tag.startsWith(u"Myanmar") ? QStringLiteral("sign_out_unsent_writes_my")
                                                             : QStringLiteral("sign_out_unsent_writes_en"));
            // A button narrower than its size hint has lost part of its text. The Myanmar row
            // passes here too, where the texts have other widths.
            for (QPushButton* button : {dialog->cancelButton(), dialog->alternativeButton(), dialog->confirmButton()})
                QVERIFY2(button->width() >= button->sizeHint().width(), qPrintable(button->text() + QStringLiteral(" is cut")));
            const QStringList clipped = TextFit::clipped(dialog);
            QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(u'\n')));
        }
        if (answer == u"confirm")
            QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
        else if (answer == u"cancel")
            QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
        else if (answer == u"alternative")
            QTest::mouseClick(dialog->alternativeButton(), Qt::LeftButton);
        else
            QTest::keyClick(openOverlay(&home), Qt::Key_Escape);
        QTRY_VERIFY(!openOverlay(&home));
        // The overlay is gone, but the answer may be acted on a turn later. The pause also gives a
        // wrong extra call time to be counted.
        QTest::qWait(50);
        QCOMPARE(signOuts, outcome == u"signed out" ? 1 : 0);
        QCOMPARE(syncs, outcome == u"synced" ? 1 : 0);
        if (!bar.isEmpty())
            QTRY_VERIFY2(barText(&home).startsWith(bar), qPrintable(barText(&home)));
        if (tag.startsWith(u"Myanmar"))
            setLanguage(QStringLiteral("en"));
    }

    // The update banner's download: a link the system cannot open goes to the clipboard.
    void updateDownloadFallsBackToTheClipboard()
    {
        signInAs(QStringLiteral("owner@example.com"));
        auto home = shell();
        UpdateInfo info;
        info.version = QStringLiteral("1.0.9");
        info.build = 10;
        info.url = QStringLiteral("https://downloads.example.org/tolvane-1.0.9.exe");
        UpdateBannerService::pending().set(info);
        QTRY_VERIFY(home->updateBanner()->isVisible());
        // Emptied first, so the link found later can only have come from this click.
        QGuiApplication::clipboard()->clear();
        QUrl asked;
        // Returning false tells the caller that the system could not open the link. The address is
        // kept to show that opening was tried before copying.
        OpenOrCopy::setOpener([&asked](const QUrl& url) {
            asked = url;
            return false;
        });
        QTest::mouseClick(home->updateBanner(), Qt::LeftButton, {}, QPoint(40, 10));
        QTRY_COMPARE(asked, QUrl(info.url));
        QCOMPARE(QGuiApplication::clipboard()->text(), info.url);
        QCOMPARE(barText(home.get()), QStringLiteral("Couldn't open the page. The link was copied instead."));
        // Both settings are shared by the whole process. Left in place, the opener would refer to
        // a local variable that is gone, and the banner would show in later shells.
        OpenOrCopy::setOpener(nullptr);
        UpdateBannerService::pending().set(std::nullopt);
    }

    // The tabs' pages are built after the shell, one a turn; Stock, Stock IN and Stock OUT read
    // again when entered after their first visit; the item callbacks reach the page of the target
    // tab.
    void tabPagesHearTheShell()
    {
        signInAs(QStringLiteral("owner@example.com"));
        // The pages and the copied context are filled by the factories through references. They
        // stand before the HomePage so that they outlive it.
        PageRegistry registry;
        QHash<int, RecordingTab*> made;
        PageContext stockContext;
        for (PageTarget target : {PageTarget::stock, PageTarget::stockIn, PageTarget::stockOut}) {
            registry.add(target, [&made, &stockContext, target](const PageContext& context) -> QWidget* {
                auto* page = new RecordingTab;
                made.insert(int(target), page);
                // Keeps a copy of the context the Stock page was given. The case later calls its
                // functions just as that page would.
                if (target == PageTarget::stock)
                    stockContext = context;
                return page;
            });
        }
        HomeServices services = AppWiring::homeServices();
        services.pages = &registry;
        services.clockMs = [this] { return m_now; };
        services.termsNoticeDue = []() -> QCoro::Task<bool> { co_return false; };
        services.refreshUpdate = {};
        services.loadShopProfile = {};
        HomePage home(std::nullopt, services);
        // The tab shown (the dashboard) is built with the shell; the others follow, one a turn of
        // the event loop, so that the window answers between them.
        QCOMPARE(made.size(), 0);
        QTRY_COMPARE(made.size(), 3);
        const int stock = int(home.tabs().indexOf(HomeTab::stock));
        home.selectTab(stock);  // first entry: the page read when it was built
        QCOMPARE(made[int(PageTarget::stock)]->reloads, 0);
        home.selectTab(stock);  // the current tab again: nothing
        QCOMPARE(made[int(PageTarget::stock)]->reloads, 0);
        home.selectTab(0);
        home.selectTab(stock);
        QCOMPARE(made[int(PageTarget::stock)]->reloads, 1);

        // From the stock list to Stock IN or Stock OUT, and from search to the item editor.
        stockContext.openStockMovement(QStringLiteral("item-1"), true);
        QCOMPARE(home.currentTab(), HomeTab::stockIn);
        QCOMPARE(made[int(PageTarget::stockIn)]->selected, QStringList{"item-1"});
        stockContext.openStockMovement(QStringLiteral("item-2"), false);
        QCOMPARE(home.currentTab(), HomeTab::stockOut);
        QCOMPARE(made[int(PageTarget::stockOut)]->selected, QStringList{"item-2"});
        // Calling an empty std::function throws, so its presence is checked first.
        QVERIFY(stockContext.openItemEdit);
        stockContext.openItemEdit(QStringLiteral("item-3"));
        QCOMPARE(home.currentTab(), HomeTab::stock);
        QCOMPARE(made[int(PageTarget::stock)]->edited, QStringList{"item-3"});
        // Stock has now been entered three times: when first selected, after the return from the
        // first tab, and through this edit. The first does not count, which leaves two reloads.
        QCOMPARE(made[int(PageTarget::stock)]->reloads, 2);
        QCOMPARE(made[int(PageTarget::stockIn)]->reloads, 0);  // its first entry
    }

    // F3 opens global search over the shell. A customer found there opens in the profile page
    // over the search; while the app has no profile page, in the Customers tab with the search
    // closed.
    void searchOpensCustomers()
    {
        signInAs(QStringLiteral("owner@example.com"));
        // Holds the search page only at first. The missing profile page is what makes the shell
        // fall back to the Customers tab.
        PageRegistry registry;
        registry.add(PageTarget::globalSearch, [](const PageContext& context) -> QWidget* {
            GlobalSearchPage::Options options;
            // Passes the shell's own function through to the page, so openCustomer() on the page
            // below runs the path a click on a result would take.
            options.onOpenCustomer = context.openCustomer;
            return new GlobalSearchPage(std::move(options));
        });
        HomeServices services = AppWiring::homeServices();
        services.pages = &registry;
        services.clockMs = [this] { return m_now; };
        services.termsNoticeDue = []() -> QCoro::Task<bool> { co_return false; };
        services.refreshUpdate = {};
        services.loadShopProfile = {};
        HomePage home(std::nullopt, services);
        home.resize(1366, 768);
        home.show();
        QVERIFY(QTest::qWaitForWindowExposed(&home));
        QTest::keyClick(&home, Qt::Key_F3);
        QTRY_COMPARE(home.pages()->depth(), 2);
        auto* search = qobject_cast<GlobalSearchPage*>(home.pages()->topPage());
        QVERIFY(search);
        const Row customer{{"id", 7}, {"name", "Daw Hla"}, {"phone", "09-1"}, {"debt", 0}, {"is_deleted", false}};
        search->openCustomer(customer);
        QCOMPARE(home.currentTab(), HomeTab::customers);
        QTRY_COMPARE(home.pages()->depth(), 1);

        Row handed;
        // Added to the registry while the shell is already running. The second half works only
        // because the shell asks the registry when it opens a customer and not once at its start.
        registry.add(PageTarget::customerProfile, [&handed](const PageContext& context) -> QWidget* {
            handed = context.row;
            return new QWidget;
        });
        // Moves away from Customers, so that the last check can tell that opening the profile left
        // the tab alone.
        home.selectTab(0);
        home.searchButton()->click();
        QTRY_COMPARE(home.pages()->depth(), 2);
        search = qobject_cast<GlobalSearchPage*>(home.pages()->topPage());
        QVERIFY(search);
        search->openCustomer(customer);
        // Shell, search and profile: the search stays underneath, so going back returns to the
        // results.
        QTRY_COMPARE(home.pages()->depth(), 3);
        QCOMPARE(handed, customer);
        QCOMPARE(home.currentTab(), home.tabs().first());
    }

    // The sale screen, opened from its "Out" entry, has the keyboard in its search box, where a
    // scanner types: when it opens, after a checkout started from whatever control had the focus,
    // and after any of its dialogs closes.
    void saleScreenKeepsTheKeyboardInItsSearch_data()
    {
        // Object names of the controls that hold the focus when F9 is pressed. The third is the
        // checkout button itself.
        QTest::addColumn<QString>("focusedAtCheckout");
        QTest::newRow("Sub Category") << QStringLiteral("subcategoryField");
        QTest::newRow("Customer") << QStringLiteral("customerField");
        QTest::newRow("CHECKOUT") << QStringLiteral("checkout");
    }
    void saleScreenKeepsTheKeyboardInItsSearch()
    {
        QFETCH(QString, focusedAtCheckout);
        const auto [soap, code] = stockedItem("77", QStringLiteral("Soap"), 700, QStringLiteral("Home"), 50);
        signInAs(QStringLiteral("owner@example.com"));
        auto home = shell();
        const int out = int(home->tabs().indexOf(HomeTab::stockOut));
        QVERIFY(out >= 0);
        // A real click on the rail and not selectTab(), because the focus after a mouse click is
        // what the case is about.
        QTest::mouseClick(home->navRail(), Qt::LeftButton, {}, home->navRail()->destinationRect(out).center());
        QCOMPARE(home->currentTab(), HomeTab::stockOut);
        auto* page = qobject_cast<StockOutPage*>(home->tabPage(HomeTab::stockOut));
        QVERIFY(page);
        // Loading has to be over and this very item present. An end of loading alone could belong
        // to a list read before the item was known.
        QTRY_VERIFY_WITH_TIMEOUT(!page->isLoading() && page->catalogue().indexOfId(soap) >= 0, 10000);
        const auto keyboardInSearch = [page] { return QApplication::focusWidget() == page->searchBox(); };
        QTRY_VERIFY2(keyboardInSearch(), qPrintable(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : "none"));
        // An overlay that is fading out still exists as a child but no longer counts as open, so
        // each one is asked whether it is closing.
        const auto noDialog = [&home] {
            const QList<ModalOverlay*> overlays = home->findChildren<ModalOverlay*>();
            return std::all_of(overlays.begin(), overlays.end(), [](ModalOverlay* o) { return o->isClosing(); });
        };

        // A scan from the opened screen, then the checkout from another control, through its dialogs.
        page->cart().resetSale();
        // Typed into whatever has the focus, as a scanner does. Sending the keys to the search box
        // directly would hide a lost focus.
        QTest::keyClicks(QApplication::focusWidget(), code);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(page->cart().lineCount(), 1);
        auto* control = page->findChild<QWidget*>(focusedAtCheckout);
        QVERIFY(control);
        control->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), control);
        // Created before the key is pressed, or a signal sent at once would be missed.
        QSignalSpy finished(page, &StockOutPage::checkoutFinished);
        QTest::keyClick(control, Qt::Key_F9);
        QTRY_VERIFY_WITH_TIMEOUT(finished.count() == 1, 10000);
        QPushButton* done = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((done = home->findChild<QPushButton*>(QStringLiteral("doneButton"))) != nullptr, 10000);
        QTest::mouseClick(done, Qt::LeftButton);
        QTRY_VERIFY(noDialog());
        QVERIFY(page->cart().isEmpty());
        QTRY_VERIFY2(keyboardInSearch(), qPrintable(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : "none"));

        // A picker opened from the same control and left with Esc.
        if (focusedAtCheckout != u"checkout") {
            control->setFocus(Qt::TabFocusReason);
            QTest::keyClick(control, Qt::Key_Space);
            QTRY_VERIFY(!noDialog());
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            QTRY_VERIFY(noDialog());
            QTRY_VERIFY2(keyboardInSearch(), qPrintable(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : "none"));
        }
        // The next scan goes into the cart.
        QTest::keyClicks(QApplication::focusWidget(), code);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(page->cart().lineCount(), 1);
        page->cart().resetSale();
    }

    // A scan while one of the top bar's questions is open over the sale screen (sign out, or
    // sign out with unsent writes) waits for the answer and says so: the question takes neither
    // the code nor its Enter, and Cancel gives the code to the sale.
    void aScanWaitsForTheTopBarsQuestion_data()
    {
        QTest::addColumn<int>("writes");
        QTest::addColumn<QString>("language");
        QTest::newRow("sign out, en") << 0 << QStringLiteral("en");
        QTest::newRow("unsent writes, my") << 1 << QStringLiteral("my");
    }
    void aScanWaitsForTheTopBarsQuestion()
    {
        QFETCH(int, writes);
        QFETCH(QString, language);
        // The prefix differs from those of the other sale cases; together with the random digits
        // the scan can mean this item only.
        const auto [tea, code] = stockedItem("79", QStringLiteral("Tea"), 500, QStringLiteral("Drinks"), 50);
        signInAs(QStringLiteral("owner@example.com"));
        PageDriving::setLanguage(language);
        auto home = shell(QSize(1366, 768), false, [writes] { return writes; });
        home->selectTab(int(home->tabs().indexOf(HomeTab::stockOut)));
        auto* page = qobject_cast<StockOutPage*>(home->tabPage(HomeTab::stockOut));
        QVERIFY(page);
        QTRY_VERIFY_WITH_TIMEOUT(!page->isLoading() && page->catalogue().indexOfId(tea) >= 0, 10000);
        page->cart().resetSale();

        QTest::mouseClick(home->signOutButton(), Qt::LeftButton);
        // A QPointer, so the later check that it is still set proves that the scan's Enter did not
        // answer the dialog and have it deleted.
        QPointer<ConfirmDialog> dialog;
        QTRY_VERIFY((dialog = home->findChild<ConfirmDialog*>()) != nullptr);
        QCOMPARE(dialog->alternativeButton() != nullptr, writes > 0);
        QTest::qWait(300);
        // The keys must really arrive at the dialog. If the focus were still on the sale screen,
        // the scan would be an ordinary one and the case would show nothing.
        QTRY_VERIFY(dialog->isAncestorOf(QApplication::focusWidget()));
        TimedKeys::scan(code);
        QTest::qWait(100);
        QCOMPARE(PageDriving::barText(home.get()), AppScanner::kScanWaits.text());
        saveScreenshot(home.get(), QStringLiteral("home_scan_waits_for_sign_out_%1").arg(language));
        QVERIFY(dialog);
        // The dialog may still exist while its overlay is already fading out, so being open is
        // checked separately from being there.
        QVERIFY(!home->findChild<ModalOverlay*>()->isClosing());
        QCOMPARE(page->cart().lineCount(), 0);
        // The answer releases the kept code. No key is typed after this, so the line in the cart
        // can only come from the scan made before.
        QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
        QTRY_COMPARE(page->cart().lineCount(), 1);
        QCOMPARE(page->cart().lines().at(0).item.value("id").toString(), tea);
        page->cart().resetSale();
        PageDriving::setLanguage(QStringLiteral("en"));
    }

    // A page that takes no scans says so when one comes, in either language: nothing is lost in
    // silence.
    void aPageWithoutAScanTargetSaysSo_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("en") << QStringLiteral("en");
        QTest::newRow("my") << QStringLiteral("my");
    }
    void aPageWithoutAScanTargetSaysSo()
    {
        QFETCH(QString, language);
        signInAs(QStringLiteral("owner@example.com"));
        PageDriving::setLanguage(language);
        auto home = shell();
        const int dashboard = int(home->tabs().indexOf(HomeTab::dashboard));
        QVERIFY(dashboard >= 0);
        home->selectTab(dashboard);
        // The dialog is opened and cancelled only for its effect on the focus: the keyboard is
        // then at the top bar and in no field of the dashboard.
        QTest::mouseClick(home->signOutButton(), Qt::LeftButton);  // the keyboard on the top bar
        ConfirmDialog* dialog = nullptr;
        QTRY_VERIFY((dialog = home->findChild<ConfirmDialog*>()) != nullptr);
        QTest::qWait(300);
        QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
        QTRY_VERIFY(!home->findChild<ConfirmDialog*>());
        home->activateWindow();
        // Keys need a widget to go to. If the closed dialog left none with the focus, the sign-out
        // button gets it.
        if (!QApplication::focusWidget())
            home->signOutButton()->setFocus(Qt::OtherFocusReason);
        QTRY_VERIFY(QApplication::focusWidget() != nullptr);
        TimedKeys::scan(QStringLiteral("8851000005"));
        QTRY_COMPARE(PageDriving::barText(home.get()), AppScanner::kNoScansHere.text());
        QTest::qWait(300);
        saveScreenshot(home.get(), QStringLiteral("home_no_scans_here_%1").arg(language));
        // The keys of the scan must not have opened anything by way of the control that had the
        // focus.
        QVERIFY(!PageDriving::openOverlay(home.get()));
        PageDriving::setLanguage(QStringLiteral("en"));
    }

    // On the sale screen, the top bar's sign-out question answered with Cancel (or Esc) gives the
    // keyboard back to the search box: the next scan goes into the cart and F9 checks out.
    void signOutQuestionGivesTheSaleItsKeyboardBack_data()
    {
        // Both ways of declining are tried, as a click moves the mouse focus and Esc does not.
        QTest::addColumn<bool>("escape");
        QTest::newRow("Cancel") << false;
        QTest::newRow("Esc") << true;
    }
    void signOutQuestionGivesTheSaleItsKeyboardBack()
    {
        QFETCH(bool, escape);
        const auto [tea, code] = stockedItem("78", QStringLiteral("Tea"), 500, QStringLiteral("Drinks"), 50);
        signInAs(QStringLiteral("owner@example.com"));
        auto home = shell();
        const int out = int(home->tabs().indexOf(HomeTab::stockOut));
        QVERIFY(out >= 0);
        QTest::mouseClick(home->navRail(), Qt::LeftButton, {}, home->navRail()->destinationRect(out).center());
        auto* page = qobject_cast<StockOutPage*>(home->tabPage(HomeTab::stockOut));
        QVERIFY(page);
        QTRY_VERIFY_WITH_TIMEOUT(!page->isLoading() && page->catalogue().indexOfId(tea) >= 0, 10000);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(page->searchBox()));
        page->cart().resetSale();

        QTest::mouseClick(home->signOutButton(), Qt::LeftButton);
        ConfirmDialog* dialog = nullptr;
        QTRY_VERIFY((dialog = home->findChild<ConfirmDialog*>()));
        // The dialog fades in; the pause lets it take the focus, so that Esc is sent to it and not
        // to the page behind.
        QTest::qWait(300);
        if (escape)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        else
            QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
        QTRY_VERIFY(!openOverlay(home.get()));
        QTRY_VERIFY2(QApplication::focusWidget() == page->searchBox(),
                     qPrintable(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QStringLiteral("none")));
        // Scanned straight after the focus is back, with no click in between, just as a cashier
        // would go on.
        TimedKeys::scan(code);
        QCOMPARE(page->cart().lineCount(), 1);
        QSignalSpy finished(page, &StockOutPage::checkoutFinished);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F9);
        QTRY_VERIFY_WITH_TIMEOUT(finished.count() == 1, 10000);
        QPushButton* done = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((done = home->findChild<QPushButton*>(QStringLiteral("doneButton"))) != nullptr, 10000);
        QTest::mouseClick(done, Qt::LeftButton);
        QTRY_VERIFY(!openOverlay(home.get()));
        QVERIFY(page->cart().isEmpty());
    }

    // At 800x600, in either language, a scan lands where the cashier sees it: the search box the
    // scanner types into and the line scanned last both stand whole in view, without scrolling,
    // with the total and CHECKOUT; under credit, the amount received and the discount are typed
    // in view and every figure of the totals shows whole.
    void saleScreenAt800x600_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("en") << QStringLiteral("en");
        QTest::newRow("my") << QStringLiteral("my");
    }
    void saleScreenAt800x600()
    {
        QFETCH(QString, language);
        const auto [tea, code] = stockedItem("78", QStringLiteral("Tea"), 1200, QStringLiteral("Drinks"), 80);
        m_standIn.backend().insertRows(m_shop, QStringLiteral("customers"), QJsonArray{QJsonObject{{"name", "Daw Mya " + code}, {"debt", 0}}});
        signInAs(QStringLiteral("owner@example.com"));
        PageDriving::setLanguage(language);
        auto home = shell(QSize(800, 600));
        home->selectTab(int(home->tabs().indexOf(HomeTab::stockOut)));
        auto* page = qobject_cast<StockOutPage*>(home->tabPage(HomeTab::stockOut));
        QVERIFY(page);
        QTRY_VERIFY_WITH_TIMEOUT(!page->isLoading() && page->catalogue().indexOfId(tea) >= 0, 10000);
        // Makes sure that this size gives the layout with everything in one scrolling column. The
        // scroll area looked up below belongs to it.
        QVERIFY(!page->isSplitLayout());
        page->cart().resetSale();
        const Row item = page->catalogue().at(page->catalogue().indexOfId(tea));
        // Prices 1000, 1010, 1020 and 1030 keep the four lines of one item apart. The scan later
        // brings the item at its own price of 1200, so it becomes a fifth line and does not raise
        // the quantity of one of these.
        for (int i = 0; i < 4; ++i)
            page->cart().addLine(item, 1, 1000 + 10 * i, QString());  // lines of their own: each its price
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(page->searchBox()));
        QTest::qWait(HomePage::kTabAnimationMs + 100);
        auto* scroll = page->findChild<QScrollArea*>(QStringLiteral("stackScroll"));
        QVERIFY(scroll);
        // Puts all rectangles into the window's coordinates, as widgets with different parents can
        // be compared only there.
        const auto onWindow = [&home](QWidget* w, QRect r) { return QRect(w->mapTo(home.get(), r.topLeft()), r.size()); };
        const auto inScrollView = [&](QWidget* w) {
            return onWindow(scroll->viewport(), scroll->viewport()->rect()).contains(onWindow(w, w->rect()));
        };
        // When the bottom bar is hidden this is an empty rectangle, which intersects nothing, so
        // the check below needs no special case.
        const QRect nav = home->navBar() && home->navBar()->isVisible() ? onWindow(home->navBar(), home->navBar()->rect()) : QRect();
        // Being visible is not enough: the widget must lie inside the window, clear of the bottom
        // bar, and its visible region must cover it whole, so no scrolling parent cuts off a part.
        const auto wholeInView = [&](QWidget* w) {
            const QRect r = onWindow(w, w->rect());
            return w->isVisible() && home->rect().contains(r) && !r.intersects(nav) && w->visibleRegion().boundingRect() == w->rect();
        };
        // Compares the text's width in the label's own font with the room inside its margins. A
        // hidden label passes, since it shows no text that could be cut.
        const auto fits = [](QLabel* label) {
            return label->isHidden() || QFontMetrics(label->font()).horizontalAdvance(label->text()) <= label->contentsRect().width();
        };
        QVERIFY2(inScrollView(page->searchBox()), "the search box is out of view before the scan");

        QTest::keyClicks(page->searchBox(), code);
        QTest::keyClick(page->searchBox(), Qt::Key_Return);
        QCOMPARE(page->cart().lineCount(), 5);
        QTest::qWait(200);
        // Messages such as those after a scan lie over the page. They would stand in the picture
        // and could take away part of the visible region measured below.
        qDeleteAll(home->findChildren<TransientBar*>());
        saveScreenshot(home.get(), QStringLiteral("stock_out_800x600_scanned_%1").arg(language));
        QVERIFY2(inScrollView(page->searchBox()), "the search box is out of view after the scan");
        auto* list = page->findChild<QListView*>(QStringLiteral("cartList"));
        QVERIFY(list && wholeInView(list));
        // Rows count from zero, so index 4 is the fifth line, the one just scanned.
        const QRect newest = list->visualRect(list->model()->index(4, 0));
        QVERIFY2(list->viewport()->rect().contains(newest.adjusted(0, 0, 0, -8)),  // its card, without the gap under it
                 qPrintable(QStringLiteral("line at %1..%2 in a view %3 high").arg(newest.top()).arg(newest.bottom()).arg(list->viewport()->height())));
        for (const char* name : {"totalRow", "checkout"})
            QVERIFY2(wholeInView(page->findChild<QWidget*>(QLatin1String(name))), name);

        // A credit sale: the amount received and the discount, each typed where it shows whole.
        auto* type = page->findChild<QComboBox*>(QStringLiteral("paymentType"));
        // Setting the index in code does not emit activated(), which Qt sends only for a choice by
        // the user. It is therefore sent by hand, so the page reacts as it would to the cashier.
        type->setCurrentIndex(1);
        emit type->activated(1);
        QVERIFY(!page->customers().isEmpty());
        page->cart().setCustomer(page->customers().first());
        QTest::qWait(100);
        for (const auto& [name, text] : {std::pair{"amountPaid", "2000"}, std::pair{"discount", "300"}}) {
            auto* field = page->findChild<QLineEdit*>(QLatin1String(name));
            QVERIFY(field && field->isVisible());
            // The cashier scrolls down until the field shows whole.
            QScrollBar* bar = scroll->verticalScrollBar();
            // Steps of 20 pixels, at most 200 of them, ending when the field is whole or the end
            // is reached. Short turns of the event loop let the layout follow each step.
            for (int i = 0; i < 200 && !inScrollView(field) && bar->value() < bar->maximum(); ++i) {
                bar->setValue(bar->value() + 20);
                QTest::qWait(10);
            }
            QVERIFY2(inScrollView(field), name);
            QTest::mouseClick(field, Qt::LeftButton);
            QTest::keyClicks(field, QLatin1String(text));
            QTest::qWait(100);
            // Checked again after typing, because the new amount may change the totals and move
            // the field. The text gives its position and the limits of the view.
            QVERIFY2(inScrollView(field), qPrintable(QStringLiteral("%1 at %2 %3 high, view %4..%5").arg(QLatin1String(name))
                                                          .arg(onWindow(field, field->rect()).top()).arg(field->height())
                                                          .arg(onWindow(scroll->viewport(), scroll->viewport()->rect()).top())
                                                          .arg(onWindow(scroll->viewport(), scroll->viewport()->rect()).bottom())));
        }
        QCOMPARE(page->cart().discountAmount(), qint64(300));
        QCOMPARE(page->cart().amountPaidNow(), qint64(2000));
        saveScreenshot(home.get(), QStringLiteral("stock_out_800x600_credit_%1").arg(language));
        // A hidden label would pass fits() but not wholeInView(), so all five rows must really be
        // shown once amount and discount are entered.
        for (const char* name : {"totalRow", "subtotalRow", "discountRow", "paidRow", "balanceRow"}) {
            auto* label = page->findChild<QLabel*>(QLatin1String(name));
            QVERIFY2(label && wholeInView(label) && fits(label), name);
        }
        QVERIFY(wholeInView(page->findChild<QWidget*>(QStringLiteral("checkout"))));
        QVERIFY(wholeInView(list));
        page->cart().resetSale();
        PageDriving::setLanguage(QStringLiteral("en"));
    }

    // At 800x600, in either language and theme, no figure is cut and nothing stands over a card:
    // the dashboard's stock value of tens of millions shows whole; the stock list's add button
    // stands clear of every card, of the first card's brand pill and of an unfolded card's
    // Delete, and the first card shows whole under the filters.
    void nothingCutOrCoveredAt800x600_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("dark");
        QTest::newRow("en light") << QStringLiteral("en") << false;
        QTest::newRow("my light") << QStringLiteral("my") << false;
        QTest::newRow("en dark") << QStringLiteral("en") << true;
        QTest::newRow("my dark") << QStringLiteral("my") << true;
    }
    // Works with three rectangles in the Stock page's coordinates, cards, add button and bottom
    // bar, and demands that they stay apart, first with the list folded and then with the first
    // card unfolded.
    void nothingCutOrCoveredAt800x600()
    {
        constexpr int kFirstCardLines = 56;  // a card's name, stock, brand pill and price pill
        QFETCH(QString, language);
        QFETCH(bool, dark);
        const QString tag = language + (dark ? QStringLiteral("_dark") : QStringLiteral("_light"));
        const QString crate = QUuid::createUuid().toString(QUuid::WithoutBraces);
        // 50 pieces bought at 492977 make a stock value of 24648850, an eight-digit figure that
        // needs the room.
        m_standIn.backend().insertRows(m_shop, QStringLiteral("items"),
                                       QJsonArray{QJsonObject{{"id", crate}, {"name_mm", "Crate"}, {"brand", "Yangon Plastics"},
                                                              {"sale_price", 500000}, {"purchase_price", 492977},
                                                              {"category", "Home"}}});
        m_standIn.backend().insertRows(m_shop, QStringLiteral("stock_movements"),
                                       QJsonArray{QJsonObject{{"item_id", crate}, {"direction", "IN"}, {"qty", 50}, {"reason", "PURCHASE"}}});
        signInAs(QStringLiteral("owner@example.com"));
        PageDriving::setLanguage(language);
        useTheme(dark ? AppThemeSettings::darkDefault() : AppThemeSettings::lightDefault());
        // Language and theme are both restored even when a check fails halfway, which matters for
        // the theme in particular, as init() does not reset it.
        const auto restore = qScopeGuard([] {
            PageDriving::setLanguage(QStringLiteral("en"));
            useTheme(AppThemeSettings::lightDefault());
        });
        auto home = shell(QSize(800, 600));
        home->selectTab(int(home->tabs().indexOf(HomeTab::dashboard)));
        DashboardView* view = home->dashboardView();
        QVERIFY(view);
        // "At least" and not "equal", because items stocked by earlier cases and by earlier rows
        // of this one add to the value.
        QTRY_VERIFY_WITH_TIMEOUT(view->mode() == u"figures" && !view->metricValues().isEmpty() &&
                                     view->metricValues().first()->value() >= 24648850.0,
                                 20000);
        // The figure counts up to its value. Measured during the run, a shorter text could fit
        // where the final one does not.
        QTRY_VERIFY(!view->metricValues().first()->isRunning());
        QTest::qWait(100);
        saveScreenshot(home.get(), QStringLiteral("dashboard_800x600_%1").arg(tag));
        for (CountUpText* value : view->metricValues()) {
            // Figures hidden at this size have no meaningful width and are passed over.
            if (!value->isVisibleTo(view))
                continue;
            const int need = QFontMetrics(value->font()).horizontalAdvance(value->text());
            QVERIFY2(need <= value->contentsRect().width(),
                     qPrintable(QStringLiteral("%1: need %2, have %3").arg(value->text()).arg(need).arg(value->contentsRect().width())));
        }

        home->selectTab(int(home->tabs().indexOf(HomeTab::stock)));
        auto* stock = qobject_cast<StockPage*>(home->tabPage(HomeTab::stock));
        QVERIFY(stock);
        auto* list = stock->findChild<QAbstractItemView*>(QStringLiteral("stockList"));
        auto* add = stock->findChild<QWidget*>(QStringLiteral("addItem"));
        QVERIFY(list && add);
        QTRY_VERIFY_WITH_TIMEOUT(list->isVisible() && list->model() && list->model()->rowCount() > 0 && add->isVisible(), 20000);
        QTest::qWait(HomePage::kTabAnimationMs + 100);
        saveScreenshot(home.get(), QStringLiteral("stock_800x600_%1").arg(tag));
        const QRect button(add->mapTo(stock, QPoint(0, 0)), add->size());
        // The part of the cards' view that shows on the page (its scroller shows a part of it).
        const auto shownOnPage = [stock](QWidget* w) {
            const QRect seen = w->visibleRegion().boundingRect();
            return QRect(w->mapTo(stock, seen.topLeft()), seen.size());
        };
        // The visible region alone could leave out the strip under the button and so hide the very
        // overlap looked for. It is joined with the part of the view that lies inside the scroller
        // by position alone.
        const QRect cards = shownOnPage(list->viewport()).united(QRect(list->viewport()->mapTo(stock, QPoint(0, 0)), list->viewport()->size())
                                                                     .intersected(QRect(stock->scroller()->mapTo(stock, QPoint(0, 0)),
                                                                                        stock->scroller()->size())));
        QVERIFY2(!cards.intersects(button), qPrintable(QStringLiteral("cards %1,%2 %3x%4 under the button at %5,%6")
                                                           .arg(cards.x()).arg(cards.y()).arg(cards.width()).arg(cards.height())
                                                           .arg(button.x()).arg(button.y())));
        // The first card's name, stock, brand and price show under the filters, clear of the nav.
        const QRect first = list->visualRect(list->model()->index(0, 0));
        // Only the top 56 pixels of the card are required; its lower part may run under the edge
        // of the view.
        const QRect firstLines(list->viewport()->mapTo(stock, first.topLeft()), QSize(first.width(), kFirstCardLines));
        const QRect scroller(stock->scroller()->mapTo(stock, QPoint(0, 0)), stock->scroller()->size());
        // The bar is not inside the Stock page, so its position goes through screen coordinates to
        // reach the page's own.
        const QRect nav = home->navBar() && home->navBar()->isVisible()
                              ? QRect(stock->mapFromGlobal(home->navBar()->mapToGlobal(QPoint(0, 0))), home->navBar()->size())
                              : QRect();
        QVERIFY2(scroller.contains(firstLines) && !firstLines.intersects(nav) && !firstLines.intersects(button),
                 qPrintable(QStringLiteral("first card %1..%2, cards shown to %3, nav from %4").arg(firstLines.top())
                                .arg(firstLines.bottom()).arg(scroller.bottom()).arg(nav.top())));

        // Unfolds the first item of the filtered list, so its panel is the one reached with the
        // least scrolling.
        stock->setExpanded(stock->filteredItems().first().value(QStringLiteral("id")).toString());
        QTRY_VERIFY(stock->unfoldedPanel());
        QTest::qWait(300);
        saveScreenshot(home.get(), QStringLiteral("stock_800x600_unfolded_%1").arg(tag));
        auto* del = stock->unfoldedPanel()->findChild<QWidget*>(QStringLiteral("delete"));
        QVERIFY(del);
        QScrollBar* bar = stock->scroller()->scrollBar();
        // Scrolls until the whole height of the button shows, at most 100 steps of 20 pixels. Only
        // then does comparing it with the add button mean anything.
        for (int i = 0; i < 100 && shownOnPage(del).height() < del->height() && bar->value() < bar->maximum(); ++i) {
            bar->setValue(bar->value() + 20);  // scrolled to it
            QTest::qWait(10);
        }
        QTest::qWait(100);
        const QRect delOnPage = shownOnPage(del);
        QVERIFY(delOnPage.height() == del->height());
        QVERIFY2(!delOnPage.intersects(button), qPrintable(QStringLiteral("Delete at %1,%2 under the button at %3,%4")
                                                               .arg(delOnPage.x()).arg(delOnPage.y()).arg(button.x()).arg(button.y())));
    }

    void darkThemeScreenshots()
    {
        // Set before the shell is built, so the pictures show a shell that started dark.
        useTheme(AppThemeSettings::darkDefault());
        signInAs(QStringLiteral("owner@example.com"));
        auto home = shell();
        saveScreenshot(home.get(), QStringLiteral("home_rail_admin_dark_en"));
        home->selectTab(int(home->tabs().indexOf(HomeTab::more)));
        QTest::qWait(HomePage::kTabAnimationMs + 60);
        saveScreenshot(home.get(), QStringLiteral("home_more_admin_dark_en"));
        home->resize(420, 860);
        QTest::qWait(50);
        saveScreenshot(home.get(), QStringLiteral("home_more_admin_dark_phone_en"));
        // init() resets the language but not the theme, so the case sets the light one again
        // itself.
        useTheme(AppThemeSettings::lightDefault());
    }

    void termsNoticeInMyanmar()
    {
        // Forgets which revision was seen, which makes the notice due whatever an earlier case has
        // confirmed.
        Preferences::store().remove(QStringLiteral("terms_revision_seen"));
        setLanguage(QStringLiteral("my"));
        signInAs(QStringLiteral("owner@example.com"));
        // The second argument leaves the app's own check for the notice in place, which other
        // cases switch off.
        auto home = shell(QSize(420, 860), true);
        QWidget* notice = nullptr;
        QTRY_VERIFY((notice = home->window()->findChild<QWidget*>(QStringLiteral("termsNotice"))));
        QTest::qWait(300);
        saveScreenshot(home.get(), QStringLiteral("terms_notice_phone_my"));
        QTest::mouseClick(notice->findChild<QPushButton*>(QStringLiteral("gotItButton")), Qt::LeftButton);
        // The button stores the revision asynchronously, so the service is asked again until it no
        // longer reports the notice as due.
        QTRY_VERIFY(!runTask(TermsNoticeService::isNoticeDue()));
    }

    // Only "Got it" marks the revision as seen. Reading the terms takes the notice away for a
    // while, and a second shell then shows that the mark outlives the first.
    void termsNoticeShowsOncePerRevision()
    {
        Preferences::store().remove(QStringLiteral("terms_revision_seen"));
        signInAs(QStringLiteral("owner@example.com"));
        {
            auto home = shell(QSize(1366, 768), true);
            QWidget* notice = nullptr;
            QTRY_VERIFY((notice = home->window()->findChild<QWidget*>(QStringLiteral("termsNotice"))));
            QTest::qWait(300);
            saveScreenshot(home.get(), QStringLiteral("terms_notice_en"));
            // The open notice counts as something above the shell, although no page has been
            // pushed.
            QVERIFY(!home->isTopPage());
            // "Read the terms": the terms page opens above; the notice is back when it closes.
            QTest::mouseClick(notice->findChild<QPushButton*>(QStringLiteral("readTermsButton")), Qt::LeftButton);
            QTRY_VERIFY(qobject_cast<TermsPage*>(home->pages()->topPage()));
            QTRY_VERIFY(!home->window()->findChild<QWidget*>(QStringLiteral("termsNotice")));
            // The notice has gone, yet it is still due: opening the terms page is not a
            // confirmation.
            QVERIFY(runTask(TermsNoticeService::isNoticeDue()));
            QTest::mouseClick(qobject_cast<TermsPage*>(home->pages()->topPage())->backButton(), Qt::LeftButton);
            QTRY_COMPARE(home->pages()->depth(), 1);
            // The pointer is fetched anew, because the earlier notice was removed and the old
            // value must not be used.
            QTRY_VERIFY((notice = home->window()->findChild<QWidget*>(QStringLiteral("termsNotice"))));
            QTest::mouseClick(notice->findChild<QPushButton*>(QStringLiteral("gotItButton")), Qt::LeftButton);
            QTRY_VERIFY(!runTask(TermsNoticeService::isNoticeDue()));
            QTRY_VERIFY(home->isTopPage());
        }
        // The first shell was destroyed at the end of the block above, so this one starts as the
        // app would after a restart.
        auto again = shell(QSize(1366, 768), true);
        // An absence cannot be waited for. The pause gives a wrongly shown notice time to appear
        // before it is looked for.
        QTest::qWait(300);
        QVERIFY(!again->window()->findChild<QWidget*>(QStringLiteral("termsNotice")));
    }

    // An import runs beside the counter: its progress stands on the Stock tab, over nothing, so
    // F2 reaches the sale screen while it runs. A code of an item the import is adding waits
    // there, and the screen says so; an item on the shelf is scanned and checked out meanwhile;
    // the import ends whole, and the waiting code goes into the cart once its item can be read.
    void theTillSellsWhileAnImportRuns()
    {
        constexpr int kLines = 300;
        const auto [soap, code] = stockedItem("76", QStringLiteral("Soap"), 700, QStringLiteral("Home"), 50);
        // Six random digits mark this run's items, so they can be told from "Crate" items that
        // other cases have left.
        const QString tag = QString::number(QRandomGenerator::global()->bounded(100000, 999999));
        const auto importedCode = [&tag](int line) { return QStringLiteral("66%1%2").arg(tag).arg(line, 3, 10, QLatin1Char('0')); };
        QByteArray file("name,category,sale_price,barcode,opening_qty\n");
        for (int i = 0; i < kLines; ++i)
            file += QStringLiteral("Crate %1 %2,Crates %1,900,%3,5\n").arg(tag).arg(i).arg(importedCode(i)).toUtf8();
        ItemImportFlow::setFilePicker([file](QWidget*) -> std::optional<QByteArray> { return file; });
        const auto restorePicker = qScopeGuard([] { ItemImportFlow::setFilePicker({}); });
        signInAs(QStringLiteral("owner@example.com"));
        // The till reads the device's copy of the shop, as it does from its first sync on. (The
        // sync engine follows the shop from here on: this case comes last.)
        Db::setLocalRunner(localQueryRunner());
        // The reader is shared by the process, so it is taken out again on any way out of the
        // case.
        const auto remoteAgain = qScopeGuard([] { Db::setLocalRunner({}); });
        SyncEngine::onShopChanged(m_shop);
        // Brings the shop's rows, including the soap inserted above, into the local copy before
        // any page reads from it.
        runTask(SyncEngine::syncNow());
        QVERIFY(ItemCatalogue::inUse());
        auto home = shell();
        home->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(home.get()));
        // The sale screen has been visited: its items are read.
        home->selectTab(int(home->tabs().indexOf(HomeTab::stockOut)));
        auto* out = qobject_cast<StockOutPage*>(home->tabPage(HomeTab::stockOut));
        QVERIFY(out);
        QTRY_VERIFY_WITH_TIMEOUT(!out->isLoading() && out->catalogue().indexOfId(soap) >= 0, 20000);
        out->cart().resetSale();
        home->selectTab(int(home->tabs().indexOf(HomeTab::stock)));
        auto* stock = qobject_cast<StockPage*>(home->tabPage(HomeTab::stock));
        QVERIFY(stock);
        QTRY_VERIFY_WITH_TIMEOUT(stock->itemsLoadSucceeded(), 20000);

        // The new category is slow to be made: the sale begins before the first item is written.
        DevBackend::Fault slow;
        // Two and a half seconds, time for the case to change tabs, scan twice and start the
        // checkout while the import is still at its beginning.
        slow.delayMs = 2500;
        m_standIn.backend().injectFault(QStringLiteral("/rest/v1/rpc/upsert_category_v1"), slow);
        QAction* entry = nullptr;
        // Found by object name and not by its text, so a changed wording or language does not
        // matter.
        for (QAction* a : stock->importButton()->menu()->actions())
            if (a->objectName() == u"importCsv")
                entry = a;
        QVERIFY(entry);
        entry->trigger();
        QPushButton* add = nullptr;
        // The order of the conditions matters: without an overlay the rest is not evaluated, and
        // only when it has fully faded in is its button looked up and stored in "add".
        QTRY_VERIFY_WITH_TIMEOUT(openOverlay(home.get()) && openOverlay(home.get())->progress() >= 1.0 &&
                                     (add = openOverlay(home.get())->findChild<QPushButton*>(QStringLiteral("previewAdd"))),
                                 20000);
        QTest::mouseClick(add, Qt::LeftButton);
        auto* strip = stock->findChild<QWidget*>(QStringLiteral("importProgress"));
        QVERIFY(strip);
        QTRY_VERIFY(strip->isVisible());
        QTRY_VERIFY(!openOverlay(home.get()));
        QTRY_VERIFY(home->findChildren<ModalOverlay*>().isEmpty());  // the preview has faded out
        saveScreenshot(home.get(), QStringLiteral("home_stock_import_runs_en"));

        QTest::keyClick(home->shell(), Qt::Key_F2);
        QCOMPARE(home->currentTab(), HomeTab::stockOut);
        QTRY_VERIFY2(QApplication::focusWidget() == out->searchBox(),
                     qPrintable(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QStringLiteral("none")));
        // A code from the running import. No item with it can be read yet, so it has to be kept
        // and not reported as unknown.
        TimedKeys::scan(importedCode(7));
        QCOMPARE(barText(home.get()), QStringLiteral("Scan kept: an import is adding items; it goes in once they are read."));
        QCOMPARE(out->cart().lineCount(), 0);
        // The waiting code must not block the till: an item on the shelf goes into the cart at
        // once, ahead of it.
        TimedKeys::scan(code);
        QCOMPARE(out->cart().lineCount(), 1);
        QCOMPARE(out->cart().lines().at(0).itemId(), soap);
        // Asked relative to the Stock page, because isVisible() would be false now that another
        // tab is shown.
        QVERIFY(strip->isVisibleTo(stock));  // the import still runs
        QSignalSpy finished(out, &StockOutPage::checkoutFinished);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F9);
        QTRY_VERIFY_WITH_TIMEOUT(finished.count() == 1, 20000);
        QPushButton* done = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((done = home->findChild<QPushButton*>(QStringLiteral("doneButton"))) != nullptr, 10000);
        QTest::mouseClick(done, Qt::LeftButton);
        // The sale is recorded at the server.
        const auto soldSoap = [this, soap = soap] {
            for (const QJsonValue v : m_standIn.backend().rows(QStringLiteral("stock_movements"), m_shop)) {
                const QJsonObject m = v.toObject();
                if (m.value(QStringLiteral("item_id")).toString() == soap && m.value(QStringLiteral("direction")).toString() == u"OUT")
                    return true;
            }
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(soldSoap(), 10000);

        // The import ends whole; the code that waited is added to the next sale.
        QTRY_VERIFY_WITH_TIMEOUT(!strip->isVisibleTo(stock), 60000);
        // A set of names, so it counts different items. Reaching 300 means that no line of the
        // file is missing from the device's copy.
        QSet<QString> imported;
        for (const Row& row : localRowsOf(QStringLiteral("items")))
            if (row.value(QStringLiteral("name_mm")).toString().startsWith(QStringLiteral("Crate %1 ").arg(tag)))
                imported.insert(row.value(QStringLiteral("name_mm")).toString());
        QCOMPARE(imported.size(), kLines);
        // Not scanned again: the line must come from the code kept earlier. Its barcode is
        // compared, since the id was given by the import and is not known here.
        QTRY_VERIFY_WITH_TIMEOUT(out->cart().lineCount() == 1 &&
                                     out->cart().lines().at(0).item.value(QStringLiteral("barcode")).toString() == importedCode(7),
                                 20000);
        out->cart().resetSale();
    }
};

// The classes with Q_OBJECT are declared in this .cpp, so the generated meta-object code has to be
// included at its end, after their definitions.
TOLVANE_TEST_MAIN(TstHomeShell)
#include "tst_home_shell.moc"
