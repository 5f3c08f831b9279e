// The return history: its search over item, category, sub-category, note and payment type, and
// the refund total it shows.

#include "support/test_support.h"

#include "core/theme/app_theme.h"
#include "features/returns/return_history_page.h"
#include "ground/f.h"
#include "shop/returns/return_history_filter.h"
#include "support/page_driving.h"
#include "support/page_shots.h"
#include "widgets/card_list_model.h"
#include "widgets/empty_state.h"

#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

#include <QTest>

namespace {

// Checks the return history's search and refund total at two levels, over the same small set of
// items and returns. One test drives a shown page: it types searches, reads the heading, total and
// empty state, and presses the PDF button. The other calls the filter functions directly, once per
// data row, first narrowing the returns and then totalling what is left. Expected counts and sums
// in both follow from the fixture rows, so changing a refund, note or payment type there changes
// them too.
QHash<QString, Row> returnHistoryItems()
{
    // The keys are item ids as text, while the returns hold item_id as a number, so a match
    // depends on 1 finding "1".
    return {{QStringLiteral("1"), Row{{"id", 1}, {"name_mm", "Cola"}, {"category", "Drinks"}, {"sub_category", "Soda"}}},
            {QStringLiteral("2"), Row{{"id", 2}, {"name_mm", "ဆန်"}, {"category", "Food"}, {"sub_category", "Rice"}}}};
}

Rows returnHistoryRows()
{
    // Return 12 names item 99, which the item map does not hold, and has no note, so its payment
    // type is what a search can still find it by.
    return {Row{{"id", 10}, {"item_id", 1}, {"refund_amount", 500}, {"payment_type", "CASH"}, {"note", "cap broken"}},
            Row{{"id", 11}, {"item_id", 2}, {"refund_amount", 300}, {"payment_type", "CREDIT"}, {"note", "wet bag"}},
            Row{{"id", 12}, {"item_id", 99}, {"refund_amount", 700}, {"payment_type", "CASH"}},
            Row{{"id", 13}, {"item_id", 1}, {"refund_amount", 300}, {"payment_type", "CREDIT"}, {"note", "ဖုံးပျောက်"}}};
}

}  // namespace

class TestReturnHistory : public QObject {
    Q_OBJECT

    static ReturnHistoryPage::Input pageInput(int* exports)
    {
        ReturnHistoryPage::Input in;
        in.returns = returnHistoryRows();
        // The shared rows carry no time; the page's cards print one, so it is added here, inside
        // the March range below.
        for (Row& r : in.returns)
            r.insert(QStringLiteral("returned_at"), QStringLiteral("2026-03-02T05:00:00Z"));
        in.itemsById = returnHistoryItems();
        in.range = DateRange{QDate(2026, 3, 1), QDate(2026, 3, 31)};
        // Equals the sum of all four refunds: 500 + 300 + 700 + 300.
        in.totalRefund = 1800;
        in.filterLabel = QStringLiteral("Drinks › Soda");
        // The page keeps a pointer to the caller's counter, so that counter must outlive the page.
        in.onExportPdf = [exports] { ++*exports; };
        in.cardOf = [](const Row& ret, const Row& item) {
            CardRow card;
            const QString name = item.value(QStringLiteral("name_mm")).toString();
            // An item row without a name gives the title "-".
            card.title = name.isEmpty() ? QStringLiteral("-") : name;
            card.lines << F::dateTime(F::Value(ret.value(QStringLiteral("returned_at")))) << ret.value(QStringLiteral("note")).toString();
            card.badge = F::mmk(ret.value(QStringLiteral("refund_amount")));
            return card;
        };
        return in;
    }

private slots:
    void initTestCase() { AppTheme::from(AppThemeSettings::lightDefault()).applyTo(*qApp, AppFontSize::medium); }

    // Typing narrows the list and the total (500 + 300 = 800); a search that matches nothing
    // shows 0 and the empty texts while the PDF button stays on and still runs the report.
    void pageSearchesAndExports()
    {
        PageDriving::setLanguage(QStringLiteral("en"));
        int exports = 0;
        auto page = PageDriving::shown(std::make_unique<ReturnHistoryPage>(pageInput(&exports)), QSize(420, 860));
        QCOMPARE(page->heading()->text(), QStringLiteral("Return History (4)"));
        QCOMPARE(page->refundValue()->text(), QStringLiteral("1,800 MMK"));
        QVERIFY(page->filterLine()->isVisible());
        QCOMPARE(page->filterLine()->text(), QStringLiteral("Drinks › Soda"));
        savePageShots(page.get(), QStringLiteral("return_history"));

        PageDriving::typeText(page->searchInput(), QStringLiteral("cola"));
        QCOMPARE(page->model()->rowCount(), 2);
        QCOMPARE(page->refundValue()->text(), QStringLiteral("800 MMK"));
        QCOMPARE(page->heading()->text(), QStringLiteral("Return History (2)"));

        PageDriving::typeInto(page->searchInput(), QStringLiteral("zzz"));
        QCOMPARE(page->heading()->text(), QStringLiteral("Return History (0)"));
        QVERIFY(page->empty()->isVisible());
        QCOMPARE(page->empty()->title(), QStringLiteral("No return history"));
        QVERIFY(page->pdfButton()->isEnabled());
        page->pdfButton()->click();
        QCOMPARE(exports, 1);
        savePageShots(page.get(), QStringLiteral("return_history_empty_search"));

        // With no returns at all the PDF button is off, unlike above, where returns exist and only
        // the search hides them.
        ReturnHistoryPage::Input none = pageInput(&exports);
        none.returns.clear();
        none.filterLabel.reset();
        ReturnHistoryPage empty(none);
        QVERIFY(!empty.pdfButton()->isEnabled());
        // This page is never shown, so isVisible() would be false in any case; isHidden() tells
        // that the line itself was hidden.
        QVERIFY(empty.filterLine()->isHidden());
    }

    void searchAndTotal_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QList<int>>("ids");
        QTest::addColumn<double>("refund");
        // Spaces alone count as no search. 9999 differs from the rows' real sum of 1800, so the
        // row proves the given total is passed through, not added up.
        QTest::newRow("none: the total handed in") << "  " << QList<int>{10, 11, 12, 13} << 9999.0;
        QTest::newRow("item name, any case") << "COLA" << QList<int>{10, 13} << 800.0;
        // 500 + 700, the second from the return whose item is unknown.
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
        // The search goes to both calls: here it picks the rows, and below it decides between the
        // given total and the sum of those rows.
        const Rows visible = ReturnHistoryFilter::visibleRows(returnHistoryRows(), returnHistoryItems(), search);
        QList<int> got;
        for (const Row& r : visible)
            got << r.value(QStringLiteral("id")).toInt();
        // Comparing lists also checks that the rows keep their original order.
        QCOMPARE(got, ids);
        QCOMPARE(ReturnHistoryFilter::visibleRefund(visible, search, 9999), refund);
    }
};

TOLVANE_TEST_MAIN(TestReturnHistory)
#include "tst_return_history.moc"
