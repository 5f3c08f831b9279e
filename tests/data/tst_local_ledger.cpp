// The local ledger sums behind offline stock balances: directions in any letter case, other
// directions and rows without an item ignored, quantities read leniently.

#include "support/test_support.h"

#include "data/local_db.h"
#include "data/local_ledger.h"

#include <QJsonArray>

// Writes a handful of stock movements to a fresh database in a temporary folder, asks for the
// stock sums once, and compares the net quantity and the sold quantity of each item.
class TstLocalLedger : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    void sums()
    {
        LocalDb db(m_dir.filePath(QStringLiteral("ledger.db")));
        Rows rows;
        int n = 0;
        // Ids m1 to m10 come from the counter, so no row replaces another in the upsert.
        auto move = [&](const QJsonValue& item, const char* direction, const QJsonValue& qty) {
            Row r{{"id", QStringLiteral("m%1").arg(++n)}, {"item_id", item}, {"direction", direction}};
            if (!qty.isUndefined())
                r.insert(QStringLiteral("qty"), qty);
            rows << r;
        };
        move(QJsonValue("a"), "IN", QJsonValue(10));
        move(QJsonValue("a"), "in", QJsonValue("1,200"));                  // grouping comma
        move(QJsonValue("a"), "Out", QJsonValue(QStringLiteral("၁၂")));    // Myanmar digits
        move(QJsonValue("a"), "OUT", QJsonValue("abc"));                   // unreadable: 0
        move(QJsonValue("a"), "MOVE", QJsonValue(99));                     // not a direction
        move(QJsonValue("a"), "", QJsonValue(99));
        move(QJsonValue("b"), "out", QJsonValue(2.5));
        move(QJsonValue("b"), "in", QJsonValue());                         // missing: 0
        move(QJsonValue(""), "in", QJsonValue(7));                         // no item
        move(QJsonValue(QJsonValue::Null), "in", QJsonValue(7));
        db.upsertRows(QStringLiteral("stock_movements"), rows);

        const LocalLedger::Sums sums = LocalLedger::stockSums(db);
        // Two items remain: the empty and the null item id give no entry of their own.
        QCOMPARE(sums.qty.size(), 2);
        // 10 and 1200 come in, 12 goes out and the unreadable OUT counts as 0, which leaves 1198;
        // the two rows of 99 do not count.
        QCOMPARE(sums.qty.value(QStringLiteral("a")), 10.0 + 1200 - 12);
        QCOMPARE(sums.sold.value(QStringLiteral("a")), 12.0);
        // Stock may go below zero: 0 in minus 2.5 out, while the sold sum stays positive.
        QCOMPARE(sums.qty.value(QStringLiteral("b")), -2.5);
        QCOMPARE(sums.sold.value(QStringLiteral("b")), 2.5);
    }
};

TOLVANE_TEST_MAIN(TstLocalLedger)
#include "tst_local_ledger.moc"
