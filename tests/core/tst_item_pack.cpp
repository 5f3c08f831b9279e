/*
 * Runs table-driven checks on the shop's pack and price arithmetic. JSON text becomes a Row, from
 * which ItemPack reads an optional pack and WholesalePricing works out a retail or wholesale
 * price. Further tables cover splitting a quantity into packs, spreading a cost over pieces, and
 * the number reading and half-away rounding used for amounts. Throughout, unusable input must end
 * in a defined result, such as no pack, zero or the retail price.
 */
#include "core/rules/item_pack.h"
#include "core/rules/wholesale_pricing.h"
#include "ground/money_round.h"
#include "ground/row_value.h"
#include "support/test_support.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <limits>

using CostGroups = QList<ItemPack::CostGroup>;
// Lets a list of cost groups travel through QVariant as a test column. The macro has to stand at
// global scope, so it comes before the unnamed namespace.
Q_DECLARE_METATYPE(CostGroups)

namespace {

// Text that is not valid JSON gives an empty row and no error. The table tests therefore check
// that the row is not empty, or a typing slip in a row would look like an item without a pack.
Row rowOf(const QByteArray& json) { return QJsonDocument::fromJson(json).object(); }

// Spells out groups for the failure message, for example "(334 x 1) (333 x 2)". An empty list
// gives an empty string.
QString groupsText(const CostGroups& groups)
{
    QStringList parts;
    for (const auto& g : groups)
        parts << QStringLiteral("(%1 x %2)").arg(g.price).arg(g.qty);
    return parts.join(QLatin1Char(' '));
}

} // namespace

class TstItemPack : public QObject {
    Q_OBJECT
private slots:
    void of_data()
    {
        // Rows without a pack fill the later columns with zeros and blanks, which are not
        // compared. A pack needs a size of at least 2 once the fraction is cut off.
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<double>("unitPrice");
        QTest::addColumn<bool>("hasPack");
        QTest::addColumn<int>("size");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<double>("price");
        QTest::addColumn<QString>("barcode"); // empty: none
        QTest::newRow("size 1") << QByteArray(R"({"pack_size":1})") << 0.0 << false << 0 << "" << 0.0 << "";
        QTest::newRow("size missing") << QByteArray(R"({"sale_price":100})") << 0.0 << false << 0 << "" << 0.0 << "";
        QTest::newRow("size 0") << QByteArray(R"({"pack_size":0})") << 0.0 << false << 0 << "" << 0.0 << "";
        QTest::newRow("size null") << QByteArray(R"({"pack_size":null})") << 0.0 << false << 0 << "" << 0.0 << "";
        QTest::newRow("size negative") << QByteArray(R"({"pack_size":-12})") << 0.0 << false << 0 << "" << 0.0 << "";
        // 1e12 does not fit in an int, and the result is no pack rather than a size cut down to
        // fit.
        QTest::newRow("size too large") << QByteArray(R"({"pack_size":1e12})") << 0.0 << false << 0 << "" << 0.0 << "";
        // The pack's own price wins over the sum of its pieces, which would be 12 x 250 = 3000.
        QTest::newRow("size text 12") << QByteArray(R"({"pack_size":"12","pack_unit":"dozen","pack_sale_price":2800})")
                                      << 250.0 << true << 12 << "dozen" << 2800.0 << "";
        // With no usable price at all the pack still exists, priced 0, and a missing unit becomes
        // "pack".
        QTest::newRow("size Myanmar digits") << QByteArray(R"({"pack_size":"၁၂"})") << 0.0 << true << 12 << "pack" << 0.0 << "";
        // The size is cut to 2 before the price is worked out, so the price is 2 x 10 = 20 and not
        // 29.
        QTest::newRow("size 2.9") << QByteArray(R"({"pack_size":2.9})") << 10.0 << true << 2 << "pack" << 20.0 << "";
        QTest::newRow("price from pieces") << QByteArray(R"({"pack_size":12,"pack_unit":" box "})") << 250.0 << true << 12 << "box" << 3000.0 << "";
        // A price derived from pieces is rounded to a whole amount: 3 x 33.3 = 99.9 becomes 100.
        QTest::newRow("price rounded") << QByteArray(R"({"pack_size":3})") << 33.3 << true << 3 << "pack" << 100.0 << "";
        // A pack price of 0 counts as not set. The pieces give 3 x 0.5 = 1.5, which rounds away
        // from zero to 2.
        QTest::newRow("price half away") << QByteArray(R"({"pack_size":3,"pack_sale_price":0})") << 0.5 << true << 3 << "pack" << 2.0 << "";
        QTest::newRow("price text") << QByteArray(R"({"pack_size":6,"pack_sale_price":"1,500"})") << 300.0 << true << 6 << "pack" << 1500.0 << "";
        QTest::newRow("price negative ignored") << QByteArray(R"({"pack_size":6,"pack_sale_price":-5})") << 300.0 << true << 6 << "pack" << 1800.0 << "";
        QTest::newRow("blank unit, barcode") << QByteArray(R"({"pack_size":24,"pack_unit":"  ","pack_barcode":" 8850001 "})")
                                             << 0.0 << true << 24 << "pack" << 0.0 << "8850001";
        QTest::newRow("blank barcode") << QByteArray(R"({"pack_size":24,"pack_barcode":"   "})") << 0.0 << true << 24 << "pack" << 0.0 << "";
        // A barcode stored as a JSON number must keep all its digits; default number formatting
        // would shorten it to exponent form.
        QTest::newRow("numeric barcode") << QByteArray(R"({"pack_size":24,"pack_barcode":8850123456789})")
                                         << 0.0 << true << 24 << "pack" << 0.0 << "8850123456789";
    }
    void of()
    {
        QFETCH(QByteArray, json);
        QFETCH(double, unitPrice);
        QFETCH(bool, hasPack);
        QFETCH(int, size);
        QFETCH(QString, unit);
        QFETCH(double, price);
        QFETCH(QString, barcode);
        const Row row = rowOf(json);
        QVERIFY(!row.isEmpty());
        const auto pack = ItemPack::of(row, unitPrice);
        QCOMPARE(pack.has_value(), hasPack);
        if (!pack)
            return;
        QCOMPARE(pack->packSize, size);
        QCOMPARE(pack->unit, unit);
        QCOMPARE(pack->packPrice, price);
        // Two checks are needed: the first compares the text, the second makes sure that a blank
        // barcode is absent and not merely an empty string.
        QCOMPARE(pack->barcode.value_or(QString()), barcode);
        QCOMPARE(pack->barcode.has_value(), !barcode.isEmpty());
    }

    void label()
    {
        const auto box = ItemPack::of(rowOf(R"({"pack_size":1200,"pack_unit":"box"})"), 0);
        QVERIFY(box);
        // Without a formatter the size is grouped in thousands with commas.
        QCOMPARE(box->label(), QStringLiteral("box (1,200)"));
        const auto dozen = ItemPack::of(rowOf(R"({"pack_size":12})"), 0);
        QCOMPARE(dozen->label(), QStringLiteral("pack (12)"));
        // Screens hand in the app's number formatter, Burmese digits included.
        const auto burmese = [](double n) {
            QString text = QString::number(qint64(n));
            for (QChar& c : text)
                c = QChar(char16_t(c.unicode() + 0x1010));
            return text;
        };
        // The formatter replaces the default one entirely, so the comma is gone too.
        QCOMPARE(box->label(burmese), QStringLiteral("box (") + QString::fromUtf8("၁၂၀၀") + QStringLiteral(")"));
        QCOMPARE(ItemPack::of(rowOf(R"({"pack_size":1234567})"), 0)->label(), QStringLiteral("pack (1,234,567)"));
    }

    void split_data()
    {
        // The quantity is cut toward zero first and then divided, so packs and loose pieces take
        // the sign of the quantity: -25.7 becomes -25, which is -2 packs of 12 and -1 loose.
        QTest::addColumn<int>("size");
        QTest::addColumn<double>("qty");
        QTest::addColumn<qint64>("packs");
        QTest::addColumn<qint64>("loose");
        QTest::newRow("fraction dropped") << 12 << 25.7 << qint64(2) << qint64(1);
        QTest::newRow("exact packs") << 12 << 24.0 << qint64(2) << qint64(0);
        QTest::newRow("less than a pack") << 12 << 11.0 << qint64(0) << qint64(11);
        QTest::newRow("zero") << 12 << 0.0 << qint64(0) << qint64(0);
        QTest::newRow("negative keeps sign") << 12 << -25.0 << qint64(-2) << qint64(-1);
        QTest::newRow("negative fraction") << 12 << -25.7 << qint64(-2) << qint64(-1);
        QTest::newRow("negative exact") << 12 << -24.0 << qint64(-2) << qint64(0);
        // With no full pack the sign survives in the loose count alone.
        QTest::newRow("negative loose only") << 12 << -5.0 << qint64(0) << qint64(-5);
        QTest::newRow("negative below one piece") << 12 << -0.5 << qint64(0) << qint64(0);
        QTest::newRow("pair") << 2 << 7.0 << qint64(3) << qint64(1);
        // 4166 packs of 1200 hold 4,999,200 pieces, which leaves 800 loose.
        QTest::newRow("large") << 1200 << 5000000.0 << qint64(4166) << qint64(800);
        QTest::newRow("not a number") << 12 << qQNaN() << qint64(0) << qint64(0);
    }
    void split()
    {
        QFETCH(int, size);
        QFETCH(double, qty);
        QFETCH(qint64, packs);
        QFETCH(qint64, loose);
        ItemPack pack;
        pack.unit = QStringLiteral("box");
        pack.packSize = size;
        const ItemPack::Split parts = pack.split(qty);
        QCOMPARE(parts.packs, packs);
        QCOMPARE(parts.loose, loose);
        // The parts must add up to the quantity without its fraction, as in 2 x 12 + 1 = 25 for
        // 25.7. NaN is left out because converting it to an integer is undefined.
        if (std::isfinite(qty))
            QCOMPARE(parts.packs * size + parts.loose, qint64(qty));
    }

    void splitCost_data()
    {
        // The total is rounded to a whole amount and divided by n. What is left over goes out one
        // unit per piece, and the dearer pieces form the first group: 1000 over 3 is 333 each with
        // 1 left, so one piece costs 334 and two cost 333.
        QTest::addColumn<qint64>("n");
        QTest::addColumn<double>("total");
        QTest::addColumn<CostGroups>("groups");
        QTest::newRow("1000 over 3") << qint64(3) << 1000.0 << CostGroups{{334, 1}, {333, 2}};
        QTest::newRow("1000 over 4") << qint64(4) << 1000.0 << CostGroups{{250, 4}};
        QTest::newRow("999.5 rounds up") << qint64(3) << 999.5 << CostGroups{{334, 1}, {333, 2}};
        QTest::newRow("999.4 rounds down") << qint64(3) << 999.4 << CostGroups{{333, 3}};
        // With no pieces there is nothing to carry the cost, so the list is empty even though the
        // total is not zero.
        QTest::newRow("over 0 pieces") << qint64(0) << 1000.0 << CostGroups{};
        QTest::newRow("over -2 pieces") << qint64(-2) << 1000.0 << CostGroups{};
        // When the total is smaller than the count, some pieces cost 0: three carry 1 each and two
        // carry nothing.
        QTest::newRow("less than a piece each") << qint64(5) << 3.0 << CostGroups{{1, 3}, {0, 2}};
        QTest::newRow("zero total") << qint64(3) << 0.0 << CostGroups{{0, 3}};
        QTest::newRow("one piece") << qint64(1) << 57.5 << CostGroups{{58, 1}};
        // For a negative total the leftover is negative too, so the first group is the one further
        // from zero: -334 - 2 x 333 = -1000.
        QTest::newRow("negative total") << qint64(3) << -1000.0 << CostGroups{{-334, 1}, {-333, 2}};
        QTest::newRow("negative half away") << qint64(3) << -999.5 << CostGroups{{-334, 1}, {-333, 2}};
        QTest::newRow("negative even") << qint64(4) << -1000.0 << CostGroups{{-250, 4}};
        // NaN counts as a total of 0, but the pieces are still listed.
        QTest::newRow("not a number") << qint64(2) << qQNaN() << CostGroups{{0, 2}};
    }
    void splitCost()
    {
        QFETCH(qint64, n);
        QFETCH(double, total);
        QFETCH(CostGroups, groups);
        const CostGroups got = ItemPack::splitCost(n, total);
        // The comparison includes the order of the groups. The message is built by hand so that a
        // failure shows both lists.
        QVERIFY2(got == groups, qPrintable(groupsText(got) + QStringLiteral(" != ") + groupsText(groups)));
        if (n >= 1) {
            double sum = 0;
            qint64 pieces = 0;
            for (const auto& g : got) {
                sum += g.price * double(g.qty);
                pieces += g.qty;
            }
            QCOMPARE(pieces, n);
            // However the cost is spread, no unit may be lost or added: the groups must sum to the
            // rounded total, not to the raw one.
            QCOMPARE(qint64(sum), MoneyRound::halfAway(total));
        }
    }

    void wholesale_data()
    {
        // The price is found in steps: a positive explicit price, else retail less the item's
        // percent, else retail less the shop's percent. A discounted price is rounded half away
        // from zero, and a result of 0 gives way to retail.
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<double>("shopPercent");
        QTest::addColumn<double>("retail");
        QTest::addColumn<double>("percent");
        QTest::addColumn<double>("explicitPrice"); // -1: none
        QTest::addColumn<double>("wholesale");
        QTest::newRow("shop default 10") << QByteArray(R"({"sale_price":1000})") << 10.0 << 1000.0 << 10.0 << -1.0 << 900.0;
        // 1005 less 10 percent is 904.5, which rounds to 905.
        QTest::newRow("half rounds up") << QByteArray(R"({"sale_price":1005})") << 10.0 << 1005.0 << 10.0 << -1.0 << 905.0;
        // 1075 less 6 percent is exactly 1010.5. A factor such as 0.94 has no exact binary form,
        // so multiplying by it can land just below the half and give 1010.
        QTest::newRow("true half, 6 percent") << QByteArray(R"({"sale_price":1075})") << 6.0 << 1075.0 << 6.0 << -1.0 << 1011.0;
        QTest::newRow("item percent wins") << QByteArray(R"({"sale_price":1000,"wholesale_percent":25})") << 10.0 << 1000.0 << 25.0 << -1.0 << 750.0;
        // An item percent of 0 is a real setting, no discount, and must not fall through to the
        // shop's 10. Only a missing or null percent does that.
        QTest::newRow("item percent 0") << QByteArray(R"({"sale_price":1000,"wholesale_percent":0})") << 10.0 << 1000.0 << 0.0 << -1.0 << 1000.0;
        QTest::newRow("null percent uses shop") << QByteArray(R"({"sale_price":1000,"wholesale_percent":null})") << 20.0 << 1000.0 << 20.0 << -1.0 << 800.0;
        QTest::newRow("percent as text") << QByteArray(R"({"sale_price":"2,000","wholesale_percent":"15"})") << 10.0 << 2000.0 << 15.0 << -1.0 << 1700.0;
        QTest::newRow("explicit 0 falls back") << QByteArray(R"({"sale_price":1000,"wholesale_price":0})") << 10.0 << 1000.0 << 10.0 << -1.0 << 900.0;
        QTest::newRow("explicit null falls back") << QByteArray(R"({"sale_price":1000,"wholesale_price":null})") << 10.0 << 1000.0 << 10.0 << -1.0 << 900.0;
        QTest::newRow("explicit negative falls back") << QByteArray(R"({"sale_price":1000,"wholesale_price":-1})") << 10.0 << 1000.0 << 10.0 << -1.0 << 900.0;
        // The percent is still read as 50, but the price ignores it.
        QTest::newRow("explicit wins") << QByteArray(R"({"sale_price":1000,"wholesale_price":850,"wholesale_percent":50})") << 10.0 << 1000.0 << 50.0 << 850.0 << 850.0;
        // An explicit price is taken as written: it is neither rounded nor capped at retail.
        QTest::newRow("explicit above retail") << QByteArray(R"({"sale_price":1000,"wholesale_price":"1,200.5"})") << 10.0 << 1000.0 << 10.0 << 1200.5 << 1200.5;
        // The percent is held between 0 and 100. At 100 the price would be 0, so the retail price
        // of 1000 stays.
        QTest::newRow("percent 150 is 100") << QByteArray(R"({"sale_price":1000,"wholesale_percent":150})") << 10.0 << 1000.0 << 100.0 << -1.0 << 1000.0;
        QTest::newRow("percent -5 is 0") << QByteArray(R"({"sale_price":1000,"wholesale_percent":-5})") << 10.0 << 1000.0 << 0.0 << -1.0 << 1000.0;
        QTest::newRow("shop percent clamped") << QByteArray(R"({"sale_price":1000})") << 120.0 << 1000.0 << 100.0 << -1.0 << 1000.0;
        QTest::newRow("retail 0") << QByteArray(R"({"sale_price":0,"wholesale_percent":30})") << 10.0 << 0.0 << 30.0 << -1.0 << 0.0;
        QTest::newRow("retail missing") << QByteArray(R"({"wholesale_percent":30})") << 10.0 << 0.0 << 30.0 << -1.0 << 0.0;
        // A retail price below zero passes through without a discount.
        QTest::newRow("retail negative") << QByteArray(R"({"sale_price":-50})") << 10.0 << -50.0 << 10.0 << -1.0 << -50.0;
        // 1 less 60 percent is 0.4, which rounds to 0, so the item keeps its retail price instead
        // of becoming free.
        QTest::newRow("rounds to 0, keeps retail") << QByteArray(R"({"sale_price":1,"wholesale_percent":60})") << 10.0 << 1.0 << 60.0 << -1.0 << 1.0;
        QTest::newRow("fraction retail") << QByteArray(R"({"sale_price":99.9})") << 10.0 << 99.9 << 10.0 << -1.0 << 90.0;
    }
    void wholesale()
    {
        QFETCH(QByteArray, json);
        QFETCH(double, shopPercent);
        QFETCH(double, retail);
        QFETCH(double, percent);
        QFETCH(double, explicitPrice);
        QFETCH(double, wholesale);
        const Row row = rowOf(json);
        QVERIFY(!row.isEmpty());
        QCOMPARE(WholesalePricing::retail(row), retail);
        QCOMPARE(WholesalePricing::percent(row, shopPercent), percent);
        QCOMPARE(WholesalePricing::explicitPrice(row).value_or(-1.0), explicitPrice);
        QCOMPARE(WholesalePricing::unitPrice(row, shopPercent), wholesale);
        // The flag chooses between the two prices; with false, the wholesale price and both
        // percents have no effect.
        QCOMPARE(WholesalePricing::priceFor(row, true, shopPercent), wholesale);
        QCOMPARE(WholesalePricing::priceFor(row, false, shopPercent), retail);
    }

    void readNumbers_data()
    {
        // Text is read after grouping marks are removed and Myanmar digits are turned into plain
        // ones. Whatever is still not a finite number counts as 0.
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<double>("number");
        QTest::newRow("null") << QJsonValue(QJsonValue::Null) << 0.0;
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << 0.0;
        QTest::newRow("empty") << QJsonValue("") << 0.0;
        QTest::newRow("words") << QJsonValue("abc") << 0.0;
        // true is not read as 1.
        QTest::newRow("bool") << QJsonValue(true) << 0.0;
        QTest::newRow("number") << QJsonValue(12.5) << 12.5;
        QTest::newRow("blanks around") << QJsonValue(" 42 ") << 42.0;
        QTest::newRow("Myanmar digits, comma") << QJsonValue(QString::fromUtf8("၁,၂၃၄")) << 1234.0;
        QTest::newRow("space grouped") << QJsonValue("1 234.50") << 1234.5;
        // This sign is accepted as a thousands mark, like a comma, while the full stop in the next
        // row spoils the number and gives 0.
        QTest::newRow("little section sign") << QJsonValue(QString::fromUtf8("12၊500")) << 12500.0;
        QTest::newRow("Myanmar full stop") << QJsonValue(QString::fromUtf8("12။500")) << 0.0;
        QTest::newRow("no-break space") << QJsonValue(QString::fromUtf8("1\u00a0000")) << 1000.0;
        QTest::newRow("negative") << QJsonValue("-7.25") << -7.25;
        QTest::newRow("exponent") << QJsonValue("1e3") << 1000.0;
        QTest::newRow("nan text") << QJsonValue("nan") << 0.0;
        QTest::newRow("inf text") << QJsonValue("inf") << 0.0;
        // The text has the form of a number but overflows a double, so it is treated like "inf".
        QTest::newRow("huge exponent") << QJsonValue("1e999") << 0.0;
    }
    void readNumbers()
    {
        QFETCH(QJsonValue, value);
        QFETCH(double, number);
        QCOMPARE(RowValue::number(value), number);
    }

    void rounding_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<qint64>("rounded");
        QTest::newRow("half up") << 2.5 << qint64(3);
        QTest::newRow("half down negative") << -2.5 << qint64(-3);
        // The largest double below one half. Adding 0.5 to it gives exactly 1.0 in floating point,
        // so rounding by floor(x + 0.5) would return 1.
        QTest::newRow("just below half") << 0.49999999999999994 << qint64(0);
        // At this size doubles are a whole unit apart, so adding 0.5 would itself round and move
        // the value to the next even number.
        QTest::newRow("large") << 4503599627370497.0 << qint64(4503599627370497);
        // Finite values outside the qint64 range stop at its ends, whereas NaN and infinity give
        // 0.
        QTest::newRow("too large") << 1e300 << std::numeric_limits<qint64>::max();
        QTest::newRow("too small") << -1e300 << std::numeric_limits<qint64>::min();
        QTest::newRow("nan") << qQNaN() << qint64(0);
        QTest::newRow("infinity") << qInf() << qint64(0);
    }
    void rounding()
    {
        QFETCH(double, value);
        QFETCH(qint64, rounded);
        QCOMPARE(MoneyRound::halfAway(value), rounded);
    }
};

TOLVANE_TEST_MAIN(TstItemPack)
#include "tst_item_pack.moc"
