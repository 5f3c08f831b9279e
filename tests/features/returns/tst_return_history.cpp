// The return history: its search over item, category, sub-category, note and payment type, and
// the refund total it shows.

#include "support/test_support.h"

#include "features/returns/return_history_filter.h"

#include <QTest>

namespace {

QHash<QString, Row> returnHistoryItems()
{
    return {{QStringLiteral("1"), Row{{"id", 1}, {"name_mm", "Cola"}, {"category", "Drinks"}, {"sub_category", "Soda"}}},
            {QStringLiteral("2"), Row{{"id", 2}, {"name_mm", "ဆန်"}, {"category", "Food"}, {"sub_category", "Rice"}}}};
}

Rows returnHistoryRows()
{
    return {Row{{"id", 10}, {"item_id", 1}, {"refund_amount", 500}, {"payment_type", "CASH"}, {"note", "cap broken"}},
            Row{{"id", 11}, {"item_id", 2}, {"refund_amount", 300}, {"payment_type", "CREDIT"}, {"note", "wet bag"}},
            Row{{"id", 12}, {"item_id", 99}, {"refund_amount", 700}, {"payment_type", "CASH"}},
            Row{{"id", 13}, {"item_id", 1}, {"refund_amount", 300}, {"payment_type", "CREDIT"}, {"note", "ဖုံးပျောက်"}}};
}

}  // namespace

class TestReturnHistory : public QObject {
    Q_OBJECT

private slots:
    void searchAndTotal_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QList<int>>("ids");
        QTest::addColumn<double>("refund");
        QTest::newRow("none: the total handed in") << "  " << QList<int>{10, 11, 12, 13} << 9999.0;
        QTest::newRow("item name, any case") << "COLA" << QList<int>{10, 13} << 800.0;
        QTest::newRow("payment type") << "cash" << QList<int>{10, 12} << 1200.0;
        QTest::newRow("sub-category") << "rice" << QList<int>{11} << 300.0;
        QTest::newRow("myanmar note") << "ဖုံး" << QList<int>{13} << 300.0;
        QTest::newRow("nothing") << "zzz" << QList<int>{} << 0.0;
    }
    void searchAndTotal()
    {
        QFETCH(QString, search);
        QFETCH(QList<int>, ids);
        QFETCH(double, refund);
        const Rows visible = ReturnHistoryFilter::visibleRows(returnHistoryRows(), returnHistoryItems(), search);
        QList<int> got;
        for (const Row& r : visible)
            got << r.value(QStringLiteral("id")).toInt();
        QCOMPARE(got, ids);
        QCOMPARE(ReturnHistoryFilter::visibleRefund(visible, search, 9999), refund);
    }
};

TOLVANE_TEST_MAIN(TestReturnHistory)
#include "tst_return_history.moc"
