// The low-stock page's lists on their own: expiry dates as the local copy may hold them (a
// date, a date-time, free text) and the boundaries of both lists.

#include "support/test_support.h"

#include "shop/catalogue/item_row.h"
#include "shop/stock/low_stock_lists.h"

#include <QTest>

class TstLowStockLists : public QObject {
    Q_OBJECT
private slots:
    void daysUntilExpiry_data()
    {
        QTest::addColumn<QJsonValue>("expiry");
        QTest::addColumn<int>("days");  // -999: none
        QTest::newRow("today") << QJsonValue("2026-03-10") << 0;
        QTest::newRow("yesterday") << QJsonValue("2026-03-09") << -1;
        QTest::newRow("date-time keeps its calendar date") << QJsonValue("2026-03-13T23:30:00") << 3;
        QTest::newRow("across a month") << QJsonValue("2026-04-09") << 30;
        QTest::newRow("free text") << QJsonValue("next week") << -999;
        QTest::newRow("blank") << QJsonValue("") << -999;
        QTest::newRow("null") << QJsonValue(QJsonValue::Null) << -999;
    }
    void daysUntilExpiry()
    {
        QFETCH(QJsonValue, expiry);
        const std::optional<int> days = LowStockLists::daysUntilExpiry(Row{{"expiry_date", expiry}}, QDate(2026, 3, 10));
        QTEST(days.value_or(-999), "days");
    }

    // Low at 5 pieces without an alert quantity and not at 6; out at 0 or less; the 30-day
    // window closed at 30; deleted items (true or "TRUE") in neither list.
    void boundaries()
    {
        const QDate today(2026, 3, 10);
        const Rows items{Row{{"id", "a"}, {"name_mm", "A"}},
                         Row{{"id", "b"}, {"name_mm", "B"}},
                         Row{{"id", "c"}, {"name_mm", "C"}, {"alert_qty", "0"}, {"expiry_date", "2026-04-09"}},
                         Row{{"id", "d"}, {"name_mm", "D"}, {"expiry_date", "2026-04-10"}},
                         Row{{"id", "e"}, {"name_mm", "E"}, {"is_deleted", "TRUE"}},
                         Row{{"id", "f"}, {"name_mm", "F"}, {"is_deleted", true}, {"expiry_date", "2026-03-10"}}};
        const QHash<QString, double> qty{{"a", 5}, {"b", 6}, {"c", -1}, {"d", 100}};
        const LowStockLists::Built built = LowStockLists::build(items, qty, today);
        QStringList low;
        for (const Row& r : built.low)
            low << r.value(QStringLiteral("name_mm")).toString();
        QCOMPARE(low, (QStringList{"A", "C"}));
        QCOMPARE(built.expiring.size(), 1);
        QCOMPARE(built.expiring[0].value(ItemRow::kCurrentQty).toDouble(), -1.0);
        QCOMPARE(LowStockLists::outCount(built.low), 1);
        QCOMPARE(LowStockLists::lowCount(built.low), 1);
    }
};

TOLVANE_TEST_MAIN(TstLowStockLists)
#include "tst_low_stock_lists.moc"
