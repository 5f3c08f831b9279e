// Whole-list reads against the stand-in backend with a small row cap and ties handed out in a
// random order: the paged reader, the stock balances (backend function, ledger scan online and
// offline, and their exact flag) and the category service's loaders and counts over more rows
// than one answer holds, with categories written offline and synced.

#include "support/test_support.h"

#include "data/connectivity_service.h"
#include "data/db.h"
#include "data/local_query.h"
#include "data/paged_reader.h"
#include "data/sync_engine.h"
#include "ground/failures.h"
#include "ground/row_value.h"
#include "shop/catalogue/category_service.h"
#include "shop/catalogue/item_row.h"
#include "shop/stock/stock_balance_service.h"
#include "support/offline_writes_bed.h"

#include <QJsonArray>
#include <QSet>

namespace {

constexpr int kCap = 40;

}  // namespace

class TstCataloguePaging : public QObject {
    Q_OBJECT
    OfflineWritesBed bed{OfflineWritesBed::cappedWithRandomTies(kCap)};
    QHash<QString, double> m_qty;   // expected pieces on hand by item id
    QHash<QString, double> m_sold;  // expected pieces sold
    int m_movements = 0;

    // 130 items; 3 movements of each of the first 90, all at one moment (every row ties on
    // moved_at), in mixed letter case of direction.
    void seedShop()
    {
        QJsonArray items;
        QJsonArray movements;
        m_qty.clear();
        m_sold.clear();
        const QString at = QStringLiteral("2026-03-01T08:00:00+00:00");
        for (int n = 1; n <= 130; ++n) {
            const QString id = bed.itemId(n);
            const QString category = n <= 50 ? QStringLiteral("Drinks") : n <= 60 ? QStringLiteral("drinks")
                                   : n <= 105 ? QStringLiteral("Snacks") : QStringLiteral(" Soap ");
            items.append(QJsonObject{{"id", id}, {"name_mm", "Same name"}, {"category", category},
                                     {"sub_category", n % 2 ? "Tea" : "Coffee"}, {"is_deleted", n == 130},
                                     {"sale_price", 100}});
            if (n > 90)
                continue;
            const double in = 10 + n % 7;
            const double out = n % 3;
            movements.append(QJsonObject{{"item_id", id}, {"direction", n % 2 ? "IN" : "in"}, {"qty", in},
                                         {"reason", "PURCHASE"}, {"moved_at", at}});
            movements.append(QJsonObject{{"item_id", id}, {"direction", "Out"}, {"qty", out}, {"reason", "SALE"}, {"moved_at", at}});
            movements.append(QJsonObject{{"item_id", id}, {"direction", "MOVE"}, {"qty", 99}, {"moved_at", at}});
            m_qty[id] = in - out;
            m_sold[id] = out;
        }
        bed.backend().insertRows(bed.shopId(), QStringLiteral("items"), items);
        bed.backend().insertRows(bed.shopId(), QStringLiteral("stock_movements"), movements);
        m_movements = movements.size();
    }

    void checkBalances(const StockBalances& b)
    {
        for (auto it = m_qty.cbegin(); it != m_qty.cend(); ++it) {
            QCOMPARE(b[it.key()], it.value());
            QCOMPARE(b.sold(it.key()), m_sold.value(it.key()));
        }
        QCOMPARE(b.qty().size(), m_qty.size());
        QCOMPARE(b[QJsonValue()], 0.0);
        QCOMPARE(b[bed.itemId(120)], 0.0);
    }

    static void setSyncStatus(bool synced, bool failed)
    {
        SyncStatus s;
        if (synced)
            s.lastSyncedAt = QDateTime::currentDateTime();
        if (failed)
            s.lastError = QStringLiteral("Sync failed");
        SyncEngine::status().set(s);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(bed.start());
        PagedReader::setPageSize(kCap);
        Db::setLocalRunner(localQueryRunner());
    }

    void init()
    {
        bed.freshShop();
        seedShop();
        OfflineWritesBed::goOnline();
    }

    void cleanupTestCase() { SyncEngine::status().set(SyncStatus{}); }

    void everyRowOnce_data()
    {
        QTest::addColumn<QString>("orderBy");
        QTest::addColumn<bool>("ascending");
        QTest::newRow("by id") << QString() << true;
        QTest::newRow("blank order") << QStringLiteral("   ") << true;
        QTest::newRow("a column where every row ties") << QStringLiteral("moved_at") << false;
        QTest::newRow("direction, ties") << QStringLiteral("direction") << true;
    }
    void everyRowOnce()
    {
        QFETCH(QString, orderBy);
        QFETCH(bool, ascending);
        for (const bool local : {false, true}) {
            if (local)
                bed.sync({QStringLiteral("stock_movements")});
            const Rows rows = runTask(StockBalanceService::fetchAllRows(QStringLiteral("stock_movements"),
                                                                        QStringLiteral("item_id,direction,qty"),
                                                                        orderBy, ascending, local));
            QCOMPARE(rows.size(), m_movements);
            QSet<QString> seen;
            for (const Row& row : rows)
                seen.insert(RowValue::text(row.value(QStringLiteral("item_id"))) + RowValue::text(row.value(QStringLiteral("direction"))));
            QCOMPARE(seen.size(), m_movements);  // no row twice, none left out
            QVERIFY(!rows.first().contains(QStringLiteral("id")));  // only the columns asked for
        }
    }

    void rowCap_data()
    {
        QTest::addColumn<int>("cap");
        QTest::addColumn<int>("rows");
        QTest::addColumn<bool>("cutShort");
        QTest::newRow("below one page") << 15 << 15 << true;
        QTest::newRow("exactly a page") << kCap << kCap << true;
        QTest::newRow("several pages") << 100 << 100 << true;
        QTest::newRow("the whole list") << 270 << 270 << false;
        QTest::newRow("more than there is") << 500 << 270 << false;
    }
    void rowCap()
    {
        QFETCH(int, cap);
        QFETCH(int, rows);
        QFETCH(bool, cutShort);
        const PagedReader reader([] { return Db::from(QStringLiteral("stock_movements")).select(QStringLiteral("id,moved_at")); },
                                 {QueryOrder{QStringLiteral("moved_at"), false}}, cap);
        const PagedRows read = runTask(reader.read());
        QCOMPARE(read.rows.size(), rows);
        QCOMPARE(read.cutShort, cutShort);
        QSet<QString> ids;
        for (const Row& row : read.rows)
            ids.insert(row.value(QStringLiteral("id")).toString());
        QCOMPARE(ids.size(), rows);
    }

    // The local copy caps no answer, so a read it answers is not cut into pages: the same rows
    // in the same order as the backend's pages, with and without a row cap, and when the
    // connection drops after the first page and the rest comes from the local copy.
    void localReadMatchesPages_data()
    {
        QTest::addColumn<QString>("orderBy");
        QTest::addColumn<bool>("ascending");
        QTest::addColumn<int>("rowCap");  // 0: none
        QTest::newRow("by id, whole") << QString() << true << 0;
        QTest::newRow("by id, capped over pages") << QString() << true << 100;
        QTest::newRow("ties by offset, whole") << QStringLiteral("moved_at") << false << 0;
        QTest::newRow("ties by offset, capped in a page") << QStringLiteral("moved_at") << false << 15;
        QTest::newRow("direction, capped at the end") << QStringLiteral("direction") << true << 270;
    }
    void localReadMatchesPages()
    {
        QFETCH(QString, orderBy);
        QFETCH(bool, ascending);
        QFETCH(int, rowCap);
        const std::optional<int> cap = rowCap > 0 ? std::optional<int>(rowCap) : std::nullopt;
        bed.sync({QStringLiteral("stock_movements")});
        QList<QueryOrder> orders;
        if (!orderBy.isEmpty())
            orders << QueryOrder{orderBy, ascending};
        const auto read = [&](bool preferLocal) {
            const PagedReader reader([preferLocal] {
                return Db::from(QStringLiteral("stock_movements"), preferLocal).select(QStringLiteral("item_id,direction,qty"));
            }, orders, cap);
            return runTask(reader.read());
        };
        // Each row's item and direction are unique; the order also reads the ids, which are
        // not selected and must not come back.
        const auto keys = [](const PagedRows& read) {
            QStringList out;
            for (const Row& row : read.rows) {
                if (row.contains(QStringLiteral("id")))
                    return QStringList{QStringLiteral("an id came back")};
                out << RowValue::text(row.value(QStringLiteral("item_id"))) + RowValue::text(row.value(QStringLiteral("direction")));
            }
            return out;
        };

        bed.backend().clearRequests();
        const PagedRows paged = read(false);
        const int pages = bed.backend().requestCount(QStringLiteral("/rest/v1/stock_movements"));
        QVERIFY(pages >= 2 || (cap && *cap < kCap));
        QCOMPARE(paged.rows.size(), cap ? std::min(*cap, m_movements) : m_movements);
        QCOMPARE(paged.cutShort, cap && *cap < m_movements);

        const PagedRows local = read(true);
        QCOMPARE(keys(local), keys(paged));
        QCOMPARE(local.cutShort, paged.cutShort);

        // The second page's connection drops: that page and the rest come from the local copy.
        DevBackend::Fault drop;
        drop.dropConnection = true;
        drop.skip = 1;
        bed.backend().injectFault(QStringLiteral("/rest/v1/stock_movements"), drop);
        bed.backend().clearRequests();
        const PagedRows mixed = read(false);
        QCOMPARE(bed.backend().requestCount(QStringLiteral("/rest/v1/stock_movements")), std::min(pages, 2));
        QCOMPARE(keys(mixed), keys(paged));
        QCOMPARE(mixed.cutShort, paged.cutShort);
        bed.backend().clearFaults();
    }

    // The device's copy puts no cap on an answer: a paged read there is one statement and gives
    // the rows of the backend's pages in the same order, with the same cut under a row cap.
    void localReadInOneStatement_data()
    {
        QTest::addColumn<QString>("orderBy");
        QTest::addColumn<bool>("ascending");
        QTest::addColumn<int>("cap");  // -1: none
        QTest::newRow("by id") << QString() << true << -1;
        QTest::newRow("every row ties, newest first") << QStringLiteral("moved_at") << false << -1;
        QTest::newRow("a cap inside the list") << QStringLiteral("direction") << true << 100;
        QTest::newRow("a cap past the list") << QStringLiteral("moved_at") << true << 500;
    }
    void localReadInOneStatement()
    {
        QFETCH(QString, orderBy);
        QFETCH(bool, ascending);
        QFETCH(int, cap);
        const PagedReader reader([] { return Db::from(QStringLiteral("stock_movements")).select(QStringLiteral("item_id,moved_at")); },
                                 orderBy.isEmpty() ? QList<QueryOrder>{} : QList<QueryOrder>{QueryOrder{orderBy, ascending}},
                                 cap < 0 ? std::nullopt : std::optional<int>(cap));
        bed.sync({QStringLiteral("stock_movements")});
        const PagedRows online = runTask(reader.read());
        int statements = 0;
        Db::setLocalRunner([&statements](const QuerySpec& spec) {
            ++statements;
            return localQueryRunner()(spec);
        });
        OfflineWritesBed::goOffline();
        const PagedRows local = runTask(reader.read());
        Db::setLocalRunner(localQueryRunner());
        OfflineWritesBed::goOnline();
        QCOMPARE(statements, 1);
        QCOMPARE(local.rows, online.rows);
        QCOMPARE(local.cutShort, online.cutShort);
        QCOMPARE(online.rows.size(), cap < 0 ? m_movements : std::min(cap, m_movements));
    }

    void balancesAndTheirExactFlag()
    {
        // Online: the backend function, read in pages past the cap.
        bed.backend().clearRequests();
        StockBalances online = runTask(StockBalanceService::loadQtyByItem());
        QVERIFY(online.exact());
        checkBalances(online);
        QVERIFY(bed.backend().requestCount(QStringLiteral("/rest/v1/rpc/item_stock_balances_v1")) >= 3);
        // The gateway caps a function's answer like a table read.
        const QJsonValue whole = runTask(BackendClient::shared()->rpc(QStringLiteral("item_stock_balances_v1")));
        QCOMPARE(whole.toArray().size(), kCap);

        // The function fails: the ledger scan from the backend, not exact, the same figures.
        DevBackend::Fault fault;
        fault.status = 500;
        fault.code = QStringLiteral("XX000");
        fault.message = QStringLiteral("boom");
        bed.backend().injectFault(QStringLiteral("/rest/v1/rpc/item_stock_balances_v1"), fault);
        StockBalances fallback = runTask(StockBalanceService::loadQtyByItem());
        QVERIFY(!fallback.exact());
        checkBalances(fallback);

        // Offline, over the local copy: never exact, the same figures.
        bed.sync({QStringLiteral("stock_movements"), QStringLiteral("items")});
        OfflineWritesBed::goOffline();
        StockBalances offline = runTask(StockBalanceService::loadQtyByItem());
        QVERIFY(!offline.exact());
        checkBalances(offline);

        // The local copy on purpose: exact only after a sync that ended without an error.
        setSyncStatus(false, false);
        QVERIFY(!runTask(StockBalanceService::loadQtyByItem(true)).exact());
        setSyncStatus(true, true);
        QVERIFY(!runTask(StockBalanceService::loadQtyByItem(true)).exact());
        setSyncStatus(true, false);
        StockBalances local = runTask(StockBalanceService::loadQtyByItem(true));
        QVERIFY(local.exact());
        checkBalances(local);
        SyncEngine::status().set(SyncStatus{});

        // The item rows the lists show: deleted ones dropped, each with its pieces on hand.
        const Rows items = runTask(StockBalanceService::fetchAllRows(QStringLiteral("items"), QStringLiteral("*"),
                                                                     QStringLiteral("name_mm"), true, true));
        QCOMPARE(items.size(), 130);
        const Rows listed = ItemRow::withStock(items, local);
        QCOMPARE(listed.size(), 129);
        for (const Row& row : listed)
            QCOMPARE(row.value(ItemRow::kCurrentQty).toDouble(), m_qty.value(ItemRow::id(row)));
        QVERIFY(!ItemRow::forWrite(listed.first()).contains(ItemRow::kCurrentQty));
    }

    void categoriesPastTheCap()
    {
        // 45 saved categories besides the items' names: more than one answer holds.
        QJsonArray categories;
        for (int n = 0; n < 45; ++n)
            categories.append(QJsonObject{{"name", QStringLiteral("Cat %1").arg(n, 2, 10, QLatin1Char('0'))}, {"is_active", true}});
        categories.append(QJsonObject{{"name", "Drinks"}, {"is_active", true}});
        categories.append(QJsonObject{{"name", "Snacks"}, {"is_active", true}});
        bed.backend().insertRows(bed.shopId(), QStringLiteral("categories"), categories);
        const QStringList tables{QStringLiteral("items"), QStringLiteral("categories"), QStringLiteral("subcategories")};
        bed.sync(tables);
        const CategoryService service;

        // Every saved name is found, none created a second time.
        for (int n = 0; n < 45; n += 4)
            runTask(service.ensureCategory(QJsonValue(QStringLiteral(" cat %1 ").arg(n, 2, 10, QLatin1Char('0')))));
        QCOMPARE(bed.callsOf(QStringLiteral("upsert_category_v1")).size(), 0);

        // Offline: a new category with three sub-categories, reordered; a rename that the
        // items follow.
        OfflineWritesBed::goOffline();
        const QString snacksId = [&] {
            for (const Row& row : runTask(service.loadCategoryRows()))
                if (row.value(QStringLiteral("name")).toString() == u"Snacks")
                    return RowValue::text(row.value(QStringLiteral("id")));
            return QString();
        }();
        QVERIFY(!snacksId.isEmpty());
        QVERIFY(runTask(service.renameCategory(QJsonValue(snacksId), QJsonValue(" Chips "), QJsonValue("Snacks"))).queued);
        const CreatedWrite bakery = runTask(service.createCategory(QJsonValue("Bakery")));
        QVERIFY(bakery.result.queued);
        QList<QJsonValue> subIds;
        int order = 0;
        for (const char* name : {"Bread", "Cake", "Bun"})
            subIds << QJsonValue(runTask(service.createSubcategory(QJsonValue(bakery.id), QJsonValue(name), order++)).id);
        QVERIFY(runTask(service.reorderSubcategories({subIds[2], subIds[0], subIds[1]})).queued);
        QCOMPARE(runTask(service.countItemsByCategory()).value(QStringLiteral("chips")), 45);

        // Synced, then read online past the cap.
        OfflineWritesBed::goOnline();
        bed.sync(tables);
        const QStringList names = runTask(service.loadCategories());
        QVERIFY(names.contains(QStringLiteral("Bakery")));
        QVERIFY(names.contains(QStringLiteral("Chips")));
        QVERIFY(names.contains(QStringLiteral("Cat 44")));
        QVERIFY(names.contains(QStringLiteral("Soap")));
        QVERIFY(!names.contains(QStringLiteral("Snacks")));
        QVERIFY(names.contains(QStringLiteral("Drinks")) && names.contains(QStringLiteral("drinks")));
        QCOMPARE(names.size(), 45 + 5);  // Cat 00..44, Drinks, drinks, Chips, Bakery, Soap
        QVERIFY(std::is_sorted(names.begin(), names.end()));

        const CategoryService::Counts counts = runTask(service.countItemsByCategory());
        QCOMPARE(counts.value(QStringLiteral("drinks")), 60);
        QCOMPARE(counts.value(QStringLiteral("chips")), 45);
        QCOMPARE(counts.value(QStringLiteral("soap")), 24);  // the deleted item is not counted
        QCOMPARE(CategoryService::countFor(counts, QJsonValue(" DRINKS")), 60);
        const CategoryService::Counts subs = runTask(service.countItemsBySubcategory(QJsonValue("Drinks")));
        QCOMPARE(subs.value(QStringLiteral("tea")) + subs.value(QStringLiteral("coffee")), 50);

        const Rows rows = runTask(service.loadCategoryRows(true));
        QCOMPARE(rows.size(), 45 + 4);  // Drinks and drinks merge into one row
        QString bakeryId;
        for (const Row& row : rows) {
            if (row.value(QStringLiteral("name")).toString() == u"Bakery")
                bakeryId = RowValue::text(row.value(QStringLiteral("id")));
        }
        QVERIFY(!bakeryId.isEmpty() && !bakeryId.startsWith(QStringLiteral("local:")));
        QStringList subNames;
        for (const Row& row : runTask(service.loadSubcategoryRows(QJsonValue(bakeryId))))
            subNames << row.value(QStringLiteral("name")).toString();
        QCOMPARE(subNames, (QStringList{QStringLiteral("Bun"), QStringLiteral("Bread"), QStringLiteral("Cake")}));
        QCOMPARE(runTask(service.loadSubcategories(QJsonValue("Bakery"))),
                 (QStringList{QStringLiteral("Bread"), QStringLiteral("Bun"), QStringLiteral("Cake")}));
    }

    void rebuildNeedsTheNetwork()
    {
        const CategoryService service;
        const int before = CategoryService::changed().value();
        OfflineWritesBed::goOffline();
        const std::exception_ptr failure = failureOfTask(service.rebuildCategoryTablesFromItems());
        QVERIFY(failure);
        try {
            std::rethrow_exception(failure);
        } catch (const CategoryNeedsInternet&) {
        } catch (...) {
            QFAIL("another failure than CategoryNeedsInternet");
        }
        QCOMPARE(bed.callsOf(QStringLiteral("rebuild_categories_from_items_v1")).size(), 0);
        QCOMPARE(CategoryService::changed().value(), before);
        OfflineWritesBed::goOnline();
        const CategoryRebuild made = runTask(service.rebuildCategoryTablesFromItems());
        QCOMPARE(made.categories, 3);  // Drinks (any case), Snacks, Soap of the items not deleted
        QCOMPARE(made.subcategories, 6);  // Tea and Coffee in each
        QCOMPARE(CategoryService::changed().value(), before + 1);
    }

    void unionLoadersStrictOrLenient()
    {
        const CategoryService service;
        DevBackend::Fault fault;
        fault.status = 500;
        fault.code = QStringLiteral("XX000");
        fault.message = QStringLiteral("items are down");
        fault.count = 1000;
        bed.backend().injectFault(QStringLiteral("/rest/v1/items"), fault);
        // Lenient (filters): the items count as none, the saved categories remain.
        bed.backend().insertRows(bed.shopId(), QStringLiteral("categories"), QJsonArray{QJsonObject{{"name", "Saved"}, {"is_active", true}}});
        QCOMPARE(runTask(service.loadCategories()), QStringList{QStringLiteral("Saved")});
        // Strict (the category pages): the failure reaches the caller.
        QVERIFY(failureOfTask(service.loadCategories(false, true)));
        QVERIFY(failureOfTask(service.loadCategoryRows(true)));
        QVERIFY(failureOfTask(service.countItemsByCategory()));
        bed.backend().clearFaults();
    }
};

TOLVANE_TEST_MAIN(TstCataloguePaging)
#include "tst_catalogue_paging.moc"
