// The A4 statements and reports of customers, suppliers, returns and expenses, built from rows
// as their pages hold them and read back with Qt PDF (texts, pages, file names); their first and
// last pages are saved as PNG to be looked at.

#include "documents/report_document.h"
#include "ground/f.h"
#include "shop/customers/customer_statement.h"
#include "shop/expenses/expense_report.h"
#include "shop/returns/return_report.h"
#include "shop/suppliers/supplier_statement.h"
#include "support/pdf_pages.h"
#include "support/test_support.h"

#include <QJsonObject>
#include <QTest>

namespace {

// The row depends on i and credit alone, so a test can predict what is printed: 2 × 1,500 gives
// the line total of 3,000. The day wraps after 28, so i = 27 gives March 28 and i = 28 March 1.
// Odd numbers get a Myanmar item name, and just i = 1 carries a note.
Row statementSale(int i, bool credit)
{
    return Row{{"id", i},
               {"moved_at", QStringLiteral("2026-03-%1T04:30:00.000Z").arg(1 + i % 28, 2, 10, QLatin1Char('0'))},
               {"items", QJsonObject{{"name_mm", i % 2 ? QStringLiteral("ဆန်အိတ် %1").arg(i) : QStringLiteral("Oil %1").arg(i)}}},
               {"payment_type", credit ? "CREDIT" : "CASH"},
               {"qty", 2},
               {"unit_price", 1500},
               {"line_total", 3000},
               {"note", i == 1 ? QStringLiteral("ပေးချေရန် ကျန်") : QString()}};
}

}  // namespace

// Qt Test calls the private slots in the order they are declared. A slot whose name ends in _data
// is not a test itself: it fills the table whose rows its partner reads with QFETCH, and the
// partner runs once per row.
class TestStatementPdfs : public QObject {
    Q_OBJECT

private slots:
    // Runs after each test and each data row, also after a failed one. The Burmese digit setting
    // outlives the test that makes it, and supplierStatementByRole() ends with it on, so without
    // this reset later tests would not find Latin digits such as those in 2,500 MMK.
    void cleanup() { F::setBurmeseDigits(false); }

    void customerStatement()
    {
        CustomerStatement::Input in;
        in.shopName = QStringLiteral("Golden Shop");
        in.customer = Row{{"name", "ဒေါ်မြမြ"}, {"phone", "09 420 111 222"}, {"address", " "}, {"debt", 6000}};
        // Each entry holds the sale's row, then what was paid and what remains: sale 0 is a cash
        // sale with 3,000 and 0, sales 1 and 2 are credit with 1,000 and 2,000, both pairs adding
        // up to the line total of 3,000.
        for (int i = 0; i < 3; ++i)
            in.sales.push_back({statementSale(i, i != 0), i == 0 ? 3000.0 : 1000.0, i == 0 ? 0.0 : 2000.0});
        // The figures cover the loaded sales and not just the three passed in: 4 cash and 8 credit
        // make 12, and 12 × 3,000 gives the 36,000 spent.
        in.loadedSales = 12;
        in.cashPurchases = 4;
        in.creditPurchases = 8;
        in.totalSpent = 36000;
        in.payments = {Row{{"paid_at", "2026-03-05T02:00:00Z"}, {"kind", "PAY"}, {"amount", 2000}, {"note", "KBZPay"}},
                       Row{{"paid_at", QJsonValue()}, {"amount", 500}}};
        PdfPages pdf(CustomerStatement::pdf(in));
        QCOMPARE(pdf.count(), 1);
        const QString text = pdf.text(0);
        // simplified() turns runs of spaces and line breaks into one space, so a phrase still
        // matches where the page wraps it.
        for (const char* expected : {"Golden Shop Customer Profile", "Customer:", "Phone: 09 420 111 222",
                                     "Total Spent (lifetime, before returns)", "36,000 MMK", "12 (4 cash, 8 credit)", "Current Debt",
                                     "Purchase History (filtered: 3 of 12)", "Remaining", "Payment History", "PAY"})
            QVERIFY2(text.simplified().contains(QString::fromUtf8(expected)), expected);
        QVERIFY(!text.contains(QStringLiteral("Address:")));  // blank after trimming
        QVERIFY(text.contains(QStringLiteral("Cash")) && text.contains(QStringLiteral("Credit")));
        pdf.savePngs(QStringLiteral("customer_statement"));

        // Every loaded sale shown: the plain heading; no payments: the caption row alone.
        QCOMPARE(CustomerStatement::historyHeading(12, 12), QStringLiteral("Purchase History"));
        in.loadedSales = 3;
        in.payments.clear();
        PdfPages plain(CustomerStatement::pdf(in));
        QVERIFY(plain.text(0).contains(QStringLiteral("Purchase History")));
        QVERIFY(!plain.text(0).contains(QStringLiteral("filtered")));
        QVERIFY(plain.text(0).contains(QStringLiteral("Payment History")));
    }

    // The Type column names a sale credit whatever the case of its payment type, as the
    // purchase counts above it do.
    void statementSaleType_data()
    {
        QTest::addColumn<QString>("paymentType");
        QTest::addColumn<QString>("shown");
        QTest::newRow("CREDIT") << "CREDIT" << "Credit";
        QTest::newRow("credit") << "credit" << "Credit";
        QTest::newRow("Credit") << "Credit" << "Credit";
        QTest::newRow("CASH") << "CASH" << "Cash";
        QTest::newRow("none") << "" << "Cash";
    }
    void statementSaleType()
    {
        QFETCH(QString, paymentType);
        QFETCH(QString, shown);
        CustomerStatement::Input in;
        in.shopName = QStringLiteral("Shop");
        in.customer = Row{{"name", "Ko Ko"}, {"debt", 0}};
        Row sale = statementSale(2, true);
        sale.insert(QStringLiteral("payment_type"), paymentType);
        in.sales.push_back({sale, 3000, 0});
        in.loadedSales = 1;
        PdfPages pdf(CustomerStatement::pdf(in));
        const QString flat = pdf.flatText(0);
        // The row reads its type, then its quantity and price (the item's name is a picture).
        const QString other = shown == u"Credit" ? QStringLiteral("Cash") : QStringLiteral("Credit");
        // The page's text is matched without spaces, so the quantity 2 and the price 1,500 MMK run
        // together as 21,500MMK. Joining the type to the front, as in Credit21,500MMK, ties the
        // word to this row; "Credit" alone could also come from another part of the page.
        QVERIFY2(flat.contains(shown + QStringLiteral("21,500MMK")), qPrintable(flat));
        QVERIFY2(!flat.contains(other + QStringLiteral("21,500MMK")), qPrintable(flat));
    }

    // A sale's returns stand under its quantity and its total.
    void statementSaleWithReturn()
    {
        CustomerStatement::Input in;
        in.shopName = QStringLiteral("Shop");
        in.customer = Row{{"name", "Ko Ko"}, {"debt", 3400}};
        Row sale = statementSale(2, true);
        sale.insert(QStringLiteral("qty"), 4);
        sale.insert(QStringLiteral("unit_price"), 6700);
        sale.insert(QStringLiteral("line_total"), 26800);
        // The last two values are the returned quantity and its refund. The figures fit together:
        // 4 × 6,700 is 26,800, the 2 returned take off 13,400, and with 10,000 paid 3,400 remains.
        in.sales.push_back({sale, 10000, 3400, 2, 13400});
        // This sale leaves out the returned quantity and refund, so the count of one further down
        // proves that a sale without returns gets no such line.
        in.sales.push_back({statementSale(4, true), 1000, 2000});
        in.loadedSales = 2;
        PdfPages pdf(CustomerStatement::pdf(in));
        const QString flat = pdf.flatText(0);
        for (const char* expected : {"(2returned)", "(refund13,400MMK)", "26,800MMK", "10,000MMK", "3,400MMK"})
            QVERIFY2(flat.contains(QString::fromLatin1(expected)), qPrintable(flat));
        QCOMPARE(flat.count(QStringLiteral("returned")), 1);
        pdf.savePngs(QStringLiteral("customer_statement_return_line"));
    }

    void statementFileNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("customer");
        QTest::addColumn<QString>("supplier");
        QTest::newRow("spaces") << "Golden Rice" << "customer_profile_Golden Rice.pdf" << "supplier_credit_Golden Rice.pdf";
        QTest::newRow("slash") << "U Ba/Kyaw" << "customer_profile_U Ba_Kyaw.pdf" << "supplier_credit_U Ba_Kyaw.pdf";
        QTest::newRow("myanmar") << "ဦးမောင်မောင်" << "customer_profile_ဦးမောင်မောင်.pdf" << "supplier_credit_ဦးမောင်မောင်.pdf";
        QTest::newRow("none") << "" << "customer_profile_-.pdf" << "supplier_credit_-.pdf";
        // Two dots and a backslash, twice, are six characters that each become an underscore; with
        // the one already after "profile" that makes seven. No path separator is left in the name.
        QTest::newRow("path") << "..\\..\\x" << "customer_profile_______x.pdf" << "supplier_credit_______x.pdf";
    }
    void statementFileNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, customer);
        QFETCH(QString, supplier);
        // An empty name gives a row without the name field at all, so the dash is tested for a
        // missing value and not for an empty one.
        const Row row = name.isEmpty() ? Row{} : Row{{"name", name}};
        QCOMPARE(CustomerStatement::fileName(row), customer);
        QCOMPARE(SupplierStatement::fileName(row), supplier);
    }

    void supplierStatementByRole()
    {
        SupplierStatement::Input in;
        in.shopName = QStringLiteral("Golden Shop");
        in.supplier = Row{{"name", "ရွှေဆန် ကုန်သည်"}, {"debt", 125000}};
        // Every fifth purchase, 24 of the 120, has a plain string where the item object belongs;
        // the statement must still be built with such rows in it.
        for (int i = 0; i < 120; ++i)
            in.purchases.append(Row{{"moved_at", "2026-02-01T03:00:00Z"},
                                    {"items", i % 5 ? QJsonValue(QJsonObject{{"name_mm", "ဆန် ၅ ကီလို"}}) : QJsonValue("broken")},
                                    {"qty", 10},
                                    {"cost_price", 900},
                                    {"line_total", 9000}});
        // The amounts agree: 120 × 9,000 is 1,080,000 in purchases, less 955,000 paid leaves the
        // debt of 125,000.
        in.paidTotal = 955000;
        // The same input is printed for an admin with Latin digits, then for staff with Burmese
        // digits. The setting has to be made before pdf(), where the money is formatted.
        for (const bool admin : {true, false}) {
            in.isAdmin = admin;
            F::setBurmeseDigits(!admin);
            PdfPages pdf(SupplierStatement::pdf(in));
            QVERIFY(pdf.count() >= 3);  // a long list runs on
            const QString first = pdf.text(0);
            QVERIFY(first.contains(QStringLiteral("Golden Shop Supplier Credit")));
            QVERIFY(first.contains(QStringLiteral("Purchase Items")));
            QCOMPARE(first.contains(QStringLiteral("Cost")), admin);
            if (admin) {
                QVERIFY(first.contains(QStringLiteral("Current Debt: 125,000 MMK")));
                QVERIFY(first.contains(QStringLiteral("1,080,000 MMK")));  // the purchases' sum
            } else {
                QVERIFY(first.contains(QStringLiteral("၁၂၅,၀၀၀ MMK")));  // Burmese digits in money...
                QVERIFY(first.contains(QStringLiteral("2026-02-01")));   // ...never in dates
            }
            QVERIFY(!pdf.text(pdf.count() - 1).contains(QStringLiteral("Purchase Items")));
            pdf.savePngs(admin ? QStringLiteral("supplier_statement_admin") : QStringLiteral("supplier_statement_staff"));
        }
    }

    // A payment at a checkout is stored per sale line; the statement lists it once per receipt.
    void statementPaymentsPerReceipt_data()
    {
        QTest::addColumn<Rows>("payments");
        QTest::addColumn<QList<double>>("amounts");
        // Makes one payment row as a checkout stores it, tied to a sale line by stock_movement_id.
        // Lines of one checkout share paid_at, tender and note and differ in i and, where the
        // split is uneven, in amount.
        const auto line = [](int i, double amount, const char* at) {
            return Row{{"paid_at", at}, {"kind", "PAY"}, {"amount", amount}, {"note", "Paid at time of sale"},
                       {"tender", "CASH"}, {"stock_movement_id", QStringLiteral("m-%1").arg(i)}};
        };
        Rows checkout;
        double spread = 0;
        for (int i = 0; i < 45; ++i) {
            // 30 × 67 is 2,010 and 15 × 66 is 990, together 3,000.
            const double share = i < 30 ? 67 : 66;  // 3,000 over 45 lines in whole kyat
            spread += share;
            checkout << line(i, share, "2026-03-05T02:00:00Z");
        }
        QCOMPARE(spread, 3000.0);
        // It has neither stock_movement_id nor tender, unlike the lines above, and must not be
        // merged, not even with an identical payment of the same moment, as the last data row
        // shows.
        const Row general{{"paid_at", "2026-03-04T02:00:00Z"}, {"kind", "PAY"}, {"amount", 500}, {"note", "cash"}};
        QTest::newRow("45 lines of one checkout") << (checkout + Rows{general}) << QList<double>{3000, 500};
        QTest::newRow("two checkouts") << Rows{line(1, 100, "2026-03-05T02:00:00Z"), line(2, 200, "2026-03-05T02:00:00Z"),
                                              line(3, 50, "2026-03-04T09:00:00Z")}
                                       << QList<double>{300, 50};
        QTest::newRow("general payments of one moment stay apart")
            << Rows{general, general} << QList<double>{500, 500};
    }
    void statementPaymentsPerReceipt()
    {
        QFETCH(Rows, payments);
        QFETCH(QList<double>, amounts);
        QList<double> listed;
        for (const Row& row : CustomerStatement::paymentRows(payments))
            listed << row.value(QStringLiteral("amount")).toDouble();
        QCOMPARE(listed, amounts);
    }

    // The summary adds up: the debt held before the listed purchases and payments stands as its
    // own box; a purchase paid in cash never entered the debt.
    void supplierStatementAddsUp_data()
    {
        QTest::addColumn<double>("debt");
        QTest::addColumn<QList<double>>("credit");
        QTest::addColumn<QList<double>>("cash");
        QTest::addColumn<double>("paid");
        QTest::addColumn<double>("opening");
        QTest::addColumn<QString>("sumLine");
        // The opening debt is the debt with the listed credit purchases taken off and the payments
        // added back: 154,992 − 4,992 + 0 = 150,000.
        QTest::newRow("opening debt, one purchase, nothing paid")
            << 154992.0 << QList<double>{4992} << QList<double>{} << 0.0 << 150000.0
            << QStringLiteral("Opening Debt + Purchase - Paid = Balance");
        QTest::newRow("no opening debt, paid part")
            << 6000.0 << QList<double>{5000, 3000} << QList<double>{} << 2000.0 << 0.0
            << QStringLiteral("Opening Debt + Purchase - Paid = Balance");
        // 10,000 − 4,000 + 1,000 = 7,000. The cash purchase of 2,500 counts among the purchases
        // and is taken off again as paid at purchase, so it leaves the opening debt as it is.
        QTest::newRow("a cash purchase")
            << 10000.0 << QList<double>{4000} << QList<double>{2500} << 1000.0 << 7000.0
            << QStringLiteral("Opening Debt + Purchase - Paid at purchase (2,500 MMK) - Paid = Balance");
    }
    void supplierStatementAddsUp()
    {
        QFETCH(double, debt);
        QFETCH(QList<double>, credit);
        QFETCH(QList<double>, cash);
        QFETCH(double, paid);
        QFETCH(double, opening);
        QFETCH(QString, sumLine);
        SupplierStatement::Input in;
        in.shopName = QStringLiteral("Golden Shop");
        in.supplier = Row{{"name", "Golden Rice"}, {"debt", debt}};
        for (const double t : credit)
            in.purchases.append(Row{{"moved_at", "2026-02-01T03:00:00Z"}, {"qty", 1}, {"line_total", t}, {"payment_type", "CREDIT"}});
        for (const double t : cash)
            in.purchases.append(Row{{"moved_at", "2026-02-01T03:00:00Z"}, {"qty", 1}, {"line_total", t}, {"payment_type", "CASH"}});
        in.paidTotal = paid;
        const SupplierStatement::Figures f = SupplierStatement::figures(in);
        QCOMPARE(f.opening, opening);
        // Has to hold for each data row; for the cash purchase it reads 7,000 + 6,500 − 2,500 −
        // 1,000 = 10,000.
        QCOMPARE(f.opening + f.purchase - f.paidAtPurchase - f.paid, f.balance);
        const QString text = PdfPages(SupplierStatement::pdf(in)).text(0);
        QVERIFY2(text.contains(QStringLiteral("Opening Debt")), qPrintable(text));
        QVERIFY2(text.contains(F::mmk(opening)), qPrintable(text));
        QVERIFY2(text.simplified().contains(sumLine), qPrintable(text));
    }

    void returnReportWithFilter()
    {
        ReturnReport::Input in;
        in.shopName = QStringLiteral("Golden Shop");
        in.itemsById.insert(QStringLiteral("7"), Row{{"id", 7}, {"name_mm", "ကော်ဖီ"}});
        // Item 99 has no entry in itemsById, and its return has no payment type or note. Its 300
        // still counts towards the refund total: 500 + 300 = 800.
        in.returns = {Row{{"item_id", 7}, {"qty", 2}, {"refund_amount", 500}, {"payment_type", "CASH"},
                          {"note", "ပုလင်းကွဲ"}, {"returned_at", "2026-03-02T05:00:00Z"}},
                      Row{{"item_id", 99}, {"qty", 1}, {"refund_amount", 300}, {"returned_at", "2026-03-01T05:00:00Z"}}};
        in.start = QDate(2026, 3, 1);
        in.end = QDate(2026, 3, 31);
        in.filterLabel = QStringLiteral("Drinks › Coffee");
        PdfPages pdf(ReturnReport::pdf(in));
        const QString text = pdf.text(0);
        for (const char* expected : {"Golden Shop Return / Refund Report", "Date: 2026-03-01 to 2026-03-31",
                                     "Total refund: 800 MMK", "Refund", "Pay", "CASH"})
            QVERIFY2(text.contains(QString::fromUtf8(expected)), expected);
        pdf.savePngs(QStringLiteral("return_report"));
        QCOMPARE(ReturnReport::fileName(QDateTime(QDate(2026, 3, 9), QTime(14, 5))),
                 QStringLiteral("varnhedge_return_refund_20260309_1405.pdf"));
    }

    // 300 expenses run over several pages; the expense table's header stands on the first only.
    void expenseReportOverPages()
    {
        ExpenseReport::Input in;
        in.shopName = QStringLiteral("My Shop");
        qint64 total = 0;
        // Gaps are spread over the rows: each tenth has a null title, each third a null category
        // and each even one an empty note. The amounts run from 1,000 to 1,299, so the total is
        // 300 × 1,000 + 44,850 = 344,850.
        for (int i = 0; i < 300; ++i) {
            const qint64 amount = 1000 + i;
            total += amount;
            in.rows.append(Row{{"expense_date", QStringLiteral("2026-03-%1").arg(1 + i % 28, 2, 10, QLatin1Char('0'))},
                               {"title", i % 10 ? QJsonValue(QStringLiteral("မီးဖိုး %1").arg(i)) : QJsonValue()},
                               {"category", i % 3 ? QJsonValue("Fuel") : QJsonValue()},
                               {"amount", amount},
                               {"note", i % 2 ? QStringLiteral("n%1").arg(i) : QString()}});
        }
        in.categoryTotals = {{QStringLiteral("Fuel"), 200000}, {QStringLiteral("Other"), 100150}};
        in.start = QDate(2026, 3, 1);
        in.end = QDate(2026, 3, 31);
        in.total = total;
        PdfPages pdf(ExpenseReport::pdf(in));
        QVERIFY(pdf.count() >= 4);
        const QString first = pdf.text(0);
        for (const char* expected : {"My Shop Expense Report", "Date: 2026-03-01 to 2026-03-31", "Total Expense: 344,850 MMK",
                                     "Category Summary", "Expense List", "Title"})
            QVERIFY2(first.contains(QString::fromUtf8(expected)), expected);
        // Starts at the second page. No row holds the word "Title", so finding it there would mean
        // that the table header is repeated.
        for (int p = 1; p < pdf.count(); ++p)
            QVERIFY(!pdf.text(p).contains(QStringLiteral("Title")));
        pdf.savePngs(QStringLiteral("expense_report"));
        // The 59 seconds are dropped and not rounded up, so the name still ends in 1405.
        QCOMPARE(ExpenseReport::fileName(QDateTime(QDate(2026, 3, 9), QTime(14, 5, 59))),
                 QStringLiteral("varnhedge_expense_report_20260309_1405.pdf"));
    }
};

TOLVANE_TEST_MAIN(TestStatementPdfs)
#include "tst_statement_pdfs.moc"
