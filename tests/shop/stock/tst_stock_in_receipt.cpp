// The Stock IN receipt as typed: the checks in order, the cost lines by piece and by pack, the
// note, and the limits that keep counts and amounts from overflowing.

#include "support/test_support.h"

#include "shop/stock/stock_in_receipt.h"

using Line = StockInReceipt::CostLine;
using Refusal = StockInReceipt::Refusal;
// Test tables carry their cells through Qt's meta-type system, so both types are declared here, at
// global scope and ahead of the first table that uses them.
Q_DECLARE_METATYPE(QList<StockInReceipt::CostLine>)
Q_DECLARE_METATYPE(StockInReceipt::Refusal)

namespace {
// Pays in cash and names no supplier, which check() accepts, so a test built on this meets only
// the quantity and cost checks. The pack label is set even without a pack size.
StockInReceipt receiptOf(const QString& qty, const QString& cost, std::optional<int> pack = std::nullopt)
{
    StockInReceipt r;
    r.itemId = QStringLiteral("item-1");
    r.paymentType = QStringLiteral("CASH");
    r.quantityText = qty;
    r.costText = cost;
    r.packSize = pack;
    r.packLabel = QStringLiteral("box (12)");
    return r;
}
}  // namespace

class TestStockInReceipt : public QObject {
    Q_OBJECT
private slots:
    void costLines_data()
    {
        QTest::addColumn<QString>("qty");
        QTest::addColumn<QString>("cost");
        QTest::addColumn<int>("pack");  // 0: by piece
        QTest::addColumn<QList<Line>>("lines");
        QTest::newRow("by piece") << "10" << "1500" << 0 << QList<Line>{{1500, 10}};
        // Half a piece rounds up: 2.5 is received as 3, each at the full typed cost.
        QTest::newRow("2.5 pieces receive 3") << "2.5" << "40" << 0 << QList<Line>{{40, 3}};
        QTest::newRow("Myanmar digits and commas") << "၁,၀၀၀" << "1,500" << 0 << QList<Line>{{1500, 1000}};
        // 3 × 1000 = 3000 over 36 pieces is 83 each with 12 left over, so 12 pieces take one more:
        // 12 × 84 + 24 × 83 = 3000. The lines add up to what was paid.
        QTest::newRow("3 packs of 12 at 1000") << "3" << "1000" << 12 << QList<Line>{{84, 12}, {83, 24}};
        QTest::newRow("2 packs of 6 at 600") << "2" << "600" << 6 << QList<Line>{{100, 12}};
        // 24.5 becomes 25 before it is split: 25 = 12 × 2 + 1, so one piece costs 3 and eleven
        // cost 2.
        QTest::newRow("1 pack of 12 at 24.5") << "1" << "24.5" << 12 << QList<Line>{{3, 1}, {2, 11}};
        // With less than 1 per piece the share is 0 and the remainder 6, so six pieces cost 1 and
        // a line at cost 0 stays for the other six; dropping it would lose stock.
        QTest::newRow("1 pack of 12 at 6") << "1" << "6" << 12 << QList<Line>{{1, 6}, {0, 6}};
    }
    void costLines()
    {
        QFETCH(QString, qty);
        QFETCH(QString, cost);
        QFETCH(int, pack);
        QFETCH(QList<Line>, lines);
        const StockInReceipt r = receiptOf(qty, cost, pack ? std::optional<int>(pack) : std::nullopt);
        QCOMPARE(r.check(), Refusal::none);
        QCOMPARE(r.costLines(), lines);
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("qty");
        QTest::addColumn<QString>("cost");
        QTest::addColumn<int>("pack");
        QTest::addColumn<Refusal>("refusal");
        // Rounds to 0 pieces, which is refused like an empty field.
        QTest::newRow("0.4 pieces") << "0.4" << "10" << 0 << Refusal::badQuantity;
        QTest::newRow("no quantity") << "" << "10" << 0 << Refusal::badQuantity;
        QTest::newRow("1e12 pieces") << "1e12" << "10" << 0 << Refusal::badQuantity;
        // The cost of 1 keeps the total far below its own limit, so only the count can be at fault
        // here and in the next row.
        QTest::newRow("one more than the most pieces") << "1000000001" << "1" << 0 << Refusal::badQuantity;
        QTest::newRow("the most pieces") << "1000000000" << "1" << 0 << Refusal::none;
        QTest::newRow("200,000,000 packs of 12") << "200000000" << "10" << 12 << Refusal::badQuantity;
        // 180,000,000 × 12 = 2,160,000,000, just past 2^31 = 2,147,483,648. A 32-bit product would
        // wrap to a negative number and slip under an upper limit.
        QTest::newRow("packs times size past 2^31") << "180000000" << "1" << 12 << Refusal::badQuantity;
        QTest::newRow("cost 0") << "5" << "0" << 0 << Refusal::badCost;
        QTest::newRow("cost unreadable") << "5" << "abc" << 0 << Refusal::badCost;
        // 1,000,000 × 1,000,000,001 is 10^15 + 1,000,000. Both numbers pass alone; their product
        // is what is refused, and it is reported as the cost.
        QTest::newRow("total above 10^15") << "1000000" << "1000000001" << 0 << Refusal::badCost;
        QTest::newRow("total of 10^15") << "1000000" << "1000000000" << 0 << Refusal::none;
    }
    void refusals()
    {
        QFETCH(QString, qty);
        QFETCH(QString, cost);
        QFETCH(int, pack);
        QFETCH(Refusal, refusal);
        QCOMPARE(receiptOf(qty, cost, pack ? std::optional<int>(pack) : std::nullopt).check(), refusal);
    }

    // A cost far above the item's own is asked about; by pack, a piece's share of the pack's
    // cost is compared.
    void costFarAboveTheItemsOwn_data()
    {
        QTest::addColumn<QString>("cost");
        QTest::addColumn<int>("pack");
        QTest::addColumn<double>("own");
        QTest::addColumn<bool>("far");
        // The digits of 3800 and of 8851000048 run together into one number that still reads as a
        // valid cost.
        QTest::newRow("a code scanned after the cost") << "38008851000048" << 0 << 3800.0 << true;
        QTest::newRow("1,000 times") << "3800000" << 0 << 3800.0 << false;
        QTest::newRow("just past 1,000 times") << "3800001" << 0 << 3800.0 << true;
        QTest::newRow("a usual cost") << "3900" << 0 << 3800.0 << false;
        // 120000 / 12 = 10000 a piece, exactly 1,000 times 10, and the limit itself is not far. In
        // the next row 120012 / 12 = 10001 is past it.
        QTest::newRow("a pack of 12 at 12,000 times a piece") << "120000" << 12 << 10.0 << false;
        QTest::newRow("a pack of 12 far above") << "120012" << 12 << 10.0 << true;
        // An own cost of 0 gives nothing to compare with, so even a huge cost raises no question.
        QTest::newRow("no cost of its own") << "38008851000048" << 0 << 0.0 << false;
    }
    void costFarAboveTheItemsOwn()
    {
        QFETCH(QString, cost);
        QFETCH(int, pack);
        QFETCH(double, own);
        QFETCH(bool, far);
        // The quantity stays at 5 and must not count: 5 × 3800000 would be past the limit, yet
        // that row expects false.
        QCOMPARE(receiptOf(QStringLiteral("5"), cost, pack ? std::optional<int>(pack) : std::nullopt).costFarAbove(own), far);
    }

    // Starts with every check failing and mends one field at a time, so each result shows which
    // check comes next.
    void checksRunInOrder()
    {
        StockInReceipt r = receiptOf(QStringLiteral("0"), QStringLiteral("0"));
        r.itemId.clear();
        // Credit is what makes the supplier necessary; the cash receipts above pass without one.
        r.paymentType = QStringLiteral("CREDIT");
        QCOMPARE(r.check(), Refusal::noItem);
        r.itemId = QStringLiteral("item-1");
        QCOMPARE(r.check(), Refusal::noSupplier);
        r.supplierId = QStringLiteral("7");
        QCOMPARE(r.check(), Refusal::badQuantity);
        r.quantityText = QStringLiteral("1");
        QCOMPARE(r.check(), Refusal::badCost);
    }

    void noteAndIdentity()
    {
        StockInReceipt r = receiptOf(QStringLiteral("3"), QStringLiteral("1000"), 12);
        // With no typed note the pack text stands alone, without a separator; a typed note is
        // trimmed and put before it.
        QCOMPARE(r.note(QStringLiteral("3")), QStringLiteral("3 × box (12)"));
        r.noteText = QStringLiteral("  from market ");
        QCOMPARE(r.note(QStringLiteral("3")), QStringLiteral("from market · 3 × box (12)"));
        // This receipt still has a pack label, but without a pack size the label stays out of the
        // note.
        StockInReceipt piece = receiptOf(QStringLiteral("3"), QStringLiteral("1000"));
        QCOMPARE(piece.note(QStringLiteral("3")), QString());
        piece.noteText = QStringLiteral(" lot 4 ");
        QCOMPARE(piece.note(QStringLiteral("3")), QStringLiteral("lot 4"));

        // The same receipt whatever the note; another one after any change that matters.
        const QString same = r.identity();
        r.noteText = QStringLiteral("other");
        QCOMPARE(r.identity(), same);
        for (const auto& change : QList<std::function<void(StockInReceipt&)>>{
                 [](StockInReceipt& x) { x.itemId = QStringLiteral("item-2"); },
                 [](StockInReceipt& x) { x.quantityText = QStringLiteral("4"); },
                 [](StockInReceipt& x) { x.costText = QStringLiteral("999"); },
                 [](StockInReceipt& x) { x.packSize.reset(); },
                 [](StockInReceipt& x) { x.paymentType = QStringLiteral("CREDIT"); },
                 [](StockInReceipt& x) { x.supplierId = QStringLiteral("7"); }}) {
            // Each change is made to a fresh copy, so every field has to alter the identity by
            // itself and cannot lean on an earlier change.
            StockInReceipt changed = r;
            change(changed);
            QVERIFY(changed.identity() != same);
        }
    }
};

TOLVANE_TEST_MAIN(TestStockInReceipt)
#include "tst_stock_in_receipt.moc"
