// A stock count stands as of its own time, whichever device reaches the stand-in first (over a
// real socket). Two devices: this one, offline, with the app's local copy and its outbox, and
// another one that sends its write straight to the backend. The records say 76 pieces; the count
// finds 75 on the shelf; one piece is sold, before or after the count. A sale before the count was
// already gone when the shelf was counted (75 stays); a sale after it takes the shelf to 74. The
// backend and this device's local copy, after its sync, agree on that in every order.

#include "data/offline_writes.h"
#include "data/stock_take_line.h"
#include "dev_backend.h"
#include "ground/iso_time.h"
#include "ground/row_value.h"
#include "platform/backend/backend_client.h"
#include "support/local_rows.h"
#include "support/offline_writes_bed.h"
#include "support/test_support.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QUuid>

namespace {

QString newUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Pieces on hand of an item in a list of movement rows: "IN" adds, "OUT" takes away.
template <typename Movements>
double onHandIn(const Movements& rows, const QString& itemId)
{
    double qty = 0;
    for (const auto& v : rows) {
        const QJsonObject row = QJsonValue(v).toObject();
        if (RowValue::text(row.value(QStringLiteral("item_id"))) != itemId)
            continue;
        const QString direction = row.value(QStringLiteral("direction")).toString().toUpper();
        qty += (direction == u"IN" ? 1 : direction == u"OUT" ? -1 : 0) * row.value(QStringLiteral("qty")).toDouble();
    }
    return qty;
}

// A count stands as of its own time on a backend that takes the count's time: a migrated one.
DevBackend::Options migratedBackend()
{
    DevBackend::Options options;
    options.migratedWrites = true;
    return options;
}

}  // namespace

class TstStockCountSync : public QObject {
    Q_OBJECT
    OfflineWritesBed bed{migratedBackend()};

    OfflineWrites::CheckoutInput saleOfOne()
    {
        OfflineWrites::CheckoutInput in;
        in.receiptNo = QStringLiteral("R-") + newUuid().left(8);
        in.paymentType = QStringLiteral("CASH");
        in.tender = QStringLiteral("CASH");
        in.createdAt = QDateTime::currentDateTime();
        CheckoutLine line;
        line.itemId = bed.itemId(1);
        line.name = QStringLiteral("Rice 1 pyi");
        line.qty = 1;
        line.salePrice = 4700;
        line.lineTotal = 4700;
        in.lines = {line};
        in.subtotal = in.total = 4700;
        return in;
    }

    double serverOnHand() { return onHandIn(bed.serverRows(QStringLiteral("stock_movements")), bed.itemId(1)); }
    double localOnHand()
    {
        Rows rows = localRowsOf(QStringLiteral("stock_movements"));
        QJsonArray movements;
        for (const Row& r : rows)
            movements.append(QJsonObject(r));
        return onHandIn(movements, bed.itemId(1));
    }

private slots:
    void initTestCase() { QVERIFY(bed.start()); }

    void init()
    {
        bed.freshShop();
        bed.backend().insertRows(bed.shopId(), QStringLiteral("items"),
                                 QJsonArray{QJsonObject{{"id", bed.itemId(1)}, {"name_mm", "Rice 1 pyi"}, {"sale_price", 4700}}});
        bed.backend().insertRows(
            bed.shopId(), QStringLiteral("stock_movements"),
            QJsonArray{QJsonObject{{"item_id", bed.itemId(1)}, {"direction", "IN"}, {"qty", 76}, {"reason", "PURCHASE"},
                                   {"moved_at", IsoTime::format(QDateTime::currentDateTimeUtc().addSecs(-3600))}}});
        OfflineWritesBed::goOnline();
        bed.sync({QStringLiteral("items"), QStringLiteral("stock_movements")});
        OfflineWritesBed::goOffline();
        QCOMPARE(localOnHand(), 76.0);
    }

    void countStandsAsOfItsTime_data()
    {
        QTest::addColumn<bool>("thisDeviceCounts");  // else this device sells and the other counts
        QTest::addColumn<bool>("saleBeforeCount");
        QTest::addColumn<bool>("thisDeviceSendsFirst");
        QTest::addColumn<double>("onHand");
        QTest::newRow("this device counts, sale before the count, count arrives first") << true << true << true << 75.0;
        QTest::newRow("this device counts, sale before the count, sale arrives first") << true << true << false << 75.0;
        QTest::newRow("this device counts, sale after the count, count arrives first") << true << false << true << 74.0;
        QTest::newRow("this device counts, sale after the count, sale arrives first") << true << false << false << 74.0;
        QTest::newRow("this device sells, sale before the count, sale arrives first") << false << true << true << 75.0;
        QTest::newRow("this device sells, sale before the count, count arrives first") << false << true << false << 75.0;
        QTest::newRow("this device sells, sale after the count, sale arrives first") << false << false << true << 74.0;
        QTest::newRow("this device sells, sale after the count, count arrives first") << false << false << false << 74.0;
    }
    void countStandsAsOfItsTime()
    {
        QFETCH(bool, thisDeviceCounts);
        QFETCH(bool, saleBeforeCount);
        QFETCH(bool, thisDeviceSendsFirst);
        QFETCH(double, onHand);

        BackendClient otherDevice(bed.backend().url(), bed.backend().key());
        otherDevice.setAccessToken(bed.backend().accessTokenFor(bed.userId()));
        QString otherFunction;
        QJsonObject otherArgs;

        // Each device makes its write at its own moment; this one keeps it in its outbox, the other
        // keeps it until it sends.
        const auto sell = [&] {
            if (thisDeviceCounts) {
                otherFunction = QStringLiteral("checkout_v1");
                otherArgs = {{"p_client_op_id", newUuid()}, {"p_payload", OfflineWrites::_checkoutPayload(saleOfOne(), std::nullopt)}};
            } else {
                QVERIFY(runTask(OfflineWrites::checkout(saleOfOne())).queued);
            }
        };
        const auto count = [&] {
            if (thisDeviceCounts) {
                const QList<StockTakeLine> lines{{bed.itemId(1), localOnHand(), 75}};
                QVERIFY(runTask(OfflineWrites::applyStockTake(lines, QString(), QDateTime::currentDateTime(), newUuid())).queued);
            } else {
                otherFunction = QStringLiteral("apply_stock_take_v1");
                otherArgs = {{"p_client_op_id", newUuid()},
                             {"p_stock_take_id", newUuid()},
                             {"p_started_at", IsoTime::now()},
                             {"p_counted_at", IsoTime::now()},
                             {"p_lines", QJsonArray{QJsonObject{{"item_id", bed.itemId(1)}, {"counted_qty", 75}, {"system_qty", 76}}}}};
            }
        };
        if (saleBeforeCount) {
            sell();
            QTest::qWait(20);
            count();
        } else {
            count();
            QTest::qWait(20);
            sell();
        }

        const auto sendOther = [&] { runTask(otherDevice.rpc(otherFunction, otherArgs)); };
        OfflineWritesBed::goOnline();
        if (thisDeviceSendsFirst) {
            bed.sync({QStringLiteral("stock_movements")});
            sendOther();
        } else {
            sendOther();
        }
        bed.sync({QStringLiteral("stock_movements"), QStringLiteral("stock_take_lines")});
        OfflineWritesBed::goOffline();

        QCOMPARE(serverOnHand(), onHand);
        QCOMPARE(localOnHand(), onHand);
        // The count's line holds what it saw at its time.
        const QJsonArray lines = bed.serverRows(QStringLiteral("stock_take_lines"));
        QCOMPARE(lines.size(), 1);
        const double seenAtCount = saleBeforeCount ? 75.0 : 76.0;
        QCOMPARE(lines.first().toObject().value(QStringLiteral("system_qty")).toDouble(), seenAtCount);
    }

    // The same stock take sent again (the device was stopped after the backend took it and before
    // it marked it sent) changes nothing more.
    void repeatedCountChangesNothing()
    {
        const QList<StockTakeLine> lines{{bed.itemId(1), 76, 75}};
        QVERIFY(runTask(OfflineWrites::applyStockTake(lines, QString(), QDateTime::currentDateTime(), newUuid())).queued);
        OfflineWritesBed::goOnline();
        bed.sync({QStringLiteral("stock_movements")});
        const QList<QJsonObject> calls = bed.callsOf(QStringLiteral("apply_stock_take_v1"));
        QCOMPARE(calls.size(), 1);
        BackendClient again(bed.backend().url(), bed.backend().key());
        again.setAccessToken(bed.backend().accessTokenFor(bed.userId()));
        runTask(again.rpc(QStringLiteral("apply_stock_take_v1"), calls.first()));
        OfflineWritesBed::goOffline();
        QCOMPARE(serverOnHand(), 75.0);
        QCOMPARE(bed.serverRows(QStringLiteral("stock_take_lines")).size(), 1);
    }
};

TOLVANE_TEST_MAIN(TstStockCountSync)
#include "tst_stock_count_sync.moc"
