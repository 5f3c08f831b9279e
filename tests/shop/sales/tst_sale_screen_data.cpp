// The sale screen's items read from the server, as they are before the device's copy has been
// synced (a first sign-in's pull under way): deleted items dropped, each with its stock and its
// pieces sold, sorted by name; the list is worked on off the UI thread, which makes no pass
// over it.

#include "support/test_support.h"

#include "data/db.h"
#include "data/local_query.h"
#include "data/sync_engine.h"
#include "ground/whole_list_passes.h"
#include "shop/catalogue/item_row.h"
#include "shop/sales/sale_screen_data.h"
#include "support/offline_writes_bed.h"

#include <QJsonArray>

class TstSaleScreenData : public QObject {
    Q_OBJECT

    OfflineWritesBed bed;

    void seedServer()
    {
        QJsonArray items;
        // Named out of order, one of them deleted.
        const QStringList names{QStringLiteral("Tea"), QStringLiteral("Bread"), QStringLiteral("Zinc"), QStringLiteral("Apple")};
        for (int n = 0; n < names.size(); ++n)
            items.append(QJsonObject{{"id", bed.itemId(n)}, {"name_mm", names.at(n)}, {"purchase_price", 80},
                                     {"sale_price", 100}, {"is_deleted", n == 2}});
        bed.backend().insertRows(bed.shopId(), QStringLiteral("items"), items);
        bed.backend().insertRows(
            bed.shopId(), QStringLiteral("stock_movements"),
            QJsonArray{QJsonObject{{"item_id", bed.itemId(0)}, {"direction", "IN"}, {"reason", "PURCHASE"}, {"qty", 10},
                                   {"payment_type", "CASH"}},
                       QJsonObject{{"item_id", bed.itemId(0)}, {"direction", "OUT"}, {"reason", "SALE"}, {"qty", 3},
                                   {"payment_type", "CASH"}},
                       QJsonObject{{"item_id", bed.itemId(3)}, {"direction", "IN"}, {"reason", "PURCHASE"}, {"qty", 5},
                                   {"payment_type", "CASH"}}});
    }

private slots:
    void initTestCase()
    {
        QVERIFY(bed.start());
        Db::setLocalRunner(localQueryRunner());
    }

    void init()
    {
        bed.freshShop();
        seedServer();
        OfflineWritesBed::goOnline();
        SyncEngine::status().set(SyncStatus{});  // no sync of the copy has completed
    }

    void readFromTheServerOffTheUiThread()
    {
        QVERIFY(!SaleScreenData::readsDeviceCopy());
        bed.backend().clearRequests();
        const int passes = WholeListPasses::onUiThread();
        const SaleScreenData::Items items = runTask(SaleScreenData::loadItems(false, false));
        QVERIFY(bed.backend().requestCount(QStringLiteral("/rest/v1/items")) > 0);  // the server's items
        QCOMPARE(WholeListPasses::onUiThread(), passes);

        QStringList names;
        QList<double> stock;
        for (const Row& row : items.rows) {
            names << row.value(QStringLiteral("name_mm")).toString();
            stock << row.value(ItemRow::kCurrentQty).toDouble();
        }
        QCOMPARE(names, (QStringList{QStringLiteral("Apple"), QStringLiteral("Bread"), QStringLiteral("Tea")}));
        QCOMPARE(stock, (QList<double>{5, 0, 7}));
        QCOMPARE(items.sold.value(bed.itemId(0)), 3.0);
    }
};

QTEST_MAIN(TstSaleScreenData)
#include "tst_sale_screen_data.moc"
