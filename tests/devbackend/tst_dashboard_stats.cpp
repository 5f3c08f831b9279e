// The dashboard against the stand-in backend (row cap 500, ties in random order): the figures of
// sales, returns and expenses over four fiscal periods from the 15th, worked out by hand, from
// the local copy and from the server; long lists past the cap (customers, suppliers, expenses)
// and the sale lookup in chunks; a failed returns read; overlapping loads and folded reloads;
// what a staff member sees; what the sync pill says while writes wait or the device is offline; and
// the screen, photographed.

#include "support/test_support.h"

#include "app/app_pages.h"
#include "app/page_registry.h"
#include "core/services/role_service.h"
#include "core/services/shop_profile_service.h"
#include "core/theme/app_font_size.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_theme_settings.h"
#include "data/connectivity_service.h"
#include "data/db.h"
#include "data/local_query.h"
#include "data/outbox.h"
#include "data/paged_reader.h"
#include "data/sync_engine.h"
#include "features/home/dashboard_load.h"
#include "features/home/dashboard_tap_card.h"
#include "features/home/dashboard_view.h"
#include "features/home/home_page.h"
#include "ground/iso_time.h"
#include "ground/whole_list_passes.h"
#include "shop/dashboard/dashboard_stats_service.h"
#include "shop/reports/figure_basis.h"
#include "support/heading_icons.h"
#include "support/offline_writes_bed.h"
#include "support/page_driving.h"
#include "support/page_shots.h"
#include "widgets/count_up_text.h"
#include "widgets/page_stack.h"

#include <QCoroTimer>
#include <QJsonArray>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QUuid>

#include <chrono>
#include <memory>

namespace {

// Seeds shops in the backend with dates hung on one fixed moment, then checks the figures at three
// levels: the stats service alone through pass(), the loader that runs a local and a server pass
// and decides which result stands, and the whole home page built by shell(). Most of the state is
// global (clock, page size, connectivity, sync status, language, theme, month start), so tests set
// what they need and cleanup() restores a part of it. Usually a test seeds the shop, syncs the
// tables if the local copy must answer, goes online, and only then builds the page, which loads at
// once.
constexpr int kCap = 500;
// Today for every figure: the service's clock is set to it in initTestCase(), and at() counts its
// days from it. With the real clock the hand-worked periods would drift from one day to the next.
const QDateTime kNow(QDate(2026, 7, 22), QTime(10, 30));
// The tables the dashboard tests pull to the device. A local pass can only count rows of tables
// that were synced, so a table newly read by the dashboard belongs here too.
const QStringList kTables{"items", "stock_movements", "sales_returns", "customers", "suppliers", "expenses"};

// at(-9) is 07/13 at 09:00. The default hour lies before kNow's 10:30, so a row of day 0 has
// already happened; a later hour on day 0 would put it in the future.
QString at(int dayOffset, int hour = 9, int minute = 0)
{
    return IsoTime::format(QDateTime(kNow.date().addDays(dayOffset), QTime(hour, minute)));
}

QString uuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

// A movement without a customer carries JSON null, the default QJsonValue. The unit price is
// worked out from the total, 2000 for 4 pieces giving 500, and a quantity of zero gives 0 instead
// of a division by zero.
Row movement(const QString& id, const QString& item, const char* direction, const char* reason, double qty, double total,
             double profit, const QString& when, const QJsonValue& customer = QJsonValue())
{
    return Row{{"id", id},           {"item_id", item},   {"direction", direction}, {"reason", reason},
               {"qty", qty},         {"line_total", total}, {"profit_amount", profit}, {"moved_at", when},
               {"customer_id", customer}, {"unit_price", qty > 0 ? total / qty : 0}};
}

// The return carries its refund but no profit. It names the sale by sale_movement_id, and the
// profit to take back is found from that sale: 2 of 4 Tea returned take half of its 400, which is
// 200.
Row saleReturn(const QString& sale, const QString& item, double qty, double refund, const QString& when,
               const QJsonValue& customer = QJsonValue())
{
    return Row{{"sale_movement_id", sale}, {"item_id", item}, {"qty", qty}, {"refund_amount", refund},
               {"returned_at", when},      {"customer_id", customer}};
}

// Only the permissions named in the list are set. An "admin" is made with an empty list and still
// sees every card, while a "staff" member sees what the list grants.
StaffAccess accessOf(const QString& role, const QStringList& on)
{
    StaffAccess a;
    a.role = role;
    a.isActive = true;
    for (const QString& m : on)
        a.permissions.insert(m, true);
    return a;
}

// A pass that waits before it runs the real one (a slow local copy).
DashboardLoad::Pass slowPass(int ms)
{
    // ms is read before the sleep, and progress is a parameter, which the coroutine keeps in its
    // own frame. So nothing is read from the lambda object after the suspension.
    return [ms](bool preferLocal, std::function<void(int, int)> progress) -> QCoro::Task<DashboardStats> {
        co_await QCoro::sleepFor(std::chrono::milliseconds(ms));
        // The service is a named local so that it stays alive in the coroutine's frame until the
        // awaited stats are finished.
        const DashboardStatsService service(preferLocal);
        QCoro::Task<DashboardStats> stats = service.loadStats(std::move(progress));
        co_return co_await std::move(stats);
    };
}

}  // namespace

// The bed is shared by all tests of the class, so one test's rows are kept from the next by
// opening a new shop, through freshShop() or seedFourPeriods(), and not by emptying the backend.
class TstDashboardStats : public QObject {
    Q_OBJECT
    OfflineWritesBed bed{OfflineWritesBed::cappedWithRandomTies(kCap)};
    // Ids of the seeded items, filled by seedFourPeriods() and different for each shop. A test
    // that adds a movement of its own, such as the late Tea sale, must read them after seeding.
    QString m_tea, m_coffee, m_sugar, m_salt;
    // The two sales that have returns: Tea of today and Coffee of 07/13. Their ids are kept
    // because the returns must point at them.
    QString m_s1, m_s4;
    // Taken in shell() before the page is shown and before any event is handled, so it tells what
    // the member sees first, ahead of any answer to a load.
    QString m_modeAtStart;
    int m_idBase = 0;  // numeric keys are unique over every shop of the stand-in

    int key(int n) const { return m_idBase + n; }
    void freshShop()
    {
        // Use this one and not the bed's own wherever key() gives the ids. Each shop gets a block
        // of 100,000: key(1) is 100001 in the first shop and 200001 in the second, so the 1,200
        // customers of the long list stay well inside their block.
        bed.freshShop();
        m_idBase += 100000;
    }  // the dashboard's view as the shell was made, before any event

    void setMonthStartDay(int day)
    {
        // The profile is copied, changed in one field and set again, so its other fields keep
        // their values.
        ShopProfile profile = ShopProfileService::notifier().value();
        profile.monthStartDay = day;
        ShopProfileService::notifier().set(profile);
    }

    // The shop of the hand-worked figures (see expectHandFigures).
    void seedFourPeriods()
    {
        freshShop();
        m_tea = bed.itemId(1);
        m_coffee = bed.itemId(2);
        m_sugar = bed.itemId(3);
        m_salt = bed.itemId(4);
        bed.backend().insertRows(bed.shopId(), "customers",
                                 QJsonArray{QJsonObject{{"id", key(1)}, {"name", "Daw Hla"}}, QJsonObject{{"id", key(2)}, {"name", "U Ba"}}});
        // One supplier has no is_deleted at all, one has it false and one true. The first two must
        // both count, 700 + 300 = 1000, so a missing flag has to be read as not deleted.
        bed.backend().insertRows(bed.shopId(), "suppliers",
                                 QJsonArray{QJsonObject{{"id", key(1)}, {"name", "A"}, {"debt", 700}},
                                            QJsonObject{{"id", key(2)}, {"name", "B"}, {"debt", 300}, {"is_deleted", false}},
                                            QJsonObject{{"id", key(3)}, {"name", "C"}, {"debt", 900}, {"is_deleted", true}}});
        // Salt has no alert_qty, so it is never low in stock whatever its balance; Sugar is the
        // only item seeded to fall under its limit.
        bed.backend().insertRows(bed.shopId(), "items",
                                 QJsonArray{QJsonObject{{"id", m_tea}, {"name_mm", "Tea"}, {"purchase_price", 100}, {"alert_qty", 5}},
                                            QJsonObject{{"id", m_coffee}, {"name_mm", "Coffee"}, {"purchase_price", 200}, {"alert_qty", 2}},
                                            QJsonObject{{"id", m_sugar}, {"name_mm", "Sugar"}, {"purchase_price", 50}, {"alert_qty", 10}},
                                            QJsonObject{{"id", m_salt}, {"name_mm", "Salt"}, {"purchase_price", 10}}});
        m_s1 = uuid();
        m_s4 = uuid();
        // Large odd amounts, 9999 and 8888, make it plain in any total if one of these two rows
        // slips into the sales. One is known by its is_reversed flag, the other only by the start
        // of its note. Both are still OUT movements and lower the balance of Salt: 30 - 5 - 1 =
        // 24.
        Row reversed = movement(uuid(), m_salt, "OUT", "SALE", 5, 9999, 999, at(0));
        reversed.insert("is_reversed", true);
        Row reversal = movement(uuid(), m_salt, "OUT", "SALE", 1, 8888, 888, at(0));
        reversal.insert("note", "Reverse of an old sale");
        // The purchases lie a hundred days back, on 04/13, before the first of the four periods,
        // which starts on 04/15. They carry no profit and serve only to give each item a balance.
        const Rows moves{movement(uuid(), m_tea, "IN", "PURCHASE", 50, 0, 0, at(-100)),
                         movement(uuid(), m_coffee, "IN", "PURCHASE", 20, 0, 0, at(-100)),
                         movement(uuid(), m_sugar, "IN", "PURCHASE", 8, 0, 0, at(-100)),
                         movement(uuid(), m_salt, "IN", "PURCHASE", 30, 0, 0, at(-100)),
                         movement(m_s1, m_tea, "OUT", "SALE", 4, 2000, 400, at(0, 9), key(1)),
                         movement(uuid(), m_coffee, "OUT", "SALE", 2, 3000, 1000, at(0, 10)),
                         movement(uuid(), m_tea, "OUT", "SALE", 1, 500, 100, at(-3), key(2)),
                         movement(m_s4, m_coffee, "OUT", "SALE", 1, 1500, 500, at(-9)),
                         movement(uuid(), m_sugar, "OUT", "SALE", 3, 600, 150, at(-40)),
                         movement(uuid(), m_tea, "OUT", "SALE", 2, 1000, 200, at(-70)),
                         movement(uuid(), m_sugar, "OUT", "SALE", 1, 400, 100, at(-30)),
                         reversed,
                         reversal};
        QJsonArray rows;
        for (const Row& m : moves)
            rows.append(m);
        bed.backend().insertRows(bed.shopId(), "stock_movements", rows);
        // No IN movement goes with a return here, so the returned pieces do not come back into the
        // stock balance: Tea stays at 50 - 4 - 1 - 2 = 43 although two pieces were handed back.
        bed.backend().insertRows(bed.shopId(), "sales_returns",
                                 QJsonArray{saleReturn(m_s1, m_tea, 2, 1000, at(0, 10, 15), key(1)),
                                            saleReturn(m_s4, m_coffee, 1, 1500, at(-2))});
        const QString today = kNow.date().toString(Qt::ISODate);
        // Of the four only 300 + 200 count today: the third is deleted and the last belongs to
        // yesterday. Either one slipping in would move the day's profit by 1000 or 5000.
        bed.backend().insertRows(bed.shopId(), "expenses",
                                 QJsonArray{QJsonObject{{"id", key(1)}, {"title", "Rent"}, {"amount", 300}, {"expense_date", today}},
                                            QJsonObject{{"id", key(2)}, {"title", "Tea"}, {"amount", 200}, {"expense_date", today},
                                                        {"is_deleted", false}},
                                            QJsonObject{{"id", key(3)}, {"title", "Gone"}, {"amount", 1000}, {"expense_date", today},
                                                        {"is_deleted", true}},
                                            QJsonObject{{"id", key(4)}, {"title", "Older"}, {"amount", 5000},
                                                        {"expense_date", kNow.date().addDays(-1).toString(Qt::ISODate)}}});
    }

    // Worked out by hand. Today (07/22): Tea 4 for 2000 (profit 400) and Coffee 2 for 3000
    // (profit 1000); the reversed Salt sale and the reversal count nowhere; 2 Tea come back for
    // 1000, taking 200 of profit; expenses 300 + 200. The week adds Tea on 07/19 (500, profit
    // 100) and the refund of 1500 on 07/20 of the Coffee sold on 07/13 (profit 500). The period
    // from 07/15; the one before holds the Coffee of 07/13 and Sugar of 06/22 (400, profit 100).
    void expectHandFigures(const DashboardStats& s)
    {
        // 2000 + 3000 - 1000 refunded. Refunds count on the day they are given, not on the day of
        // the sale, which is why the Coffee refund of 07/20 does not touch this figure.
        QCOMPARE(s.todaySales, 4000.0);
        QCOMPARE(s.todayNetProfit, 1400.0 - 200.0 - 500.0);
        // Balance times purchase price: 4300 + 3400 + 200 + 240 = 8140. Salt counts with 24 pieces
        // because the reversed pair, left out of the sales, is still part of the stock.
        QCOMPARE(s.stockValue, 43 * 100.0 + 17 * 200.0 + 4 * 50.0 + 24 * 10.0);
        QCOMPARE(s.lowStockCount, 1);  // Sugar: 4 at most 10
        // 07/16 to 07/22: 500 + 4000 - 1500 = 3000. The seven days before, 07/09 to 07/15, hold
        // only the Coffee sold on 07/13 for 1500, so the growth is 100 percent.
        QCOMPARE(s.rev7d, 3000.0);
        QCOMPARE(s.revPrev7d, 1500.0);
        QCOMPARE(s.weekGrowth, 100.0);
        QCOMPARE(s.revPeriod, 3000.0);
        QCOMPARE(s.revPrevPeriod, 1900.0);
        QVERIFY(qFuzzyCompare(s.monthGrowth, 1100.0 / 1900.0 * 100.0));
        // The refund of 1500 on 07/20 would make that day negative; its bar stays at 0. So the
        // bars add up to 4500 while rev7d, which takes the refund in full, is 3000.
        QCOMPARE(s.trend7d, (QList<TrendPoint>{{"07/16", 0}, {"07/17", 0}, {"07/18", 0}, {"07/19", 500}, {"07/20", 0},
                                               {"07/21", 0}, {"07/22", 4000}}));
        // Profit before expenses. The last period is 1400 - 200 today, plus 100 of 07/19, less the
        // 500 of the returned Coffee, so 800; the day's expenses of 500 are not taken off here.
        // The others are 200 from 05/13, 150 from 06/12, and 500 + 100 from 07/13 and 06/22.
        QCOMPARE(s.profitTrend, (QList<TrendPoint>{{"04/15", 200}, {"05/15", 150}, {"06/15", 600}, {"07/15", 800}}));
        // Quantities and amounts are after returns: Tea is 4 - 2 pieces and 2000 - 1000. With two
        // pieces each, Coffee leads by its larger amount.
        QCOMPARE(s.bestToday, (QList<BestSeller>{{"Coffee", 2, 3000}, {"Tea", 2, 1000}}));
        // Coffee sold 2 today and 1 came back on 07/20, leaving 1 piece and 3000 - 1500, although
        // the returned piece was sold before this week. The amounts are equal, so Tea leads with
        // its 3 pieces.
        QCOMPARE(s.bestWeek, (QList<BestSeller>{{"Tea", 3, 1500}, {"Coffee", 1, 1500}}));
        QCOMPARE(s.bestMonth, s.bestWeek);
        QCOMPARE(s.topCustomers, (QList<TopCustomer>{{QString::number(key(1)), "Daw Hla", 1000, 1},
                                                     {QString::number(key(2)), "U Ba", 500, 1}}));
        // Salt is in stock with no sale that counts, since its two OUT rows are the reversed sale
        // and the reversal. The other three items each have a real sale.
        QCOMPARE(s.deadStock, (QList<DeadStockItem>{{"Salt", 24}}));
        QCOMPARE(s.supplierDebt, 1000.0);
        QCOMPARE(s.currentPeriod.start, QDateTime(QDate(2026, 7, 15), QTime(0, 0)));
        // The end is exclusive, midnight of the first day of the next period. The screen shows the
        // day before it, 08/14.
        QCOMPARE(s.currentPeriod.end, QDateTime(QDate(2026, 8, 15), QTime(0, 0)));
    }

    // Runs one whole pass to its end and hands back the figures. When steps is given, each
    // progress report is added to it, so the caller's list must outlive the call; an error in the
    // pass comes out as an exception.
    DashboardStats pass(bool preferLocal, QList<int>* steps = nullptr)
    {
        const DashboardStatsService service(preferLocal);
        DashboardStatsService::Progress progress;
        if (steps)
            progress = [steps](int done, int total) {
                // This returns from the progress callback only. A report with another total is
                // therefore not added to the steps, and the test is marked as failed while the
                // pass runs on.
                QCOMPARE(total, 18);
                steps->append(done);
            };
        return runTask(service.loadStats(std::move(progress)));
    }

    std::unique_ptr<HomePage> shell(const StaffAccess& access, std::optional<DashboardStats> preloaded = std::nullopt,
                                    QSize size = QSize(1366, 768))
    {
        // The role is set globally and also given by both services below, so the page finds the
        // same access wherever it looks, and fetching it again does not change the tabs during a
        // test.
        RoleService::notifier().set(access);
        HomeServices services;
        services.pages = &AppPages::registry();
        services.currentAccess = [access] { return access; };
        services.fetchAccess = [access]() -> QCoro::Task<StaffAccess> { co_return access; };
        // Without the terms notice nothing is due to cover the page in the pictures or to take the
        // clicks.
        services.termsNoticeDue = []() -> QCoro::Task<bool> { co_return false; };
        auto home = std::make_unique<HomePage>(std::move(preloaded), services);
        m_modeAtStart = home->dashboardView() ? home->dashboardView()->mode() : QString();
        home->resize(size);
        home->show();
        // A window that is not exposed gives a warning and not a failure, so most checks can still
        // run; only the pictures lean on it being drawn.
        if (!QTest::qWaitForWindowExposed(home.get()))
            qWarning("shell not exposed");
        return home;
    }

    static bool settled(HomePage* home)
    {
        // loading ends as soon as whole local figures are on screen, while the server pass may
        // still run, so it does not tell that the load is over. Both flags must be down.
        const DashboardLoad::State& st = home->dashboard()->state();
        return !st.syncing && !st.loading;
    }

    void photograph(HomePage* home, const QString& name)
    {
        QTest::qWait(900);  // counts and bars have run
        saveScreenshot(home, name);
        // A second picture shows the part below the fold. The bar is put back to the top so that
        // the next picture of the same page starts there again.
        if (QScrollArea* scroll = home->dashboardView()->scrollArea()) {
            scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
            QTest::qWait(50);
            saveScreenshot(home, name + QStringLiteral("_end"));
            scroll->verticalScrollBar()->setValue(0);
        }
    }

private slots:
    void initTestCase()
    {
        QVERIFY(bed.start());
        // The reader's page is the same size as the backend's row cap, so a full page is as much
        // as one answer can hold and longer lists take several.
        PagedReader::setPageSize(kCap);
        Db::setLocalRunner(localQueryRunner());
        DashboardStatsService::setClock([] { return kNow; });
        useTheme(AppThemeSettings::lightDefault());
    }

    // An empty function takes the fixed clock away again.
    void cleanupTestCase() { DashboardStatsService::setClock({}); }

    // Runs after every test and every data row, also when a check failed halfway, so settings are
    // restored even if a test never reached its own last lines. Connectivity and the local query
    // runner are not among them; a test that changes these puts them back itself.
    void cleanup()
    {
        bed.backend().clearFaults();
        PageDriving::setLanguage(QStringLiteral("en"));
        useTheme(AppThemeSettings::lightDefault());
        setMonthStartDay(1);
        // An empty status means that no sync has ever completed. Every test starts from there, and
        // one that needs the local copy to count as whole must set a completed sync after building
        // its data.
        SyncEngine::status().set(SyncStatus{});
    }

    void fourPeriodsByHandBothPasses()
    {
        setMonthStartDay(15);
        seedFourPeriods();
        OfflineWritesBed::goOnline();
        QList<int> steps;
        // The server pass runs before any sync of this shop, so its figures cannot come from rows
        // the device already holds.
        expectHandFigures(pass(false, &steps));
        QCOMPARE(steps.first(), 0);
        QCOMPARE(steps.last(), 18);
        // 19 reports for 18 steps, as the first is 0. The loop below then leaves no room for a
        // step skipped, repeated or out of order.
        QCOMPARE(steps.size(), 19);
        for (int i = 1; i < steps.size(); ++i)
            QCOMPARE(steps[i], steps[i - 1] + 1);

        bed.sync(kTables);
        // Cleared after the sync, whose own requests would otherwise be counted against the local
        // pass.
        bed.backend().clearRequests();
        expectHandFigures(pass(true));
        QCOMPARE(bed.backend().requests().size(), 0);  // the local pass asks nothing of the server
    }

    // The server's pass, as before the device's copy is synced: the sales of the whole window
    // are looked through on a worker, and the figures stay those worked out by hand.
    void serverPassLooksThroughSalesOffTheUiThread()
    {
        setMonthStartDay(15);
        seedFourPeriods();
        OfflineWritesBed::goOnline();
        // A running counter and not a flag, so its value is taken first and compared after the
        // pass.
        const int passes = WholeListPasses::onUiThread();
        expectHandFigures(pass(false));
        QCOMPARE(WholeListPasses::onUiThread(), passes);
    }

    void longListsPastTheRowCap()
    {
        freshShop();
        OfflineWritesBed::goOnline();
        const QString item = bed.itemId(1);
        bed.backend().insertRows(bed.shopId(), "items", QJsonArray{QJsonObject{{"id", item}, {"name_mm", "Rice"}, {"purchase_price", 1}}});
        QJsonArray customers, suppliers, expenses, moves, returns;
        // 1,200 names take three answers of at most 500 rows. The buyers are numbers 951 to 1200,
        // so a reader that stopped after the first answer would know none of their names.
        for (int i = 1; i <= 1200; ++i)
            customers.append(QJsonObject{{"id", key(i)}, {"name", QStringLiteral("Customer %1").arg(i, 4, 10, QLatin1Char('0'))}});
        for (int i = 1; i <= 600; ++i)
            suppliers.append(QJsonObject{{"id", key(i)}, {"name", QStringLiteral("S%1").arg(i)}, {"debt", 10}});
        for (int i = 1; i <= 520; ++i)
            expenses.append(QJsonObject{{"id", key(i)}, {"title", "x"}, {"amount", 1}, {"expense_date", kNow.date().toString(Qt::ISODate)}});
        moves.append(movement(uuid(), item, "IN", "PURCHASE", 1000, 0, 0, at(-50)));
        // 250 sales of two pieces to the customers past the first thousand, each half returned.
        for (int i = 0; i < 250; ++i) {
            const QString id = uuid();
            const int customer = key(951 + i);
            moves.append(movement(id, item, "OUT", "SALE", 2, 1000 + i, 100, at(0, 8), customer));
            returns.append(saleReturn(id, item, 1, 10, at(0, 9), customer));
        }
        bed.backend().insertRows(bed.shopId(), "customers", customers);
        bed.backend().insertRows(bed.shopId(), "suppliers", suppliers);
        bed.backend().insertRows(bed.shopId(), "expenses", expenses);
        bed.backend().insertRows(bed.shopId(), "stock_movements", moves);
        bed.backend().insertRows(bed.shopId(), "sales_returns", returns);
        bed.backend().clearRequests();

        const DashboardStats s = pass(false);
        QCOMPARE(s.supplierDebt, 6000.0);
        // The sales run from 1000 to 1249: 250,000 + 31,125 = 281,125, less 250 refunds of 10,
        // gives 278,625.
        QCOMPARE(s.todaySales, 250 * 1000.0 + 249 * 250 / 2.0 - 250 * 10.0);
        // Each return takes half its sale's profit of 100, not its refund of 10.
        QCOMPARE(s.todayNetProfit, 250 * 100.0 - 250 * 50.0 - 520.0);
        QCOMPARE(s.topCustomers.size(), 5);
        // The last customer bought for 1249 and got 10 back, 1239 in all. Each one below has 1
        // less, so the fifth is number 1196 with 1235.
        QCOMPARE(s.topCustomers.first(), (TopCustomer{QString::number(key(1200)), "Customer 1200", 1000.0 + 249 - 10, 1}));
        QCOMPARE(s.topCustomers.last().name, QStringLiteral("Customer 1196"));
        int lookups = 0;
        // Counts only the requests that look up sales by id. The ordinary reads of the same table
        // are recorded too and must not be mixed in.
        for (const DevBackend::RecordedRequest& r : bed.backend().requests()) {
            if (r.path.startsWith(QLatin1String("/rest/v1/stock_movements")) && r.query.contains("id=in."))
                ++lookups;
        }
        QCOMPARE(lookups, 2);  // 250 ids: 200, then 50

        // One request of all 250 ids is longer than the gateway takes.
        QJsonArray all;
        for (const QJsonValue& r : returns)
            all.append(r.toObject().value("sale_movement_id"));
        QJsonArray more = all;
        for (int i = 0; i < 150; ++i)
            more.append(uuid());
        // The 250 sale ids and 150 random ones make 400 of 36 characters, nearly 14,800 with the
        // commas. The direct query puts them all in one request, which shows why the dashboard's
        // lookup has to go in chunks.
        DbQuery tooLong = Db::from("stock_movements").select("id,qty,profit_amount").inFilter("id", more);
        QVERIFY(failureOf([&] { runTask(tooLong.rows()); }));
    }

    void failedReturnsReadFailsTheServerPass()
    {
        setMonthStartDay(15);
        seedFourPeriods();
        // The copy is filled before the fault is set, because the sync reads the returns as well
        // and the screen below needs whole local figures.
        bed.sync(kTables);
        OfflineWritesBed::goOnline();
        DevBackend::Fault refused;
        // High enough to outlast every request of this test, the direct pass as well as the page's
        // load, until the faults are cleared.
        refused.count = 1000;
        refused.status = 500;
        refused.code = QStringLiteral("XX000");
        refused.message = QStringLiteral("returns are down");
        bed.backend().injectFault("/rest/v1/sales_returns", refused);
        // The pass must fail as a whole: sales without their returns would show 5000 for today
        // instead of 4000, and nothing on the screen would tell.
        QVERIFY(failureOf([&] { pass(false); }));

        // The screen: the local figures stay, the pill says "Offline", the bar names the error.
        auto home = shell(accessOf("admin", {}));
        QTRY_VERIFY(home->dashboard()->state().error);
        DashboardView* view = home->dashboardView();
        QCOMPARE(view->mode(), QStringLiteral("figures"));
        QCOMPARE(view->pillText(), QStringLiteral("Offline"));
        QVERIFY(PageDriving::barText(home.get()).startsWith(QStringLiteral("Dashboard sync error: ")));
        QVERIFY(PageDriving::barText(home.get()).contains(QStringLiteral("returns are down")));
        QCOMPARE(home->dashboard()->state().stats->todaySales, 4000.0);
        QCOMPARE(home->syncButton()->toolTip(), QStringLiteral("Offline - retry sync"));
        photograph(home.get(), QStringLiteral("dashboard_offline_en_light_desktop"));

        // Both passes failing before anything was shown: the failure view and its retry.
        home.reset();
        // The co_return after the throw is never reached, but it makes the lambda a coroutine.
        // Without it the exception would leave at the call itself and not through the task, as a
        // failing read does.
        Db::setLocalRunner([](const QuerySpec&) -> QCoro::Task<Rows> {
            throw std::runtime_error("the local copy cannot be read");
            co_return Rows{};
        });
        auto failing = shell(accessOf("admin", {}), std::nullopt, QSize(390, 800));
        QTRY_VERIFY(failing->dashboard()->state().error);
        QCOMPARE(failing->dashboardView()->mode(), QStringLiteral("failed"));
        QVERIFY(failing->dashboardView()->retryButton()->isVisible());
        QCOMPARE(failing->dashboardView()->retryButton()->text(), QStringLiteral("Retry"));
        saveScreenshot(failing.get(), QStringLiteral("dashboard_failed_en_light_phone"));
        PageDriving::setLanguage(QStringLiteral("my"));
        useTheme(AppThemeSettings::darkDefault());
        QTest::qWait(50);
        saveScreenshot(failing.get(), QStringLiteral("dashboard_failed_my_dark_phone"));

        // Both sources are mended before the click, so the retry has a working local copy and a
        // working server.
        Db::setLocalRunner(localQueryRunner());
        bed.backend().clearFaults();
        QTest::mouseClick(failing->dashboardView()->retryButton(), Qt::LeftButton);
        // The failed load was already settled, so waiting for that alone could end before the
        // retry has answered. The error must be gone as well.
        QTRY_VERIFY(settled(failing.get()) && !failing->dashboard()->state().error);
        QCOMPARE(failing->dashboardView()->mode(), QStringLiteral("figures"));
        expectHandFigures(*failing->dashboard()->state().stats);
    }

    // Before a sync of the local copy has ever completed, a read the server could not answer is
    // answered from the copy, which may hold a fraction of the shop: no figure of such a pass is
    // shown as whole; each card says the copy is not complete. Once the copy has been filled,
    // the same reads stand as figures.
    void halfLoadedCopyIsNotShownAsFigures()
    {
        setMonthStartDay(15);
        seedFourPeriods();
        // The rows are all there, but the status still says that no sync has completed, and it is
        // this that makes the copy count as not complete.
        bed.sync(kTables);
        OfflineWritesBed::goOnline();
        DevBackend::Fault dropped;
        dropped.count = 1000;
        // A dropped connection stands for a server that cannot be reached, so the read is answered
        // from the copy. An error status, as in the returns test, would fail the pass instead.
        dropped.dropConnection = true;
        bed.backend().injectFault("/rest/v1/suppliers", dropped);
        auto home = shell(accessOf("admin", {}));
        QTRY_VERIFY(settled(home.get()) && home->dashboard()->state().stats);
        DashboardView* view = home->dashboardView();
        QCOMPARE(view->metricLabels(), (QStringList{"Total Assets", "Today Sales", "Today Profit", "Low Stock", "Supplier Debt"}));
        // One table out of six is cut off, yet all five cards hold back their figures, since the
        // pass as a whole rests partly on the copy.
        for (CountUpText* value : view->metricValues())
            QVERIFY(value->isHidden());
        for (const QString& basis : view->metricBases())
            QCOMPARE(basis, QStringLiteral("Needs the server: this device's copy is not complete yet"));
        photograph(home.get(), QStringLiteral("dashboard_copy_not_complete_en_light_desktop"));
        PageDriving::setLanguage(QStringLiteral("my"));
        QCOMPARE(view->metricBases().last(), QStringLiteral("server လိုအပ်သည်: ဤစက်ထဲရှိ မိတ္တူ မပြည့်စုံသေးပါ"));
        photograph(home.get(), QStringLiteral("dashboard_copy_not_complete_my_light_desktop"));
        PageDriving::setLanguage(QStringLiteral("en"));

        // A completed sync: the copy answers for the whole shop.
        SyncEngine::status().set(SyncStatus{}.copyWith(SyncPhase::idle, QDateTime::currentDateTime()));
        // The fault is still set, so the supplier debt comes from the copy again: 700 + 300. Only
        // the completed sync has changed, and with it whether the figure may be shown.
        home->dashboard()->startLoad();
        QTRY_VERIFY(settled(home.get()) && !view->metricValues().last()->isHidden());
        QCOMPARE(home->dashboard()->state().stats->supplierDebt, 1000.0);
    }

    void newerLoadWinsAndReloadsFold()
    {
        setMonthStartDay(15);
        seedFourPeriods();
        bed.sync(kTables);
        OfflineWritesBed::goOnline();
        auto home = shell(accessOf("admin", {}));
        QTRY_VERIFY(settled(home.get()));

        // The server pass of the next load is held back; a sale arrives; the member leaves the
        // tab and comes back, which loads again and answers first.
        bed.backend().clearRequests();
        DevBackend::Fault held;
        held.delayMs = 1500;
        bed.backend().injectFault("/rest/v1/sales_returns", held);
        home->selectTab(2);
        home->selectTab(0);  // the entry's load is held back
        // The test goes on only once the backend has the held request. Otherwise the load meant to
        // be overtaken might not have begun when the next one starts.
        QTRY_VERIFY(bed.backend().requestCount("/rest/v1/sales_returns") >= 1);
        // Sold at 10:20, before the fixed 10:30, so it counts for today: 4000 + 700 = 4700. The
        // amount tells the newer load from the older.
        bed.backend().insertRows(bed.shopId(), "stock_movements",
                                 QJsonArray{movement(uuid(), m_tea, "OUT", "SALE", 1, 700, 70, at(0, 10, 20))});
        const int before = home->dashboard()->state().loadGeneration;
        home->selectTab(1);
        home->selectTab(0);
        QCOMPARE(home->dashboard()->state().loadGeneration, before + 1);
        // lastServerGeneration names the load whose server figures stand on the screen; it must be
        // the newer one although the older was asked first.
        QTRY_COMPARE(home->dashboard()->state().lastServerGeneration, before + 1);
        QCOMPARE(home->dashboard()->state().stats->todaySales, 4700.0);
        // Longer than the 1500 ms of the fault, so the late answer has come in before the figures
        // are compared again.
        QTest::qWait(1700);  // the held answer arrives, and changes nothing
        QTRY_VERIFY(settled(home.get()));
        QCOMPARE(home->dashboard()->state().lastServerGeneration, before + 1);
        QCOMPARE(home->dashboard()->state().stats->todaySales, 4700.0);

        // Three data changes during one reload, after a completed sync: one more reload, local only.
        SyncEngine::status().set(SyncStatus{}.copyWith(SyncPhase::idle, QDateTime::currentDateTime()));
        // (A second-long pass, so the three changes land while it runs on a slow build too.)
        home->dashboard()->setPass(slowPass(1000));
        // loadsStarted() has one entry for each load, true for one that reads the local copy only
        // and false for one with both passes. Its size is kept so that later checks see only what
        // this part started.
        const qsizetype started = home->dashboard()->loadsStarted().size();
        SyncEngine::dataChanged().set(SyncEngine::dataChanged().value() + 1);
        QTest::qWait(50);
        for (int i = 0; i < 3; ++i)
            SyncEngine::dataChanged().set(SyncEngine::dataChanged().value() + 1);
        // The three changes have started nothing yet; they are noted and wait for the running
        // reload to end.
        QCOMPARE(home->dashboard()->loadsStarted().size(), started + 1);
        QTRY_VERIFY(!home->dashboard()->state().reloadRunning);
        // Time for a further reload to show itself: three changes must fold into one, so two
        // entries in all are expected and not four.
        QTest::qWait(300);
        QCOMPARE(home->dashboard()->loadsStarted().mid(started), (QList<bool>{true, true}));

        // Before any completed sync a data change reloads with both passes.
        SyncEngine::status().set(SyncStatus{});
        SyncEngine::dataChanged().set(SyncEngine::dataChanged().value() + 1);
        QTRY_VERIFY(!home->dashboard()->state().reloadRunning);
        QCOMPARE(home->dashboard()->loadsStarted().mid(started), (QList<bool>{true, true, false}));

        // An access without the dashboard takes the tab away; the dashboard stays wired.
        home->applyAccess(accessOf("staff", {}));
        QVERIFY(!home->dashboardView());
        SyncEngine::dataChanged().set(SyncEngine::dataChanged().value() + 1);
        QTRY_VERIFY(!home->dashboard()->state().reloadRunning);
        // One more than the three above: a data change still reloads the figures although there is
        // no view to show them.
        QCOMPARE(home->dashboard()->loadsStarted().size(), started + 4);
    }

    // Behind another tab the dashboard does not reload as the data changes (a pull after every
    // online sale): coming back to it loads it once, as every entry does.
    void hiddenDashboardWaitsForItsTab()
    {
        seedFourPeriods();
        bed.sync(kTables);
        OfflineWritesBed::goOnline();
        auto home = shell(accessOf("admin", {}));
        QTRY_VERIFY(settled(home.get()));
        // Set while the dashboard is still in front, and the count is taken only after leaving it,
        // so nothing this starts is mistaken for a reload behind the other tab.
        SyncEngine::status().set(SyncStatus{}.copyWith(SyncPhase::idle, QDateTime::currentDateTime()));
        home->selectTab(int(home->tabs().indexOf(HomeTab::stockOut)));
        const qsizetype started = home->dashboard()->loadsStarted().size();
        for (int i = 0; i < 3; ++i)
            SyncEngine::dataChanged().set(SyncEngine::dataChanged().value() + 1);
        QCOMPARE(home->dashboard()->loadsStarted().size(), started);
        home->selectTab(int(home->tabs().indexOf(HomeTab::dashboard)));
        // One load for the entry, whatever the number of changes missed. It is counted right away,
        // before any event is handled.
        QCOMPARE(home->dashboard()->loadsStarted().size(), started + 1);
        QTRY_VERIFY(settled(home.get()));
    }

    // While the first sync still fills the local copy, its figures are part of the shop: they
    // are not shown while the server pass runs (no 1,055,028 before 24,696,000), and stand
    // only when the server cannot answer.
    void partialLocalFiguresAreHeldBack_data()
    {
        QTest::addColumn<bool>("whole");
        QTest::addColumn<bool>("serverFails");
        // The figure expected at 150 ms, when the local pass has answered and the server pass has
        // not. atLast is the one that stands when both are over.
        QTest::addColumn<double>("whileServerRuns");  // -1: no figures
        QTest::addColumn<double>("atLast");
        QTest::newRow("first sync under way") << false << false << -1.0 << 24696000.0;
        QTest::newRow("first sync under way, server down") << false << true << -1.0 << 1055028.0;
        QTest::newRow("synced before") << true << false << 1055028.0 << 24696000.0;
    }
    void partialLocalFiguresAreHeldBack()
    {
        QFETCH(bool, whole);
        QFETCH(bool, serverFails);
        QFETCH(double, whileServerRuns);
        QFETCH(double, atLast);
        QWidget host;
        DashboardLoad load(&host);
        // The loader asks this function whether the copy may be shown early, so the test needs no
        // real sync.
        load.setLocalCopyWhole([whole] { return whole; });
        load.setPass([serverFails](bool preferLocal, std::function<void(int, int)>) -> QCoro::Task<DashboardStats> {
            DashboardStats s;
            if (preferLocal) {
                s.stockValue = 1055028;
                co_return s;
            }
            // The 400 ms leave room to look at the screen halfway. serverFails is read after the
            // sleep, through the lambda object, so that object has to live until the pass ends.
            co_await QCoro::sleepFor(std::chrono::milliseconds(400));
            if (serverFails)
                throw std::runtime_error("the server is away");
            s.stockValue = 24696000;
            co_return s;
        });
        const auto shown = [&load] { return load.state().stats ? load.state().stats->stockValue : -1.0; };
        load.startLoad();
        QTest::qWait(150);
        QCOMPARE(shown(), whileServerRuns);
        // The loading sign and early figures exclude each other: it shows only while there is
        // nothing to show.
        QCOMPARE(load.state().loading, whileServerRuns < 0);
        QTRY_COMPARE(shown(), atLast);
        QVERIFY(!load.state().loading);
        // With the server down the partial figures are shown after all, but together with the
        // error, so they do not pass for the server's answer.
        QCOMPARE(load.state().error, serverFails);
    }

    void pillIsSyncedOnlyWithNothingWaiting_data()
    {
        QTest::addColumn<bool>("workOffline");
        QTest::addColumn<QStringList>("writes");  // "pending" or "failed", one per queued write
        QTest::addColumn<QString>("pill");
        QTest::addColumn<QString>("button");
        QTest::newRow("online, a write waiting") << false << QStringList{"pending"} << "Not synced" << "Not synced - refresh";
        QTest::newRow("online, a failed write") << false << QStringList{"failed"} << "Not synced" << "Not synced - refresh";
        // Working offline is named first: the pill says "Offline" with or without waiting writes,
        // and "Not synced" appears only while online.
        QTest::newRow("working offline, nothing waiting") << true << QStringList{} << "Offline" << "Offline - retry sync";
        QTest::newRow("working offline, writes waiting")
            << true << QStringList{"pending", "failed"} << "Offline" << "Offline - retry sync";
    }
    void pillIsSyncedOnlyWithNothingWaiting()
    {
        QFETCH(bool, workOffline);
        QFETCH(QStringList, writes);
        QFETCH(QString, pill);
        QFETCH(QString, button);
        freshShop();
        OfflineWritesBed::goOnline();
        auto home = shell(accessOf("admin", {}));
        QTRY_VERIFY(settled(home.get()));
        DashboardView* view = home->dashboardView();
        QCOMPARE(view->pillText(), QStringLiteral("Synced"));

        // The dashboard's own load has answered; then the device changes under it.
        QStringList ops;
        for (const QString& status : writes) {
            ops << Outbox::newOpId();
            Outbox::enqueue(OutboxKind::expense, {}, false, ops.last(), QJsonObject{{"p_title", "Rent"}, {"p_amount", 500}},
                            bed.shopId());
            // A failed write is queued like the others and then marked. It has not reached the
            // server either, so it keeps the pill from "Synced" just as a pending one does.
            if (status == u"failed")
                Outbox::markFailed(ops.last(), QStringLiteral("refused"));
        }
        ConnectivityService::setWorkOffline(workOffline);
        // Compared at once, with no waiting: the pill follows the queue and the connectivity
        // directly and needs no new load.
        QCOMPARE(view->pillText(), pill);
        QCOMPARE(home->syncButton()->toolTip(), button);
        if (!writes.isEmpty())
            photograph(home.get(), QStringLiteral("dashboard_pill_%1_en_light_desktop")
                                       .arg(QString(QTest::currentDataTag()).replace(QStringLiteral(", "), QStringLiteral("_")).replace(u' ', u'_')));

        // Once every write is sent and the device is online again, it is synced.
        for (const QString& op : ops)
            Outbox::remove(op);
        OfflineWritesBed::goOnline();
        QCOMPARE(view->pillText(), QStringLiteral("Synced"));
        QCOMPARE(home->syncButton()->toolTip(), QStringLiteral("Synced - refresh"));
    }

    // A stock value counted from balances that may miss movements is no figure: the card
    // shows a loading sign until the whole stock is counted.
    void partialStockValueIsNotShown()
    {
        OfflineWritesBed::goOnline();
        QWidget host;
        DashboardLoad load(&host);
        DashboardView::Actions actions;
        // The view is built here without the home page, so the rights it asks for are given
        // directly. As an admin who may see costs, it shows the stock card first.
        actions.shellAccess = [] { return accessOf("admin", {}); };
        actions.canSeeCost = [] { return true; };
        DashboardView view(&load, actions);
        DashboardStats partial;
        partial.stockValue = 1055028;
        partial.stockValueWhole = false;
        load.showPreloaded(partial);
        QCOMPARE(view.metricLabels().first(), QStringLiteral("Total Assets"));
        QVERIFY(view.metricValues().first()->isHidden());
        QCOMPARE(view.metricBases().first(), QStringLiteral("Counting the whole stock…"));
        // Offline no count is under way: the card says the figure waits for the server.
        ConnectivityService::setWorkOffline(true);
        load.showPreloaded(DashboardStats{});
        load.showPreloaded(partial);
        QVERIFY(view.metricValues().first()->isHidden());
        QCOMPARE(view.metricBases().first(), QStringLiteral("Needs the server: this device's copy is not complete yet"));
        ConnectivityService::setWorkOffline(false);
        DashboardStats whole = partial;
        whole.stockValue = 24696000;
        whole.stockValueWhole = true;
        // Once the count is whole, the value appears and the line under it is empty again; neither
        // may keep what the partial figures left there.
        load.showPreloaded(whole);
        QVERIFY(!view.metricValues().first()->isHidden());
        QCOMPARE(view.metricBases().first(), QString());
    }

    // With Work offline on, the stock value comes from the local copy like the other figures,
    // once a sync of it has completed: the server pass, read there, counts the whole stock.
    void workingOfflineCountsTheLocalStock()
    {
        freshShop();
        OfflineWritesBed::goOnline();
        const QString item = bed.itemId(1);
        bed.backend().insertRows(bed.shopId(), "items", QJsonArray{QJsonObject{{"id", item}, {"name_mm", "Rice"}, {"purchase_price", 1200}}});
        bed.backend().insertRows(bed.shopId(), "stock_movements",
                                 QJsonArray{movement(uuid(), item, "IN", "PURCHASE", 10, 1200, 0, at(0, 9, 0)),
                                            movement(uuid(), item, "OUT", "SALE", 3, 2000, 2400, at(0, 10, 0))});
        bed.sync(kTables);
        // Without a completed sync the copy would not count as whole, and neither would the stock
        // value read from it.
        SyncEngine::status().set(SyncStatus{}.copyWith(SyncPhase::idle, QDateTime::currentDateTime()));
        ConnectivityService::setWorkOffline(true);
        const DashboardStats offline = pass(false);
        // Switched back before the checks, because a failed QVERIFY leaves the test at once and
        // Work offline would stay on for the tests after it.
        ConnectivityService::setWorkOffline(false);
        QVERIFY(offline.stockValueWhole);
        // 10 bought less 3 sold leaves 7, counted at the item's purchase price of 1200: 8400. The
        // unit price of the movements plays no part.
        QCOMPARE(offline.stockValue, 7 * 1200.0);
    }

    void staffSeesLess_data()
    {
        QTest::addColumn<QStringList>("permissions");
        QTest::addColumn<QStringList>("cards");
        QTest::newRow("dashboard") << QStringList{"dashboard"} << QStringList{"Today Sales", "Low Stock"};
        QTest::newRow("dashboard and supplier credit")
            << QStringList{"dashboard", "supplierCredit"} << QStringList{"Today Sales", "Low Stock", "Supplier Debt"};
    }
    void staffSeesLess()
    {
        QFETCH(QStringList, permissions);
        QFETCH(QStringList, cards);
        setMonthStartDay(15);
        seedFourPeriods();
        bed.sync(kTables);
        OfflineWritesBed::goOnline();
        // The splash's figures are on screen before any load answers.
        DashboardStats preloaded;
        // 123 is not a figure of the seeded shop, so it can only come from the preloaded stats.
        preloaded.todaySales = 123;
        auto home = shell(accessOf("staff", permissions), preloaded, QSize(390, 844));
        QCOMPARE(m_modeAtStart, QStringLiteral("figures"));
        QCOMPARE(home->dashboardView()->metricLabels(), cards);
        QVERIFY(!home->dashboardView()->showsProfitChart());
        QTRY_VERIFY(settled(home.get()));
        // Checked once more after the load: the real figures include profit and stock value, and
        // their arrival must not bring back the cards this member may not see.
        QCOMPARE(home->dashboardView()->metricLabels(), cards);
        QVERIFY(!home->dashboardView()->showsProfitChart());
        QCOMPARE(home->dashboardView()->metricColumns(), 2);
        if (cards.size() == 3) {
            photograph(home.get(), QStringLiteral("dashboard_staff_en_light_phone"));
            PageDriving::setLanguage(QStringLiteral("my"));
            home->resize(1366, 768);
            photograph(home.get(), QStringLiteral("dashboard_staff_my_light_desktop"));
        }
    }

    void adminScreen()
    {
        setMonthStartDay(15);
        seedFourPeriods();
        bed.sync(kTables);
        OfflineWritesBed::goOnline();
        auto home = shell(accessOf("admin", {}));
        QTRY_VERIFY(settled(home.get()));
        DashboardView* view = home->dashboardView();
        QCOMPARE(view->metricLabels(), (QStringList{"Total Assets", "Today Sales", "Today Profit", "Low Stock", "Supplier Debt"}));
        QVERIFY(view->showsProfitChart());
        QCOMPARE(view->metricColumns(), 4);
        QCOMPARE(view->pillText(), QStringLiteral("Synced"));
        QCOMPARE(home->syncButton()->toolTip(), QStringLiteral("Synced - refresh"));
        // The value counts up on the screen, so the final text is waited for. Index 1 is "Today
        // Sales", second in the list of labels above.
        QTRY_COMPARE(view->metricValues().at(1)->text(), QStringLiteral("4,000 MMK"));
        auto* month = view->figures()->findChild<QWidget*>(QStringLiteral("monthInsight"));
        QVERIFY(month);
        auto* cycle = month->findChild<QLabel*>(QStringLiteral("insightCycle"));
        QVERIFY(cycle);
        // The caption gives the cycle and the rule the growth counts by.
        QCOMPARE(cycle->text(), QStringLiteral("Cycle: 07/15 - 08/14\n") + FigureBasis::monthChangeRule(FigureBasis::FromNothing::hundred).en);
        // (3000 - 1900) / 1900 is 57.89 percent, shown with one decimal.
        QCOMPARE(month->findChild<QLabel*>(QStringLiteral("insightGrowth"))->text(), QStringLiteral("+57.9%"));
        QVERIFY(month->findChild<QLabel*>(QStringLiteral("insightFigures"))->text().endsWith(QStringLiteral("(after returns)")));

        const QStringList periods{"Today", "Week", "Month"};
        // The loop ends on "Month", and the reload and the last pictures rely on that choice.
        for (int i = 0; i < 3; ++i) {
            QTest::mouseClick(view->periodButtons().at(i), Qt::LeftButton);
            QCOMPARE(home->dashboard()->state().bestSellerPeriod, periods[i]);
            photograph(home.get(), QStringLiteral("dashboard_admin_%1_en_light_desktop").arg(periods[i].toLower()));
        }
        // The chosen period stays through a reload.
        const int requests = int(bed.backend().requests().size());
        QTest::mouseClick(home->syncButton(), Qt::LeftButton);
        // The page is still settled from before at the moment of the click, so a new request is
        // waited for first. Only then does settled() speak of the reload.
        QTRY_VERIFY(int(bed.backend().requests().size()) > requests);
        QTRY_VERIFY(settled(home.get()));
        QCOMPARE(home->dashboard()->state().bestSellerPeriod, QStringLiteral("Month"));
        QVERIFY(view->periodButtons().at(2)->isChecked());
        // The section headings and the insight cards carry drawn line icons, no pictographs.
        for (const bool dark : {false, true}) {
            useTheme(dark ? AppThemeSettings::darkDefault() : AppThemeSettings::lightDefault());
            QTest::qWait(100);
            const QStringList faults = headingIconFaults(view, {QStringLiteral("Smart Analytics"), QStringLiteral("Best Sellers"),
                                                                QStringLiteral("Top Customers"), QStringLiteral("This Month vs Last Month"),
                                                                QStringLiteral("Dead Stock")});
            QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
        }
        useTheme(AppThemeSettings::lightDefault());

        // A customer row opens the customer's profile; the low-stock card its page.
        QCOMPARE(view->customerRows().size(), 2);
        QTest::mouseClick(view->customerRows().first(), Qt::LeftButton);
        // Any page other than the shell on top means that the profile has opened. It is closed
        // again so that the pictures below show the dashboard.
        QTRY_VERIFY(home->pages()->topPage() != home->shell());
        home->pages()->popToRoot();
        QTRY_VERIFY(home->pages()->topPage() == home->shell());

        PageDriving::setLanguage(QStringLiteral("my"));
        useTheme(AppThemeSettings::darkDefault());
        home->resize(390, 844);
        photograph(home.get(), QStringLiteral("dashboard_admin_month_my_dark_phone"));
        useTheme(AppThemeSettings::lightDefault());
        home->resize(1366, 768);
        photograph(home.get(), QStringLiteral("dashboard_admin_month_my_light_desktop"));
        PageDriving::setLanguage(QStringLiteral("en"));
        useTheme(AppThemeSettings::darkDefault());
        photograph(home.get(), QStringLiteral("dashboard_admin_month_en_dark_desktop"));
    }
};

TOLVANE_TEST_MAIN(TstDashboardStats)
#include "tst_dashboard_stats.moc"
