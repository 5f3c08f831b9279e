// The app's one copy of the items over a local database of a few thousand items: read once, then
// kept up to date from the rows each change names (a pull of changed items, a deleted and a new
// item, a sale's movements, a movement that is gone) without reading the whole catalogue again; a
// pull that replaces a sale's local movements with the server's re-sums only the items they
// moved; many changed items are read again on a worker; the category filters' names are worked out
// off the UI thread; a change that names no rows makes the next reader read it all.

#include "data/connectivity_service.h"
#include "data/db.h"
#include "data/local_db.h"
#include "data/local_ledger.h"
#include "data/local_query.h"
#include "data/table_changes.h"
#include "ground/row_value.h"
#include "shop/catalogue/category_service.h"
#include "shop/catalogue/item_catalogue.h"
#include "support/test_support.h"

#include <QMutex>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>

namespace {

constexpr int kItems = 3000;

QString catalogueTestId(int n) { return QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0')); }

Row catalogueTestItem(int n, const QString& name)
{
    return Row{{"id", catalogueTestId(n)}, {"name_mm", name}, {"category", QStringLiteral("Cat %1").arg(n % 9)},
               {"sale_price", 100 + n}, {"barcode", QStringLiteral("885%1").arg(n)}, {"is_deleted", false}};
}

Row catalogueTestMove(const QString& id, int item, const char* direction, double qty)
{
    return Row{{"id", id}, {"item_id", catalogueTestId(item)}, {"direction", direction}, {"qty", qty}, {"reason", "SALE"}};
}

// The held row of the item, or an empty row.
Row heldRow(const ItemCatalogue::Items& items, int n)
{
    for (const Row& row : items.rows)
        if (row.value(QStringLiteral("id")).toString() == catalogueTestId(n))
            return row;
    return {};
}

}  // namespace

class TstItemCatalogue : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QMutex m_lock;
    int m_itemReads = 0;
    QSet<QThread*> m_itemReadThreads;

    ItemCatalogue::Items held() { return runTask(ItemCatalogue::shared().items()); }

private slots:
    void initTestCase()
    {
        LocalDb::instance().setPath(m_dir.filePath(QStringLiteral("catalogue.db")));
        ConnectivityService::setWorkOffline(true);
        const Db::LocalRunner inner = localQueryRunner();
        Db::setLocalRunner([this, inner](const QuerySpec& spec) {
            if (spec.table == u"items") {
                const QMutexLocker hold(&m_lock);
                ++m_itemReads;
                m_itemReadThreads.insert(QThread::currentThread());
            }
            return inner(spec);
        });
        Rows items;
        Rows moves;
        for (int n = 0; n < kItems; ++n) {
            items.append(catalogueTestItem(n, QStringLiteral("ပစ္စည်း %1").arg(n)));
            moves.append(catalogueTestMove(QStringLiteral("in-%1").arg(n), n, "IN", 50));
        }
        items.append(Row{{"id", catalogueTestId(kItems)}, {"name_mm", "Gone"}, {"is_deleted", true}});
        LocalDb::instance().upsertRows(QStringLiteral("items"), items);
        LocalDb::instance().upsertRows(QStringLiteral("stock_movements"), moves);
        QCoreApplication::processEvents();
    }

    void cleanupTestCase() { ConnectivityService::setWorkOffline(false); }

    // The first reader reads it whole, in slices; the next ones take what is held.
    void readOnceThenHeld()
    {
        QVERIFY(ItemCatalogue::inUse());
        const int before = ItemCatalogue::shared().wholeReads();
        const ItemCatalogue::Items first = held();
        QCOMPARE(first.rows.size(), qsizetype(kItems));  // the deleted one left out
        QVERIFY(m_itemReads >= kItems / ItemCatalogue::kSliceRows);
        QCOMPARE(heldRow(first, 7).value("current_qty").toDouble(), 50.0);
        QCOMPARE(first.balances[catalogueTestId(7)], 50.0);
        m_itemReads = 0;
        held();
        QCOMPARE(ItemCatalogue::shared().wholeReads(), before + 1);
        QCOMPARE(m_itemReads, 0);
    }

    // Changes that name their rows are applied row by row: nothing reads the catalogue whole.
    void changesApplyRowByRow()
    {
        held();
        m_itemReads = 0;
        const int wholeReads = ItemCatalogue::shared().wholeReads();

        // A pull that brought 100 changed items, one deleted and one new.
        Rows pulled;
        for (int n = 0; n < 100; ++n)
            pulled.append(catalogueTestItem(n * 13, QStringLiteral("Renamed %1").arg(n)));
        Row deleted = catalogueTestItem(5, QStringLiteral("Deleted"));
        deleted.insert(QStringLiteral("is_deleted"), true);
        pulled.append(deleted);
        pulled.append(catalogueTestItem(kItems + 1, QStringLiteral("New")));
        LocalDb::instance().stagePulledRows(QStringLiteral("items"), pulled);
        LocalDb::instance().applyStagedPull({QStringLiteral("items")}, std::nullopt);
        QSignalSpy updated(&ItemCatalogue::shared(), &ItemCatalogue::updated);
        QTRY_VERIFY(!updated.isEmpty());
        ItemCatalogue::Items now = held();
        QCOMPARE(now.rows.size(), qsizetype(kItems));  // one gone, one new
        QCOMPARE(heldRow(now, 13).value("name_mm").toString(), QStringLiteral("Renamed 1"));
        QCOMPARE(heldRow(now, 13).value("current_qty").toDouble(), 50.0);
        QVERIFY(heldRow(now, 5).isEmpty());
        QCOMPARE(heldRow(now, kItems + 1).value("current_qty").toDouble(), 0.0);

        // A sale of two items, written on this device.
        LocalDb::instance().upsertRows(QStringLiteral("stock_movements"),
                                       {catalogueTestMove(QStringLiteral("sale-1"), 7, "OUT", 3),
                                        catalogueTestMove(QStringLiteral("sale-2"), kItems + 1, "IN", 4)});
        QTRY_COMPARE(heldRow(held(), 7).value("current_qty").toDouble(), 47.0);
        now = held();
        QCOMPARE(now.balances.sold(catalogueTestId(7)), 3.0);
        QCOMPARE(heldRow(now, kItems + 1).value("current_qty").toDouble(), 4.0);

        // A movement that is gone (its write discarded) tells its item through the change.
        LocalDb::instance().deleteLocalRow(QStringLiteral("stock_movements"), QStringLiteral("sale-1"));
        QTRY_COMPARE(heldRow(held(), 7).value("current_qty").toDouble(), 50.0);

        QCOMPARE(ItemCatalogue::shared().wholeReads(), wholeReads);
        QCOMPARE(m_itemReads, 0);
    }

    // An online sale's movements, written here at once, are replaced by the server's copies at
    // the next pull: the local rows are dropped and the server's written in one apply (on the
    // pull's worker). The stock of the items they moved is summed again, and only theirs: the
    // ledger is never added up whole. One local movement is dropped with no server copy
    // beside it (no other row names its item).
    void pullReplacingLocalMovementsSumsOnlyTheirItems()
    {
        held();
        const int wholeReads = ItemCatalogue::shared().wholeReads();
        const int wholeSums = LocalLedger::wholeSums();
        LocalDb& db = LocalDb::instance();
        db.upsertRows(QStringLiteral("stock_movements"),
                      {catalogueTestMove(QStringLiteral("local:sale-a"), 20, "OUT", 5),
                       catalogueTestMove(QStringLiteral("local:sale-b"), 21, "OUT", 2),
                       catalogueTestMove(QStringLiteral("local:sale-c"), 22, "OUT", 1)});
        db.recordPendingDrops({{QStringLiteral("stock_movements"), QStringLiteral("local:sale-a")},
                               {QStringLiteral("stock_movements"), QStringLiteral("local:sale-b")},
                               {QStringLiteral("stock_movements"), QStringLiteral("local:sale-c")}});
        QTRY_COMPARE(heldRow(held(), 22).value("current_qty").toDouble(), 49.0);

        QList<TableChanges::ChangedRows> changes;
        const QMetaObject::Connection heard = connect(&TableChanges::instance(), &TableChanges::rowsChanged, this,
                                                      [&changes](const TableChanges::ChangedRows& rows) { changes << rows; });
        db.stagePulledRows(QStringLiteral("stock_movements"), {catalogueTestMove(QStringLiteral("server-a"), 20, "OUT", 5),
                                                               catalogueTestMove(QStringLiteral("server-b"), 21, "OUT", 2)});
        runTask(db.applyStagedPullInBackground({QStringLiteral("stock_movements")}, std::nullopt));
        QTRY_VERIFY(!changes.isEmpty());
        disconnect(heard);
        QCOMPARE(changes.first().droppedRefsOf(QStringLiteral("stock_movements"), QStringLiteral("item_id")),
                 (QSet<QString>{catalogueTestId(20), catalogueTestId(21), catalogueTestId(22)}));

        const ItemCatalogue::Items now = held();
        QCOMPARE(heldRow(now, 20).value("current_qty").toDouble(), 45.0);
        QCOMPARE(now.balances.sold(catalogueTestId(20)), 5.0);
        QCOMPARE(heldRow(now, 21).value("current_qty").toDouble(), 48.0);
        QCOMPARE(heldRow(now, 22).value("current_qty").toDouble(), 50.0);
        QCOMPARE(now.balances.sold(catalogueTestId(22)), 0.0);
        QCOMPARE(LocalLedger::wholeSums(), wholeSums);
        QCOMPARE(ItemCatalogue::shared().wholeReads(), wholeReads);
    }

    // A pull of many changed items reads them again in one statement on a worker while the UI
    // thread goes on; a reader that comes meanwhile waits for it and sees them, and nothing reads
    // the catalogue whole.
    void manyChangedItemsReadOnAWorker()
    {
        const qsizetype size = held().rows.size();
        const int wholeReads = ItemCatalogue::shared().wholeReads();
        const int changedReads = ItemCatalogue::shared().changedReads();
        m_itemReads = 0;
        Rows pulled;
        for (int n = 0; n < 400; ++n)
            pulled.append(catalogueTestItem(1000 + n, QStringLiteral("Pulled %1").arg(n)));
        Row deleted = catalogueTestItem(1400, QStringLiteral("Deleted"));
        deleted.insert(QStringLiteral("is_deleted"), true);
        pulled.append(deleted);
        pulled.append(catalogueTestItem(kItems + 2, QStringLiteral("New")));
        LocalDb& db = LocalDb::instance();
        db.stagePulledRows(QStringLiteral("items"), pulled);
        runTask(db.applyStagedPullInBackground({QStringLiteral("items")}, std::nullopt));
        const ItemCatalogue::Items now = held();
        QCOMPARE(now.rows.size(), size);  // one gone, one new
        QCOMPARE(heldRow(now, 1399).value("name_mm").toString(), QStringLiteral("Pulled 399"));
        QCOMPARE(heldRow(now, 1399).value("current_qty").toDouble(), 50.0);
        QVERIFY(heldRow(now, 1400).isEmpty());
        QCOMPARE(heldRow(now, kItems + 2).value("current_qty").toDouble(), 0.0);
        QCOMPARE(ItemCatalogue::shared().changedReads(), changedReads + 1);
        QCOMPARE(ItemCatalogue::shared().wholeReads(), wholeReads);
        QCOMPARE(m_itemReads, 0);
    }

    // The category filters' names and counts come from the items held, worked out on the work
    // pool: a change of one item costs the UI thread no pass over every item.
    void categoryNamesOffTheUiThread()
    {
        held();
        const int passes = CategoryService::_itemPassesOnUiThread();
        Row green = catalogueTestItem(11, QStringLiteral("Green tea"));
        green.insert(QStringLiteral("category"), QStringLiteral(" Tea "));
        green.insert(QStringLiteral("sub_category"), QStringLiteral("Green"));
        Row black = catalogueTestItem(12, QStringLiteral("Black tea"));
        black.insert(QStringLiteral("category"), QStringLiteral("Tea"));
        black.insert(QStringLiteral("sub_category"), QStringLiteral(" Black "));
        LocalDb::instance().upsertRows(QStringLiteral("items"), {green, black});
        const CategoryService service;
        const QStringList names = runTask(service.loadCategories());
        QCOMPARE(names.count(QStringLiteral("Tea")), 1);
        QVERIFY(names.contains(QStringLiteral("Cat 3")));
        QVERIFY(std::is_sorted(names.cbegin(), names.cend()));
        // A category's sub-categories are those of the items of exactly that category.
        QCOMPARE(runTask(service.loadSubcategories(QJsonValue(QStringLiteral("Tea")))), QStringList{QStringLiteral("Black")});
        QCOMPARE(runTask(service.loadSubcategories(QJsonValue(QStringLiteral("ALL")))),
                 (QStringList{QStringLiteral("Black"), QStringLiteral("Green")}));
        QCOMPARE(runTask(service.countItemsByCategory()).value(QStringLiteral("tea")), 2);
        QCOMPARE(CategoryService::_itemPassesOnUiThread(), passes);
    }

    // A change that names no rows: the next reader reads the whole catalogue again.
    void wholeChangeReadsAgain()
    {
        held();
        const int wholeReads = ItemCatalogue::shared().wholeReads();
        TableChanges::note(QStringLiteral("items"));
        QSignalSpy updated(&ItemCatalogue::shared(), &ItemCatalogue::updated);
        QTRY_VERIFY(!updated.isEmpty());
        QCOMPARE(held().rows.size(), qsizetype(kItems));
        QCOMPARE(ItemCatalogue::shared().wholeReads(), wholeReads + 1);
    }

    // The whole read runs on another thread than the UI thread, which goes on meanwhile; a
    // change made during it is there when it ends.
    void wholeReadOffTheUiThread()
    {
        held();
        TableChanges::note(QStringLiteral("items"));
        QSignalSpy updated(&ItemCatalogue::shared(), &ItemCatalogue::updated);
        QTRY_VERIFY(!updated.isEmpty());
        {
            const QMutexLocker hold(&m_lock);
            m_itemReadThreads.clear();
        }
        QCoro::Task<ItemCatalogue::Items> reading = ItemCatalogue::shared().items();
        // Written while the read may still run.
        LocalDb::instance().upsertRows(QStringLiteral("items"), {catalogueTestItem(7, QStringLiteral("Written meanwhile"))});
        const ItemCatalogue::Items items = runTask(std::move(reading));
        QCOMPARE(items.rows.size(), qsizetype(kItems));
        QTRY_COMPARE(heldRow(held(), 7).value(QStringLiteral("name_mm")).toString(), QStringLiteral("Written meanwhile"));
        const QMutexLocker hold(&m_lock);
        QVERIFY(!m_itemReadThreads.isEmpty());
        QVERIFY2(!m_itemReadThreads.contains(QThread::currentThread()), "the items were read on the UI thread");
    }
};

TOLVANE_TEST_MAIN(TstItemCatalogue)
#include "tst_item_catalogue.moc"
