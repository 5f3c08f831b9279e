// The sale cart, its snapshots and stores, and the checkout values built from it: stock checks
// in pieces over packs and pieces of one item, merges, the wholesale switch, whole-kyat totals,
// snapshots read back with bad values refused, drafts and held carts per member, and the
// discount spread over many random carts.

#include "support/test_support.h"

#include "core/rules/item_pack.h"
#include "core/rules/payment_tender.h"
#include "ground/f.h"
#include "ground/money_spread.h"
#include "platform/preferences.h"
#include "shop/sales/cart_draft_store.h"
#include "shop/sales/cart_snapshot.h"
#include "shop/sales/checkout_builder.h"
#include "shop/sales/held_cart_store.h"
#include "shop/sales/sale_cart.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QSignalSpy>

namespace {

// Builds the item row the carts are fed. The purchase price is half the sale price, and the item's
// wholesale percent is 10. With packSize 0 the pack keys are left out altogether, so the item
// sells by the piece alone.
Row item(const QString& id, double onHand, double price, int packSize = 0, double packPrice = 0)
{
    Row r{{"id", id}, {"name_mm", QStringLiteral("Item %1").arg(id)}, {"sale_price", price},
          {"current_qty", onHand}, {"purchase_price", price / 2}, {"wholesale_percent", 10}};
    if (packSize) {
        r.insert(QStringLiteral("pack_size"), packSize);
        r.insert(QStringLiteral("pack_unit"), QStringLiteral("box"));
        // Without a pack price the key stays out of the row, and the pack is then priced from the
        // piece: wholesaleSwitch relies on 12 pieces at 1000 making a pack of 12000.
        if (packPrice > 0)
            r.insert(QStringLiteral("pack_sale_price"), packPrice);
    }
    return r;
}

}  // namespace

// Qt Test runs each private slot as a test, and a slot whose name ends in _data fills the rows
// that its namesake is run over. Each test builds its own SaleCart, so the tests share no cart.
// What they do share is the preference store, which is why the test that uses it clears it first.
class TstSaleCart : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    // Qt Test calls this once before the other slots, so the stores are pointed at the temporary
    // folder before a draft or held cart is written. m_dir is a member because the folder is
    // deleted when the object goes.
    void initTestCase() { useFreshPreferences(m_dir); }

    // Packs and pieces of one item share its stock, counted in pieces.
    void stockAcrossPacksAndPieces()
    {
        SaleCart cart;
        QSignalSpy lines(&cart, &SaleCart::linesChanged);
        const Row soap = item(QStringLiteral("a"), 5, 100, 2);
        const std::optional<ItemPack> pack = cart.packFor(soap);
        QVERIFY(pack);
        // Three packs of 2 need 6 pieces and only 5 are on hand. The message gives what is
        // available in the unit asked for: 5 ÷ 2 leaves 2 whole packs, not 5 pieces.
        SaleCart::Outcome o = cart.addLine(soap, 3, pack->packPrice, QString(), pack);
        QCOMPARE(o.kind, SaleCart::Outcome::stockShort);
        QVERIFY(o.message().en.endsWith(QStringLiteral(": 2")));
        QVERIFY(cart.isEmpty());
        QVERIFY(cart.addLine(soap, 2, pack->packPrice, QString(), pack).ok());
        // The two packs already in the cart hold 4 of the 5 pieces, so a line of loose pieces can
        // take just 1 more, although it is a separate line.
        o = cart.addLine(soap, 2, 100, QString());
        QCOMPARE(o.kind, SaleCart::Outcome::stockShort);
        QVERIFY(o.message().en.endsWith(QStringLiteral(": 1")));
        QCOMPARE(o.message().my, QStringLiteral("ပစ္စည်း မလုံလောက်ပါ။ ရရှိနိုင်သည်: 1"));
        QVERIFY(cart.addLine(soap, 1, 100, QString()).ok());
        // The quantity in the cart is counted in pieces over both lines: 2 packs × 2 + 1 piece =
        // 5.
        QCOMPARE(cart.cartQtyFor(QStringLiteral("a")), 5.0);
        QCOMPARE(cart.lines().first().packLabel.value_or(QString()), QStringLiteral("box (2)"));
        // Two adds went through and two were refused up to here, so a refused add must not emit
        // linesChanged.
        QCOMPARE(lines.count(), 2);
        // Quantity and price are refused as input, with an outcome of their own. No stock is left
        // at this point, so the check for a valid quantity has to win over the stock check.
        QCOMPARE(cart.addLine(soap, 0, 100, QString()).kind, SaleCart::Outcome::invalidQtyOrPrice);
        QCOMPARE(cart.addLine(soap, 1, -5, QString()).message().en, QStringLiteral("Please enter valid qty and sale price"));
    }

    // Each row changes one thing about the second add against the first, so a failing row names
    // the part of the merge rule that broke.
    void merges_data()
    {
        QTest::addColumn<double>("price2");
        QTest::addColumn<QString>("note2");
        QTest::addColumn<bool>("asPack2");
        QTest::addColumn<int>("lineCount");
        QTest::newRow("same price, note and pack: one line") << 100.0 << "" << false << 1;
        QTest::newRow("another note") << 100.0 << "gift" << false << 2;
        QTest::newRow("another price") << 90.0 << "" << false << 2;
        QTest::newRow("as a pack") << 100.0 << "" << true << 2;
    }
    void merges()
    {
        QFETCH(double, price2);
        QFETCH(QString, note2);
        QFETCH(bool, asPack2);
        QFETCH(int, lineCount);
        SaleCart cart;
        // The pack of 10 is given the same price as one piece, 100. In the "as a pack" row the
        // price and note therefore match, and the pack alone has to keep the lines apart.
        const Row tea = item(QStringLiteral("t"), 100, 100, 10, 100);
        // The last argument marks the price as set by hand. The second add leaves it out, which
        // lets the check below tell whether merging loses the mark.
        QVERIFY(cart.addLine(tea, 2, 100, QString(), std::nullopt, true).ok());
        const std::optional<ItemPack> pack = asPack2 ? cart.packFor(tea) : std::nullopt;
        QVERIFY(cart.addLine(tea, 3, price2, note2, pack).ok());
        QCOMPARE(cart.lineCount(), lineCount);
        if (lineCount == 1) {
            // 2 + 3 pieces end up on the one line.
            QCOMPARE(cart.lines().first().qty, 5.0);
            QVERIFY(cart.lines().first().priceEdited);  // a merge keeps the hand-set price mark
        }
    }

    void quantityChanges()
    {
        SaleCart cart;
        // 25 pieces with packs of 10 leave a remainder, so the limit for the pack line depends on
        // rounding down and on the loose piece in the other line.
        const Row tea = item(QStringLiteral("t"), 25, 100, 10, 900);
        QVERIFY(cart.addLine(tea, 1, 100, QString()).ok());
        QVERIFY(cart.addLine(tea, 1, 900, QString(), cart.packFor(tea)).ok());
        QCOMPARE(cart.adjustQty(0, -1).kind, SaleCart::Outcome::nothing);  // never below 1
        QCOMPARE(cart.lines()[0].qty, 1.0);
        // The pack line may grow to (25 − 1 piece) ÷ 10 = 2 packs.
        QVERIFY(cart.adjustQty(1, 1).ok());
        const SaleCart::Outcome o = cart.adjustQty(1, 1);
        QCOMPARE(o.kind, SaleCart::Outcome::stockShort);
        // The refused step reports 2, the most packs the line may hold, and not how many more
        // could be added. The line keeps the quantity it had.
        QCOMPARE(o.available, 2.0);
        QCOMPARE(cart.lines()[1].qty, 2.0);
        // A price of 0 is refused through the return value. An accepted price also marks the line
        // as priced by hand, and that mark keeps the wholesale switch away from it.
        QVERIFY(!cart.setLinePrice(0, 0));
        QVERIFY(cart.setLinePrice(0, 120));
        QVERIFY(cart.lines()[0].priceEdited);
    }

    void wholesaleSwitch()
    {
        SaleCart cart;
        // The shop's percent equals the 10 that item() puts in each row, so the expected prices
        // are the same whichever of the two is applied.
        cart.setShopWholesalePercent(10);
        const Row tea = item(QStringLiteral("t"), 100, 1000, 12);  // pack priced 12 × piece
        const Row cake = item(QStringLiteral("c"), 100, 500);
        QVERIFY(cart.addLine(tea, 1, 1000, QString()).ok());
        QVERIFY(cart.addLine(tea, 1, 12000, QString(), cart.packFor(tea)).ok());
        // 777 differs from the item's price of 500 and is flagged as set by hand, so a
        // recalculation from the item row would show at once.
        QVERIFY(cart.addLine(cake, 1, 777, QString(), std::nullopt, true).ok());
        cart.setWholesaleMode(true);
        // 10 percent off the piece is 1000 → 900. The pack line gets the same cut on its own
        // price, 12000 → 10800.
        QCOMPARE(cart.lines()[0].salePrice, 900.0);
        QCOMPARE(cart.lines()[1].salePrice, 10800.0);
        QCOMPARE(cart.lines()[2].salePrice, 777.0);  // priced by hand
        cart.setWholesaleMode(false);
        // Switching back has to give the exact retail prices, 1000 and 12000. Working them out
        // from the reduced prices would risk rounding drift.
        QCOMPARE(cart.lines()[0].salePrice, 1000.0);
        QCOMPARE(cart.lines()[1].salePrice, 12000.0);
    }

    // The discount and the amount paid are given as typed text, so the rows cover both the reading
    // of the text and the limits set on the result. The cart's total is 2500 in each row.
    void totals_data()
    {
        QTest::addColumn<QString>("discount");
        QTest::addColumn<QString>("payment");
        QTest::addColumn<QString>("paid");
        QTest::addColumn<qint64>("discountAmount");
        QTest::addColumn<qint64>("paidNow");
        // Under CASH the typed 500 is ignored and the amount paid now is 0, because that amount
        // only has a meaning for a credit sale.
        QTest::newRow("thousands comma") << "1,000" << "CASH" << "500" << qint64(1000) << qint64(0);
        QTest::newRow("Myanmar digits") << QStringLiteral("၁၀၀၀") << "CREDIT" << "500" << qint64(1000) << qint64(500);
        // The discount is held to the total of 2500, which leaves 0 to pay. The 10 typed as paid
        // is then held to that 0.
        QTest::newRow("above the total") << "99999" << "CREDIT" << "10" << qint64(2500) << qint64(0);
        // Text that can't be read counts as no discount, and a payment of 99999 is held to the
        // 2500 due.
        QTest::newRow("not a number") << "abc" << "CREDIT" << "99999" << qint64(0) << qint64(2500);
        // 0.5 becomes 1 kyat, and a negative payment counts as 0 instead of adding to the debt.
        QTest::newRow("half a kyat rounds away") << "0.5" << "CREDIT" << "-3" << qint64(1) << qint64(0);
    }
    void totals()
    {
        QFETCH(QString, discount);
        QFETCH(QString, payment);
        QFETCH(QString, paid);
        QFETCH(qint64, discountAmount);
        QFETCH(qint64, paidNow);
        SaleCart cart;
        QVERIFY(cart.addLine(item(QStringLiteral("x"), 10, 833.3), 3, 833.3, QString()).ok());  // 2499.9 → 2500
        cart.setPaymentType(payment);
        cart.setDiscountText(discount);
        cart.setAmountPaidText(paid);
        QCOMPARE(cart.cartTotal(), qint64(2500));
        QCOMPARE(cart.discountAmount(), discountAmount);
        QCOMPARE(cart.finalTotal(), 2500 - discountAmount);
        QCOMPARE(cart.amountPaidNow(), paidNow);
        // A way of paying matters whenever money changes hands now. The one case without it is a
        // credit sale with nothing paid.
        QCOMPARE(cart.tenderApplies(), !(payment == u"CREDIT" && paidNow == 0));
    }

    void dueDates()
    {
        SaleCart cart;
        const QDate today(2026, 5, 10);
        // The term arrives as text here and as a number further down, and both have to be read. 10
        // May plus 30 days is 9 June, as May has 31 days.
        cart.setCustomer(Row{{"id", 1}, {"credit_term_days", "30"}});
        QCOMPARE(cart.effectiveDueDate(today), std::optional<QDate>(QDate(2026, 6, 9)));
        cart.setCustomer(Row{{"id", 1}, {"credit_term_days", 0}});
        QCOMPARE(cart.effectiveDueDate(today), std::nullopt);
        // The customer's term is still 0 here, so this shows that a date set by hand counts even
        // when the terms alone give no due date.
        cart.setDueDateOverride(QDateTime(QDate(2026, 7, 1), QTime(0, 0)));
        QCOMPARE(cart.effectiveDueDate(today), std::optional<QDate>(QDate(2026, 7, 1)));
        cart.setTender(PaymentTender::kbzPay);
        cart.setTenderRef(QStringLiteral("77"));
        // A reference belongs to the tender it was typed for. Changing the tender has to clear it,
        // or the number of one payment would be stored with another.
        cart.setTender(PaymentTender::other);
        QCOMPARE(cart.tenderRef(), QString());
    }

    void snapshotRoundTrip()
    {
        SaleCart cart;
        // One loose line with a note and one pack line without a note are saved together, so both
        // the optional keys and their absence go through the text.
        const Row tea = item(QStringLiteral("t"), 100, 1000, 12);
        QVERIFY(cart.addLine(tea, 2, 1000, QStringLiteral("cold")).ok());
        QVERIFY(cart.addLine(tea, 1, 12000, QString(), cart.packFor(tea)).ok());
        const Row customer{{"id", 42}, {"name", "Daw Mya"}};
        cart.setCustomer(customer);
        cart.setPaymentType(QStringLiteral("CREDIT"));
        cart.setTender(PaymentTender::wavePay);
        // The spaces around the reference are deliberate: the snapshot has to keep the text as it
        // is, without trimming.
        cart.setTenderRef(QStringLiteral(" ref 1 "));
        cart.setDiscountText(QStringLiteral("1,000"));
        cart.setAmountPaidText(QStringLiteral("500"));
        cart.setWholesaleMode(true);
        cart.setDueDateOverride(QDateTime(QDate(2026, 7, 1), QTime(9, 30)));
        const QByteArray json = cart.snapshot().toJson();
        // The keys keep their order.
        const QList<QByteArray> keys{"\"cart\"", "\"customerId\"", "\"paymentType\"", "\"tender\"", "\"tenderRef\"",
                                     "\"dueDateOverride\"", "\"wholesaleMode\"", "\"discount\"", "\"amountPaid\""};
        // Starting at -1 also catches a missing key: indexOf then returns -1, which is not greater
        // than at. Searching for the key with its colon keeps a value with the same text from
        // matching.
        qsizetype at = -1;
        for (const QByteArray& key : keys) {
            const qsizetype next = json.indexOf(key + ':');
            QVERIFY2(next > at, key.constData());
            at = next;
        }
        QVERIFY(json.contains("\"dueDateOverride\":\"2026-07-01T09:30:00.000\""));
        // The first packSize in the text comes from the second line, since the loose line has no
        // pack.
        QVERIFY(json.indexOf("\"itemId\"") < json.indexOf("\"packSize\""));

        const std::optional<CartSnapshot> read = CartSnapshot::fromJson(json);
        QVERIFY(read);
        SaleCart back;
        // Items and customers are looked up in the lists handed in, and the result is the number
        // of lines dropped, here 0. Passing the tea row and the customer is what lets the ids be
        // turned back into full rows.
        QCOMPARE(back.applySnapshot(*read, {tea}, {customer}), 0);
        QCOMPARE(back.lineCount(), 2);
        QCOMPARE(back.lines()[1].packSize, std::optional<int>(12));
        QCOMPARE(back.customer().value(), customer);
        QCOMPARE(back.paymentType(), QStringLiteral("CREDIT"));
        QCOMPARE(back.tender(), PaymentTender(PaymentTender::wavePay));
        QCOMPARE(back.tenderRef(), QStringLiteral(" ref 1 "));
        QCOMPARE(back.cartTotal(), cart.cartTotal());
        // Comparing the text of a second snapshot covers the fields not checked one by one above,
        // such as the discount, the amount paid, the due date and the wholesale switch.
        QCOMPARE(back.snapshot().toJson(), json);
    }

    // A sending part counts only when all three of its values can be used. Each row after the
    // first spoils one of them or the shape of the whole, and kept says whether the part may
    // survive.
    void sendingInSnapshots_data()
    {
        QTest::addColumn<QByteArray>("sending");
        QTest::addColumn<bool>("kept");
        const QByteArray op = "\"opId\":\"0b6e7a52-6d0c-4f44-9d2f-3c1a3f0e6b11\"";
        QTest::newRow("whole") << QByteArray("{" + op + R"(,"receiptNo":"R261217-7KQ004","createdAt":"2026-12-17T09:30:00.000"})") << true;
        QTest::newRow("no receipt number") << QByteArray("{" + op + R"(,"receiptNo":" ","createdAt":"2026-12-17T09:30:00.000"})") << false;
        QTest::newRow("no time") << QByteArray("{" + op + R"(,"receiptNo":"R261217-7KQ004"})") << false;
        QTest::newRow("an operation id of another form")
            << QByteArray(R"({"opId":"1; DROP TABLE _outbox","receiptNo":"R261217-7KQ004","createdAt":"2026-12-17T09:30:00.000"})") << false;
        QTest::newRow("not an object") << QByteArray(R"("R261217-7KQ004")") << false;
    }
    // A sale on its way keeps its operation, number and time through the stored text and back
    // into a cart; one stored in part is no sale on its way. Emptying the cart, by hand or after a
    // sale, drops it.
    void sendingInSnapshots()
    {
        QFETCH(QByteArray, sending);
        QFETCH(bool, kept);
        const Row tea = item(QStringLiteral("t"), 100, 1000);
        // Keys such as customerId and tender are left out, so the snapshot also has to be readable
        // with only some of its keys.
        const QByteArray json = R"({"cart":[{"itemId":"t","qty":1,"salePrice":1000}],"paymentType":"CASH","sending":)" + sending + "}";
        const std::optional<CartSnapshot> read = CartSnapshot::fromJson(json);
        QVERIFY(read);
        // A spoiled sending part is dropped by itself. The snapshot around it is still read and
        // its line still reaches the cart, so the member doesn't lose the goods already entered.
        QCOMPARE(read->sending.has_value(), kept);
        SaleCart cart;
        QCOMPARE(cart.applySnapshot(*read, {tea}, {}), 0);
        QCOMPARE(cart.sending(), read->sending);
        if (!kept)
            return;
        QCOMPARE(cart.sending()->receiptNo, QStringLiteral("R261217-7KQ004"));
        QCOMPARE(cart.sending()->createdAt, QDateTime(QDate(2026, 12, 17), QTime(9, 30)));
        const std::optional<CartSnapshot> again = CartSnapshot::fromJson(cart.snapshot().toJson());
        QVERIFY(again);
        QCOMPARE(again->sending, read->sending);
        // The part has to come out byte for byte as it went in, and as the last key of the
        // snapshot.
        QVERIFY(cart.snapshot().toJson().endsWith(",\"sending\":" + sending + "}"));
        cart.clearLines();
        QVERIFY(!cart.sending());
        QVERIFY(CartSnapshot::fromJson(json));
        // clearLines has already dropped the sending part, so the snapshot is applied again to
        // give resetSale something to drop.
        cart.applySnapshot(*read, {tea}, {});
        cart.resetSale();
        QVERIFY(!cart.sending());
        QVERIFY(!cart.snapshot().toJson().contains("sending"));
    }

    // Every row puts one line into a snapshot next to a good one, and dropped is how many lines
    // applySnapshot must refuse.
    void badSnapshots_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<int>("dropped");
        QTest::newRow("good") << QByteArray(R"({"itemId":"t","qty":2,"salePrice":100,"note":"","priceEdited":false})") << 0;
        QTest::newRow("no priceEdited: kept as hand-priced") << QByteArray(R"({"itemId":"t","qty":2,"salePrice":100})") << 0;
        QTest::newRow("quantity 0") << QByteArray(R"({"itemId":"t","qty":0,"salePrice":100})") << 1;
        QTest::newRow("negative quantity: stock in") << QByteArray(R"({"itemId":"t","qty":-3,"salePrice":100})") << 1;
        QTest::newRow("negative price") << QByteArray(R"({"itemId":"t","qty":1,"salePrice":-100})") << 1;
        QTest::newRow("price not a number") << QByteArray(R"({"itemId":"t","qty":1,"salePrice":"abc"})") << 1;
        // The text 1e999 is too large for a double, so it can't become a finite quantity.
        QTest::newRow("quantity not finite") << QByteArray(R"({"itemId":"t","qty":"1e999","salePrice":100})") << 1;
        // A pack has to hold at least 2 pieces. A size of 1 or 0 drops the line instead of turning
        // it into a line of loose pieces.
        QTest::newRow("pack of one") << QByteArray(R"({"itemId":"t","qty":1,"salePrice":100,"packSize":1,"packLabel":"x"})") << 1;
        QTest::newRow("pack of nothing") << QByteArray(R"({"itemId":"t","qty":1,"salePrice":100,"packSize":0})") << 1;
        // A numeric text is accepted as the size. One pack of 12 also needs more than the 10
        // pieces on hand, yet the line is kept: reading a snapshot back does not drop a line for
        // being short of stock.
        QTest::newRow("pack size as text") << QByteArray(R"({"itemId":"t","qty":1,"salePrice":1200,"packSize":"12"})") << 0;
        QTest::newRow("item gone") << QByteArray(R"({"itemId":"gone","qty":1,"salePrice":100})") << 1;
        QTest::newRow("not an object") << QByteArray(R"(7)") << 1;
    }
    void badSnapshots()
    {
        QFETCH(QByteArray, line);
        QFETCH(int, dropped);
        // The line at the end is good in every row, so the count also shows that a refused line
        // doesn't take its neighbour with it.
        const QByteArray json = R"({"cart":[)" + line + R"(,{"itemId":"t","qty":1,"salePrice":50}],"paymentType":"CASH"})";
        const std::optional<CartSnapshot> snap = CartSnapshot::fromJson(json);
        QVERIFY(snap);
        SaleCart cart;
        QCOMPARE(cart.applySnapshot(*snap, {item(QStringLiteral("t"), 10, 100)}, {}), dropped);
        QCOMPARE(cart.lineCount(), 2 - dropped);
        for (const CartLine& l : cart.lines()) {
            QVERIFY(l.qty > 0 && l.salePrice > 0);
            QVERIFY(!l.packSize || *l.packSize >= 2);
        }
        if (line.contains("no priceEdited"))
            QVERIFY(cart.lines().first().priceEdited);
    }

    // Stored text is trimmed and put in upper case before it is compared. Whatever is not CREDIT
    // after that becomes CASH, so an unknown value can't open a debt.
    void paymentTypeOfSnapshots_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("read");
        QTest::newRow("credit, lower case with spaces") << " credit " << "CREDIT";
        QTest::newRow("cash") << "CASH" << "CASH";
        QTest::newRow("unknown") << "CARD" << "CASH";
        QTest::newRow("empty") << "" << "CASH";
    }
    void paymentTypeOfSnapshots()
    {
        QFETCH(QString, stored);
        QFETCH(QString, read);
        const QJsonObject o{{"cart", QJsonArray{}}, {"paymentType", stored}};
        QCOMPARE(CartSnapshot::fromObject(o).paymentType, read);
        // An array or blank text gives no snapshot at all, unlike an unknown payment type, which
        // falls back to a default.
        QVERIFY(!CartSnapshot::fromJson("[1,2]"));
        QVERIFY(!CartSnapshot::fromJson("  "));
    }

    void storesPerMember()
    {
        // Keys left by another test would make the checks for absent drafts meaningless.
        Preferences::store().clear();
        SaleCart cart;
        QVERIFY(cart.addLine(item(QStringLiteral("t"), 10, 100), 1, 100, QString()).ok());
        const CartDraftStore mine(QStringLiteral("u1"));
        const CartDraftStore theirs(QStringLiteral("u2"));
        // The member's id is the end of the key, and this is what keeps the drafts of u1 and u2
        // apart in one store.
        QCOMPARE(mine.key(), QStringLiteral("stock_out_active_cart_u1"));
        QCOMPARE(CartDraftStore(QString()).key(), QStringLiteral("stock_out_active_cart"));
        mine.save(cart.snapshot());
        QVERIFY(mine.load());
        QVERIFY(!theirs.load());
        // A fresh store object on the same file sees the draft: it was written through.
        QSettings disk(Preferences::store().fileName(), QSettings::IniFormat);
        QVERIFY(disk.contains(mine.key()));
        mine.save(SaleCart().snapshot());  // no lines: the draft goes
        QVERIFY(!mine.load());
        // Text that can't be parsed reads as no draft, so a damaged entry leaves the member with
        // an empty cart rather than an error.
        Preferences::store().setValue(mine.key(), QStringLiteral("not json"));
        QVERIFY(!mine.load());

        // Without a member nothing is read or written under the bare keys.
        CartDraftStore(QString()).save(cart.snapshot());
        QVERIFY(!Preferences::store().contains(QStringLiteral("stock_out_active_cart")));
        QVERIFY(!CartDraftStore(QString()).load());

        // Held carts belong to their member: each sees only their own, and a list left under the
        // bare key by an older build goes to nobody.
        CartSnapshot held = cart.snapshot();
        held.heldAt = QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5));
        // Saving held carts without a member has to fail openly, whereas the draft store just does
        // nothing in that case.
        QVERIFY(failureOf([] { HeldCartStore(QString()).save({}); }));
        Preferences::store().setValue(QStringLiteral("stock_out_held_carts"), QStringLiteral("[]"));
        // The list of u1 is written while the bare key exists. Afterwards u2 still sees nothing
        // and the bare key is still there, so it was neither taken over nor removed.
        HeldCartStore(QStringLiteral("u1")).save({held});
        QCOMPARE(HeldCartStore(QStringLiteral("u2")).load().size(), 0);
        QVERIFY(Preferences::store().contains(QStringLiteral("stock_out_held_carts")));
        const QList<CartSnapshot> back = HeldCartStore(QStringLiteral("u1")).load();
        QCOMPARE(back.size(), 1);
        QCOMPARE(back.first().heldAt, held.heldAt);
        QCOMPARE(back.first().total(), qint64(100));
        QCOMPARE(HeldCartStore(QString()).load().size(), 0);
    }

    void checkoutValues_data()
    {
        QTest::addColumn<QList<double>>("prices");
        QTest::addColumn<QString>("discount");
        QTest::addColumn<QList<qint64>>("lineTotals");
        QTest::newRow("1000 and 500, 150 off") << QList<double>{1000, 500} << "150" << QList<qint64>{900, 450};
        // The exact parts of the 3 are 1.5, 0.9 and 0.6. Rounded down they give 1, 0 and 0, and
        // the 2 kyat left go to the fractions .9 and .6. Each line thus loses 1, which leaves 4, 2
        // and 1.
        QTest::newRow("5, 3 and 2, 3 off") << QList<double>{5, 3, 2} << "3" << QList<qint64>{4, 2, 1};
        QTest::newRow("no discount") << QList<double>{7, 9} << "" << QList<qint64>{7, 9};
        // 101 of 102 takes about 0.99 from each small line and 99.02 from the large one. The two
        // leftover kyat go to the small lines, which fall to exactly 0 and not below.
        QTest::newRow("small lines, a large discount") << QList<double>{1, 1, 100} << "101" << QList<qint64>{0, 0, 1};
        QTest::newRow("equal lines: ties to the earlier") << QList<double>{10, 10, 10} << "1" << QList<qint64>{9, 10, 10};
    }
    void checkoutValues()
    {
        QFETCH(QList<double>, prices);
        QFETCH(QString, discount);
        QFETCH(QList<qint64>, lineTotals);
        SaleCart cart;
        // The index serves as the item id, so lines with equal prices don't merge and the order of
        // the lines matches the order of prices.
        for (qsizetype i = 0; i < prices.size(); ++i)
            QVERIFY(cart.addLine(item(QString::number(i), 10, prices[i]), 1, prices[i], QString()).ok());
        cart.setDiscountText(discount);
        const CheckoutBuilder::Result built = CheckoutBuilder::build(cart);
        QVERIFY(built.ok());
        QCOMPARE(built.sale.lineTotals, lineTotals);
        qint64 sum = 0;
        for (qsizetype i = 0; i < lineTotals.size(); ++i) {
            // The rounded totals have to be the ones on the lines sent with the sale, or the lines
            // would not add up to the sale's total.
            QCOMPARE(built.sale.checkoutLines[i].lineTotal, double(lineTotals[i]));
            sum += lineTotals[i];
        }
        QCOMPARE(sum, built.sale.total);
    }

    void checkoutOfPacksAndSettings()
    {
        SaleCart cart;
        // An empty cart is refused first. Once it has a line, a credit sale without a customer is
        // refused for that reason instead.
        QCOMPARE(CheckoutBuilder::build(cart).refusal->en, QStringLiteral("Cart is empty - add items first"));
        const Row tea{{"id", "t"}, {"name_mm", "Tea"}, {"brand", "Lipton"}, {"sale_price", 500}, {"current_qty", 100},
                      {"pack_size", 12}, {"pack_unit", "box"}, {"pack_sale_price", 6000}, {"purchase_price", 300}};
        QVERIFY(cart.addLine(tea, 3, 6000, QString(), cart.packFor(tea)).ok());
        cart.setPaymentType(QStringLiteral("CREDIT"));
        QCOMPARE(CheckoutBuilder::build(cart).refusal->my, QStringLiteral("ဖောက်သည် ရွေးပါ"));
        cart.setCustomer(Row{{"id", 9}, {"name", "U Ba"}, {"credit_term_days", 14}});
        cart.setTender(PaymentTender::kbzPay);
        cart.setTenderRef(QStringLiteral("tx-1"));
        const QDate today(2026, 2, 20);
        CheckoutSale sale = CheckoutBuilder::build(cart, today).sale;
        // This refers into sale, so it can be used only until sale is assigned again further down.
        const CheckoutLine& line = sale.checkoutLines.first();
        // The checkout line is counted in pieces: 3 packs × 12 = 36, at 6000 ÷ 12 = 500 each. The
        // unit cost is per piece as well, while the pack size and label are kept beside it.
        QCOMPARE(line.qty, 36.0);
        QCOMPARE(line.salePrice, 500.0);
        QCOMPARE(line.packSize, std::optional<int>(12));
        QCOMPARE(line.packLabel, std::optional<QString>(QStringLiteral("box (12)")));
        QCOMPARE(line.note, std::nullopt);
        QCOMPARE(line.unitCost, 300.0);
        QCOMPARE(sale.receiptLines.first().name, QStringLiteral("Tea · box (12)"));
        QCOMPARE(sale.receiptLines.first().displayName(), QStringLiteral("Tea · box (12) (Lipton)"));
        // The receipt keeps what the customer saw, 3 packs at 6000. Both forms come to 18000.
        QCOMPARE(sale.receiptLines.first().qty, 3.0);
        QCOMPARE(sale.receiptLines.first().price, 6000.0);
        // 20 February plus 14 days is 6 March, as February 2026 has 28 days.
        QCOMPARE(sale.dueDate, std::optional<QDate>(QDate(2026, 3, 6)));
        // Nothing paid now: cash tender, no reference.
        QCOMPARE(sale.tender, PaymentTender(PaymentTender::cash));
        QCOMPARE(sale.tenderRef, QString());
        // The cart itself still holds the chosen tender and reference, so they come back in the
        // next build as soon as some money is paid now.
        cart.setAmountPaidText(QStringLiteral("1000"));
        sale = CheckoutBuilder::build(cart, today).sale;
        QCOMPARE(sale.tender, PaymentTender(PaymentTender::kbzPay));
        QCOMPARE(sale.tenderRef, QStringLiteral("tx-1"));
        QCOMPARE(sale.paidNow, qint64(1000));
        const OfflineWrites::CheckoutInput in = sale.toInput(QDateTime::currentDateTime(), QStringLiteral("R-1"));
        QCOMPARE(in.customerId, QJsonValue(9));
        QCOMPARE(in.amountPaid, 1000.0);
        // A cash sale sends no due date, whatever the customer's terms.
        cart.setPaymentType(QStringLiteral("CASH"));
        QCOMPARE(CheckoutBuilder::build(cart, today).sale.dueDate, std::nullopt);
        // A brand of nothing but spaces counts as no brand, so the name gets no empty brackets. In
        // the JSON text a missing brand is written as null, not left out.
        QCOMPARE(ReceiptLine({QStringLiteral("Soap"), QStringLiteral("   "), 1, 2}).displayName(), QStringLiteral("Soap"));
        QCOMPARE(ReceiptLine({QStringLiteral("Soap"), std::nullopt, 1, 2}).toJsonText(),
                 QByteArray(R"({"name":"Soap","brand":null,"qty":1,"price":2})"));
    }

    // Over many random carts the discount and the money paid now are spread in whole kyat: the
    // parts add up exactly, none is below 0 or above its line, the leftover kyat go to the
    // largest fractions with ties to the earlier line.
    void spreadOverRandomCarts()
    {
        // The fixed seed gives the same carts on every run, so a failure can be repeated.
        QRandomGenerator rng(20261214);
        for (int round = 0; round < 3000; ++round) {
            const int n = 1 + int(rng.bounded(8));
            QList<qint64> amounts;
            qint64 subtotal = 0;
            for (int i = 0; i < n; ++i) {
                // About one line in four is worth 0, 1 or 2 kyat. Such lines are where rounding
                // could push a part below 0 or above its line.
                const qint64 a = rng.bounded(4) == 0 ? qint64(rng.bounded(3)) : qint64(rng.bounded(200000));
                amounts << a;
                subtotal += a;
            }
            // bounded() leaves out its upper end, so the + 1 lets the discount reach the whole
            // subtotal. With 8 lines below 200000 the sum stays under 1600000 and fits the 32-bit
            // argument.
            const qint64 discount = subtotal ? qint64(rng.bounded(quint32(subtotal + 1))) : 0;
            const QList<qint64> totals = CheckoutBuilder::spreadDiscount(amounts, discount);
            qint64 sum = 0;
            for (int i = 0; i < n; ++i) {
                QVERIFY(totals[i] >= 0 && totals[i] <= amounts[i]);
                sum += totals[i];
            }
            QCOMPARE(sum, subtotal - discount);
            const qint64 total = sum;
            const qint64 paid = total ? qint64(rng.bounded(quint32(total + 1))) : 0;
            // The money paid is spread over the discounted totals, not the original amounts, so a
            // line that the discount brought to 0 takes no share.
            const QList<qint64> shares = MoneySpread::shares(paid, totals);
            qint64 paidSum = 0;
            for (int i = 0; i < n; ++i) {
                QVERIFY(shares[i] >= 0 && shares[i] <= totals[i]);
                // Each share is within one kyat of its exact part.
                if (total > 0)
                    QVERIFY(qAbs(double(shares[i]) - double(paid) * double(totals[i]) / double(total)) < 1.0);
                paidSum += shares[i];
            }
            QCOMPARE(paidSum, paid);
        }
        // Each exact share is 2/3, which rounds down to 0. The 2 leftover kyat go to the first two
        // lines, because the fractions are equal.
        QCOMPARE(MoneySpread::shares(2, {5, 5, 5}), (QList<qint64>{1, 1, 0}));
        QCOMPARE(MoneySpread::shares(50, {10, 20}), (QList<qint64>{10, 20}));  // held to the weights
        // A negative amount gives zeros. So do weights that add up to 0, where there is nothing to
        // divide by.
        QCOMPARE(MoneySpread::shares(-5, {10, 20}), (QList<qint64>{0, 0}));
        QCOMPARE(MoneySpread::shares(7, {0, 0}), (QList<qint64>{0, 0}));
        // The two weights add up to 8 × 10^18, which still fits in 64 bits, but amount times
        // weight is 1.6 × 10^37 and does not. The exact halves show that the product is not cut
        // short.
        const qint64 big = Q_INT64_C(4000000000000000000);
        QCOMPARE(MoneySpread::shares(big, {big, big}), (QList<qint64>{big / 2, big / 2}));
    }
};

// The class has Q_OBJECT and is defined in a .cpp file, so the moc output has to be included after
// it for the test slots to be found and linked.
TOLVANE_TEST_MAIN(TstSaleCart)
#include "tst_sale_cart.moc"
