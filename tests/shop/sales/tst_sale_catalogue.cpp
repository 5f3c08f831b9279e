// The counter's look-ups over one load of items: search and filters, barcodes and pack barcodes,
// best sellers; and the plan for putting a past receipt's lines back into the cart.

#include "support/test_support.h"

#include "shop/sales/repeat_sale_plan.h"
#include "shop/sales/sale_catalogue.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>

namespace {

Row catalogueItem(const QString& id, const QString& name, const QJsonObject& more = {})
{
    Row r{{"id", id}, {"name_mm", name}, {"sale_price", 100}, {"current_qty", 50}};
    for (auto it = more.begin(); it != more.end(); ++it)
        r.insert(it.key(), it.value());
    return r;
}

SaleCatalogue sampleCatalogue()
{
    return SaleCatalogue(
        Rows{catalogueItem("a", "Apple", {{"brand", "Fuji"}, {"category", "Fruit"}, {"sub_category", "Red"}, {"barcode", "111"}}),
             catalogueItem("b", "Banana", {{"category", "Fruit"}, {"sub_category", "Yellow"}, {"barcode", "222"},
                                          {"pack_size", 12}, {"pack_barcode", " 999 "}}),
             catalogueItem("c", "ကော်ဖီ", {{"category", "Drinks"}, {"barcode", "999"}}),
             catalogueItem("d", "Cola", {{"category", "Drinks"}, {"barcode", "222"}, {"pack_size", 6}, {"pack_barcode", "999"}}),
             catalogueItem("e", "apple juice", {{"category", "fruit"}})},
        {{"a", 3}, {"b", 10}, {"c", 0}, {"d", 3}});
}

QStringList idsOf(const SaleCatalogue& c, const QList<int>& places)
{
    QStringList ids;
    for (int i : places)
        ids << c.at(i).value("id").toString();
    return ids;
}

}  // namespace

class TstSaleCatalogue : public QObject {
    Q_OBJECT
private slots:
    // A sale just recorded comes off its items' stock and onto their pieces sold at once, before
    // the next load; an item no longer listed is passed over.
    void aSaleJustRecordedComesOffTheStock()
    {
        SaleCatalogue c = sampleCatalogue();
        c.takeSold({{QStringLiteral("a"), 48}, {QStringLiteral("b"), 24}, {QStringLiteral("gone"), 1}});
        QCOMPARE(c.at(c.indexOfId(QStringLiteral("a"))).value("current_qty").toDouble(), 2.0);
        QCOMPARE(c.at(c.indexOfId(QStringLiteral("b"))).value("current_qty").toDouble(), 26.0);
        QCOMPARE(c.at(c.indexOfId(QStringLiteral("c"))).value("current_qty").toDouble(), 50.0);
        QCOMPARE(c.soldQty().value(QStringLiteral("a")), 51.0);
        QCOMPARE(c.soldQty().value(QStringLiteral("b")), 34.0);
        QVERIFY(!c.soldQty().contains(QStringLiteral("gone")));
        QCOMPARE(c.indexOfBarcode(QStringLiteral("111")), c.indexOfId(QStringLiteral("a")));
    }
    void filters_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("sub");
        QTest::addColumn<QStringList>("ids");
        QTest::newRow("nothing filters nothing") << "" << "ALL" << "" << QStringList{"a", "b", "c", "d", "e"};
        QTest::newRow("blanks filter nothing") << "   " << "ALL" << "" << QStringList{"a", "b", "c", "d", "e"};
        QTest::newRow("name, any case") << "APPLE" << "ALL" << "" << QStringList{"a", "e"};
        QTest::newRow("brand") << "fuji" << "ALL" << "" << QStringList{"a"};
        QTest::newRow("category text") << "drink" << "ALL" << "" << QStringList{"c", "d"};
        QTest::newRow("Myanmar name") << "ကော်" << "ALL" << "" << QStringList{"c"};
        QTest::newRow("category exact, with case") << "" << "Fruit" << "" << QStringList{"a", "b"};
        QTest::newRow("sub-category") << "" << "Fruit" << "Yellow" << QStringList{"b"};
        QTest::newRow("barcodes are not searched") << "111" << "ALL" << "" << QStringList{};
        QTest::newRow("no match across fields") << "fujifruit" << "ALL" << "" << QStringList{};
    }
    void filters()
    {
        QFETCH(QString, query);
        QFETCH(QString, category);
        QFETCH(QString, sub);
        QFETCH(QStringList, ids);
        const SaleCatalogue c = sampleCatalogue();
        QCOMPARE(idsOf(c, c.filter(query, category, sub)), ids);
    }

    void barcodes()
    {
        const SaleCatalogue c = sampleCatalogue();
        // A code that is one item's barcode and another's pack barcode: the pack wins (the caller
        // asks the pack map first); among equal codes the first item in list order wins.
        QCOMPARE(c.indexOfPackBarcode("999"), 1);
        QCOMPARE(c.indexOfBarcode("999"), 2);
        QCOMPARE(c.indexOfBarcode("222"), 1);
        QCOMPARE(c.indexOfBarcode(" 222"), -1);  // kept exactly as stored
        QCOMPARE(c.indexOfBarcode(""), -1);
        QCOMPARE(c.indexOfPackBarcode("222"), -1);
        QCOMPARE(c.indexOfId("d"), 3);
        QCOMPARE(c.indexOfId("zz"), -1);
    }

    void bestSellers()
    {
        const SaleCatalogue c = sampleCatalogue();
        QCOMPARE(idsOf(c, c.frequent(8)), (QStringList{"b", "a", "d"}));  // ties keep list order
        QCOMPARE(idsOf(c, c.frequent(2)), (QStringList{"b", "a"}));
        Rows many;
        QHash<QString, double> sold;
        for (int i = 0; i < 10; ++i) {
            many << catalogueItem(QString::number(i), QStringLiteral("i%1").arg(i));
            sold.insert(QString::number(i), i + 1);
        }
        QCOMPARE(SaleCatalogue(many, sold).frequent().size(), 8);
        // A sale recorded since the load counts: the eight pieces just sold put Cola first.
        SaleCatalogue after = sampleCatalogue();
        after.takeSold({{"d", 8}});
        QCOMPARE(idsOf(after, after.frequent(8)), (QStringList{"d", "b", "a"}));
    }

    // The screen picks the best sellers on the UI thread after every load: in a big shop whose
    // every item has sold, that is a pass over the list, not a look-up and a sort of every item.
    void bestSellersOfABigShopArePickedAtOnce()
    {
        Rows many;
        QHash<QString, double> sold;
        for (int i = 0; i < 200000; ++i) {
            const QString id = QStringLiteral("item-%1").arg(i);
            many << Row{{"id", id}, {"name_mm", id}};
            sold.insert(id, 1 + (i * 7919) % 100000);
        }
        const SaleCatalogue big(many, sold);
        qint64 quickestMs = std::numeric_limits<qint64>::max();
        QList<int> best;
        for (int round = 0; round < 5; ++round) {
            QElapsedTimer picking;
            picking.start();
            best = big.frequent(8);
            quickestMs = std::min(quickestMs, picking.elapsed());
        }
        QCOMPARE(best.size(), 8);
        QCOMPARE(sold.value(big.at(best.first()).value("id").toString()), 100000.0);
        QVERIFY2(quickestMs < 10, qPrintable(QStringLiteral("picking took %1 ms").arg(quickestMs)));
    }

    // Stored lines are in pieces at the piece price. They find their item by id (a renamed item
    // too), by exact name only without an id; a pack line comes back as packs when today's pack
    // has the same size, else as pieces.
    void repeatPlan()
    {
        Rows items{catalogueItem("p", "Tea (renamed)", {{"pack_size", 12}, {"pack_unit", "box"}}),
                   catalogueItem("q", "Sugar", {{"pack_size", 10}}),
                   catalogueItem("r", "Salt"),
                   catalogueItem("r2", "Salt")};
        const SaleCatalogue c(items);
        const QJsonArray lines{
            QJsonObject{{"item_id", "p"}, {"name", "Tea"}, {"qty", 24}, {"price", 500}, {"pack_size", 12}, {"pack_label", "box (12)"}},
            QJsonObject{{"item_id", "q"}, {"name", "Sugar"}, {"qty", 24}, {"price", 80}, {"pack_size", 12}, {"pack_label", "bag (12)"}},
            QJsonObject{{"item_id", "p"}, {"name", "Tea"}, {"qty", 5}, {"price", 500}, {"pack_size", 12}, {"pack_label", "box (12)"}},
            QJsonObject{{"name", "Salt"}, {"qty", 2}, {"price", 300}},
            QJsonObject{{"item_id", "gone"}, {"name", "Salt"}, {"qty", 1}, {"price", 300}},
            QJsonObject{{"name", "Pepper"}, {"qty", 1}, {"price", 300}}};
        const RepeatSalePlan plan = RepeatSalePlan::of(lines, c, [](const Row&) { return 100.0; });
        QCOMPARE(plan.skipped, 2);
        QCOMPARE(plan.adds.size(), 4);
        // 24 pieces of a 12-piece box: 2 boxes at 6000.
        QCOMPARE(plan.adds[0].itemIndex, 0);
        QVERIFY(plan.adds[0].pack);
        QCOMPARE(plan.adds[0].pack->packSize, 12);
        QCOMPARE(plan.adds[0].qty, 2.0);
        QCOMPARE(plan.adds[0].price, 6000.0);
        // Today's pack holds 10, not 12: pieces at the piece price.
        QVERIFY(!plan.adds[1].pack);
        QCOMPARE(plan.adds[1].qty, 24.0);
        QCOMPARE(plan.adds[1].price, 80.0);
        // 5 pieces make no whole box: pieces.
        QVERIFY(!plan.adds[2].pack);
        QCOMPARE(plan.adds[2].qty, 5.0);
        // No id: the first item of that exact name.
        QCOMPARE(plan.adds[3].itemIndex, 2);
    }
};

TOLVANE_TEST_MAIN(TstSaleCatalogue)
#include "tst_sale_catalogue.moc"
