// The Stock tab's rules apart from its widgets: which rows the search and the filters keep and in
// which order, the summary, the memo that keeps the lists while nothing they depend on changed;
// the item form's checks and result; the edit patch; the adjustment's plan; and what a card says.

#include "ground/f.h"
#include "shop/catalogue/item_form_rules.h"
#include "shop/catalogue/stock_item_actions.h"
#include "shop/stock/stock_item_card.h"
#include "shop/stock/stock_item_index.h"
#include "shop/stock/stock_list_memo.h"
#include "support/test_support.h"

#include <QHash>
#include <QJsonArray>

namespace {

// A null alert or an empty sub-category leaves its key out of the row instead of storing an empty
// value. A row without alert_qty is what makes the rules fall back to the shop's default.
Row item(const QString& id, const QString& name, double qty, QJsonValue alert = QJsonValue(QJsonValue::Null),
         double price = 100, const QString& category = QStringLiteral("Drinks"), const QString& sub = QString())
{
    Row r{{"id", id}, {"name_mm", name}, {"current_qty", qty}, {"sale_price", price}, {"category", category}};
    if (!alert.isNull())
        r.insert(QStringLiteral("alert_qty"), alert);
    if (!sub.isEmpty())
        r.insert(QStringLiteral("sub_category"), sub);
    return r;
}

// Fills in the English label only, so tests that use these fields compare English text.
CustomFieldDef def(const QString& key, const QString& label, const QString& type = QStringLiteral("text"), bool required = false)
{
    CustomFieldDef d;
    d.fieldKey = key;
    d.labelEn = label;
    d.fieldType = type;
    d.isRequired = required;
    return d;
}

// Keeps the order of the rows, so comparing the result checks the sorting as well as which rows
// were kept.
QStringList ids(const Rows& rows)
{
    QStringList out;
    for (const Row& r : rows)
        out << r.value(QStringLiteral("id")).toString();
    return out;
}

// Five rows that cover the edges between them: stock at zero, below zero, equal to the alert and
// just above it, a row without an alert, and names in mixed case. The tables below spell out their
// results by id, so changing a value here means working those out again.
Rows sample()
{
    Rows rows{item("a", "Apple juice", 0, 5, 300),     item("b", "banana", 5, 5, 200),
              item("c", "Cola", 6, 5, 100, "Snacks"), item("d", "Dried fish", -2, QJsonValue(), 900, "Snacks", "Fish"),
              item("e", "egg", 3, QJsonValue(), 50)};
    rows[0].insert(QStringLiteral("note"), QStringLiteral("ဆေးညွှန်းအတိုင်း သောက်ပါ"));
    rows[1].insert(QStringLiteral("note"), QStringLiteral("Fresh MILK inside"));
    rows[3].insert(QStringLiteral("note"), QStringLiteral("market"));
    rows[4].insert(QStringLiteral("barcode"), QStringLiteral("885000"));
    return rows;
}

}  // namespace

// A slot whose name ends in _data fills the table for the slot it is named after, which then runs
// once per row. The row names say which rule a failure is about.
class TstStockListRules : public QObject {
    Q_OBJECT

private slots:
    void scope_data()
    {
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("sub");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("all") << "ALL" << "" << "" << QStringList{"a", "b", "c", "d", "e"};
        QTest::newRow("category exact") << "Snacks" << "" << "" << QStringList{"c", "d"};
        // The category is compared exactly, unlike the search, which ignores case: "snacks" keeps
        // nothing here, while "snack" typed as a search finds both rows in Snacks.
        QTest::newRow("category case counts") << "snacks" << "" << "" << QStringList{};
        QTest::newRow("sub-category") << "ALL" << "" << "Fish" << QStringList{"d"};
        QTest::newRow("search in note, trimmed, any case") << "ALL" << "  milk " << "" << QStringList{"b"};
        // The text is taken from the middle of the note on row a, so a match need not start at the
        // beginning of a note.
        QTest::newRow("search in a Myanmar note") << "ALL" << "ညွှန်းအတိုင်း" << "" << QStringList{"a"};
        // Row d has the sub-category Fish and the note "market". Joined without a separator they
        // would read "fishmarket" and match by accident.
        QTest::newRow("no match across sub-category and note") << "ALL" << "fishmarket" << "" << QStringList{};
        QTest::newRow("search in category") << "ALL" << "snack" << "" << QStringList{"c", "d"};
        // Row e does hold this barcode, so the empty result shows that the column is left out, not
        // that the value is absent.
        QTest::newRow("barcode is not searched") << "ALL" << "885000" << "" << QStringList{};
        // The same trap between name and category: "Apple juice" followed by "Drinks" would
        // contain "juicedrinks".
        QTest::newRow("no match across two columns") << "ALL" << "juicedrinks" << "" << QStringList{};
    }
    void scope()
    {
        QFETCH(QString, category);
        QFETCH(QString, search);
        QFETCH(QString, sub);
        QFETCH(QStringList, expected);
        const Rows rows = sample();
        // An empty cell stands for no sub-category filter and is passed as nullopt, not as an
        // empty string to match.
        const Rows out = scopeStockItems(category, rows, search, sub.isEmpty() ? std::nullopt : std::optional<QString>(sub));
        QCOMPARE(ids(out), expected);
        QCOMPARE(rows.size(), 5);  // the input is untouched
    }

    void statusAndSort_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("sort");
        QTest::addColumn<QStringList>("expected");
        // a: 0 (OUT), b: 5 = alert (LOW), c: 6 > 5 (OK), d: -2 (OUT), e: 3, no alert -> default 4 (LOW)
        QTest::newRow("low includes qty equal to alert") << "LOW" << "NAME_ASC" << QStringList{"b", "e"};
        QTest::newRow("ok") << "OK" << "NAME_ASC" << QStringList{"c"};
        // Stock below zero counts as out, so d at -2 is listed with a at 0.
        QTest::newRow("out: zero and negative") << "OUT" << "NAME_ASC" << QStringList{"a", "d"};
        // An unknown status matches no row, whereas an unknown sort, in the last row of this
        // table, falls back to name order and loses nothing.
        QTest::newRow("unknown status keeps none") << "SOON" << "NAME_ASC" << QStringList{};
        // Compared by character code, the capitals A, C and D would come before the small b and e,
        // giving a, c, d, b, e.
        QTest::newRow("name a-z ignores case") << "ALL" << "NAME_ASC" << QStringList{"a", "b", "c", "d", "e"};
        QTest::newRow("name z-a") << "ALL" << "NAME_DESC" << QStringList{"e", "d", "c", "b", "a"};
        // The quantities in order are -2, 0, 3, 5 and 6; the negative one comes before zero.
        QTest::newRow("qty low-high") << "ALL" << "QTY_ASC" << QStringList{"d", "a", "e", "b", "c"};
        QTest::newRow("qty high-low") << "ALL" << "QTY_DESC" << QStringList{"c", "b", "e", "a", "d"};
        // The prices in order are 50, 100, 200, 300 and 900, an order that differs from both the
        // names and the quantities, so sorting by the wrong column would show.
        QTest::newRow("price low-high") << "ALL" << "PRICE_ASC" << QStringList{"e", "c", "b", "a", "d"};
        QTest::newRow("price high-low") << "ALL" << "PRICE_DESC" << QStringList{"d", "a", "b", "c", "e"};
        QTest::newRow("unknown sort is name a-z") << "ALL" << "COLOUR" << QStringList{"a", "b", "c", "d", "e"};
    }
    void statusAndSort()
    {
        QFETCH(QString, status);
        QFETCH(QString, sort);
        QFETCH(QStringList, expected);
        // The 4 is the shop's default alert. Only d and e have none of their own, and it decides
        // e: 3 is at or below 4, so e is low.
        QCOMPARE(ids(filterAndSortStockItems(4, sample(), sort, status)), expected);
    }

    // Stock 0 with alert 0 also fits the rule for low, since 0 is at or below 0. Out has to win,
    // so that an item falls under one status and is not counted twice.
    void zeroAlertAndZeroQtyIsOut()
    {
        const Rows rows{item("z", "Zero", 0, 0)};
        QCOMPARE(ids(filterAndSortStockItems(5, rows, QStringLiteral("NAME_ASC"), QStringLiteral("OUT"))), QStringList{"z"});
        QCOMPARE(ids(filterAndSortStockItems(5, rows, QStringLiteral("NAME_ASC"), QStringLiteral("LOW"))), QStringList{});
    }

    // The summary follows the scope, not the status chip; the memo recomputes only when one of
    // its seven values changes, and the index only when the rows' version does.
    void memoAndSummary()
    {
        const Rows rows = sample();
        StockListMemo memo;
        StockListMemo::Inputs in;
        // The version stands for the content of the rows in the memo's key, so whoever changes the
        // rows must also change this number or the old lists stay.
        in.itemsVersion = 1;
        in.defaultAlertQty = 4;
        // ensure() returns true when it had to compute and false when the kept lists still hold.
        QVERIFY(memo.ensure(rows, in));
        // The counts are total, low and out: five rows, b and e low, a and d out. Row c is the one
        // left over.
        QCOMPARE(memo.summary(), (StockSummary{5, 2, 2}));
        QVERIFY(!memo.ensure(rows, in));
        in.search = QStringLiteral("  ");  // trims to the same key
        QVERIFY(!memo.ensure(rows, in));
        // The status chip narrows the filtered list to c alone but leaves the counts as they were,
        // so the chips can go on showing what the other statuses hold.
        in.status = QStringLiteral("OK");
        QVERIFY(memo.ensure(rows, in));
        QCOMPARE(memo.summary(), (StockSummary{5, 2, 2}));
        QCOMPARE(memo.filtered().size(), 1);
        in.category = QStringLiteral("Snacks");
        QVERIFY(memo.ensure(rows, in));
        // Snacks holds c, which is fine at 6 over 5, and d, which is out at -2: two rows, none
        // low, one out.
        QCOMPARE(memo.summary(), (StockSummary{2, 0, 1}));
        in.defaultAlertQty = 2;  // a new shop default changes the key
        QVERIFY(memo.ensure(rows, in));
        // The first call, the status, the category and the default alert make four. The repeated
        // call and the search of spaces add nothing.
        QCOMPARE(memo.computations(), 4);
    }

    void formChecks_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("buy");
        QTest::addColumn<QString>("sell");
        QTest::addColumn<QString>("percent");
        QTest::addColumn<QString>("packSize");
        QTest::addColumn<bool>("staffEdit");
        QTest::addColumn<QString>("message");
        QTest::newRow("ok") << "Tea" << "100" << "150" << "" << "" << false << "";
        QTest::newRow("no name") << " " << "100" << "150" << "" << "" << false << "Name and category are required";
        // This row and the staff row below use the same texts; only the edit and buy-price flags
        // differ, and with them the outcome.
        QTest::newRow("buy 0 when adding") << "Tea" << "0" << "150" << "" << "" << false
                                           << "Buy price and sell price must be greater than 0";
        QTest::newRow("staff edit: buy 0 passes") << "Tea" << "0" << "150" << "" << "" << true << "";
        QTest::newRow("percent 150") << "Tea" << "100" << "150" << "150" << "" << false
                                     << "Wholesale discount % must be between 0 and 100";
        QTest::newRow("percent 100 ok") << "Tea" << "100" << "150" << "100" << "" << false << "";
        QTest::newRow("pack 1") << "Tea" << "100" << "150" << "" << "1" << false << "A pack must hold at least 2 pieces.";
        // The size is rounded before it is compared with 2, so 1.4 fails as 1, while 1.5 would
        // pass as 2.
        QTest::newRow("pack 1.4 rounds to 1") << "Tea" << "100" << "150" << "" << "1.4" << false
                                              << "A pack must hold at least 2 pieces.";
        // Zero is read as an item without a pack, not as a pack that is too small, so it must get
        // past the check for 2 pieces.
        QTest::newRow("pack 0 means none") << "Tea" << "100" << "150" << "" << "0" << false << "";
    }
    void formChecks()
    {
        QFETCH(QString, name);
        QFETCH(QString, buy);
        QFETCH(QString, sell);
        QFETCH(QString, percent);
        QFETCH(QString, packSize);
        QFETCH(bool, staffEdit);
        QFETCH(QString, message);
        ItemFormRules::Fields f;
        f.name = name;
        f.category = QStringLiteral("Drinks");
        f.buy = buy;
        f.sell = sell;
        f.wholesalePercent = percent;
        f.packSize = packSize;
        f.isEdit = staffEdit;
        // A staff edit does not show the buy price. Refusing a 0 there would block the save over a
        // field the user cannot see or mend.
        f.showBuyPrice = !staffEdit;
        const std::optional<Tx> problem = ItemFormRules::check(f);
        // No problem is compared as an empty text, so a row with an empty message expects the form
        // to pass.
        QCOMPARE(problem ? problem->en : QString(), message);
    }

    // A number the backend would refuse blocks the save, naming the field: an amount past 10^15,
    // a quantity past its 4-byte integer, a custom number past 2^53. The bounds themselves pass.
    void formRefusesNumbersTheServerRefuses_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("message");
        QTest::newRow("sell at the bound") << "sell" << "1000000000000000" << "";
        QTest::newRow("sell past") << "sell" << "1000000000000001" << "Sell Price is too large: at most 1000000000000000";
        QTest::newRow("buy 1e20") << "buy" << "100000000000000000000" << "Buy Price is too large: at most 1000000000000000";
        // This is 2^53 + 1, which a double cannot hold exactly; it becomes 2^53, still far past
        // 10^15, so the refusal does not hang on the last digit.
        QTest::newRow("wholesale price") << "wholesale" << "9007199254740993"
                                         << "Wholesale Price is too large: at most 1000000000000000";
        QTest::newRow("opening at the bound") << "stock" << "2147483647" << "";
        QTest::newRow("opening 2^31") << "stock" << "2147483648" << "Opening Stock Qty is too large: at most 2147483647";
        // Rounds to 2147483648, one past the largest 4-byte integer, although the typed number is
        // less than 1 above the bound. The limit has to hold for the rounded value, which is the
        // one stored.
        QTest::newRow("alert rounds past") << "alert" << "2147483647.5" << "Alert Qty is too large: at most 2147483647";
        QTest::newRow("pack size") << "pack" << "3000000000" << "Pieces per pack is too large: at most 2147483647";
        QTest::newRow("pack price") << "packPrice" << "1000000000000001" << "Pack price is too large: at most 1000000000000000";
        // The value is 2^53 + 2 because 2^53 + 1, read as a double, becomes 2^53 and would look as
        // if it were within the bound.
        QTest::newRow("custom number") << "size" << "9007199254740994" << "Size is too large: at most 9007199254740992";
    }
    void formRefusesNumbersTheServerRefuses()
    {
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(QString, message);
        // Everything filled in here is valid, so the one field a row overwrites is the only
        // possible cause of a message. The pack size of 12 gives the pack price row a pack to
        // belong to.
        ItemFormRules::Fields f;
        f.name = QStringLiteral("Tea");
        f.category = QStringLiteral("Drinks");
        f.buy = QStringLiteral("100");
        f.sell = QStringLiteral("150");
        f.packSize = QStringLiteral("12");
        f.customDefs = {def(QStringLiteral("size"), QStringLiteral("Size"), QStringLiteral("number"))};
        // Maps the table's field names to the texts inside f, so writing through a pointer changes
        // the form itself. A name that is not listed yields a null pointer, which is then
        // dereferenced: a new row needs its entry here, or its own branch like the custom field
        // "size".
        QHash<QString, QString*> texts{{"sell", &f.sell},           {"buy", &f.buy},           {"wholesale", &f.wholesalePrice},
                                       {"stock", &f.stock},         {"alert", &f.alert},       {"pack", &f.packSize},
                                       {"packPrice", &f.packPrice}};
        if (field == QLatin1String("size"))
            f.customValues = QJsonObject{{"size", value}};
        else
            *texts.value(field) = value;
        const std::optional<Tx> problem = ItemFormRules::check(f);
        QCOMPARE(problem ? problem->en : QString(), message);
    }

    // The opening stock is a purchase of quantity × buy price: past 10^15 the server would
    // refuse it as it refuses such a stock-in, so the form refuses it first. Editing asks no
    // opening stock.
    void formBoundsTheOpeningStockCost_data()
    {
        QTest::addColumn<QString>("buy");
        QTest::addColumn<QString>("stock");
        QTest::addColumn<bool>("edit");
        QTest::addColumn<QString>("message");
        // The message names both fields, since either number can be fine alone: 2,000,000 pieces
        // and a price of 10^9 are each allowed, but their product is 2 × 10^15.
        const QString tooLarge = QStringLiteral("Opening Stock Qty × Buy Price is too large: at most 1000000000000000");
        QTest::newRow("2e6 at 1e9") << "1000000000" << "2000000" << false << tooLarge;
        QTest::newRow("at the bound") << "1000000000" << "1000000" << false << "";
        // 1000000.5 is received as 1,000,001 pieces, which at 10^9 each cost 10^15 + 10^9. The row
        // above, half a piece less, lands on the bound and passes.
        QTest::newRow("rounded quantity past") << "1000000000" << "1000000.5" << false << tooLarge;
        // The price is at its own bound, and an empty stock counts as 0 pieces, so the purchase
        // costs nothing and passes.
        QTest::newRow("no opening stock") << "1000000000000000" << "" << false << "";
        // The same numbers as the first row, which refuses them; only the edit flag differs.
        QTest::newRow("editing") << "1000000000" << "2000000" << true << "";
    }
    void formBoundsTheOpeningStockCost()
    {
        QFETCH(QString, buy);
        QFETCH(QString, stock);
        QFETCH(bool, edit);
        QFETCH(QString, message);
        ItemFormRules::Fields f;
        f.name = QStringLiteral("Gold bar");
        f.category = QStringLiteral("Metals");
        f.buy = buy;
        f.sell = QStringLiteral("1500");
        f.stock = stock;
        f.isEdit = edit;
        const std::optional<Tx> problem = ItemFormRules::check(f);
        QCOMPARE(problem ? problem->en : QString(), message);
    }

    // Follows typed texts into the values to be saved: names and codes are trimmed, counts are
    // rounded, and an empty or zero field becomes either 0 or no value depending on the field.
    void formResult()
    {
        ItemFormRules::Fields f;
        f.name = QStringLiteral("  Tea  ");
        f.category = QStringLiteral("Drinks");
        f.buy = QStringLiteral("100");
        f.sell = QStringLiteral("150");
        f.stock = QStringLiteral("12.6");
        // An empty alert gives 0, not a missing value, so a saved item has an alert of its own.
        f.alert = QString();
        f.packSize = QStringLiteral("1.5");
        f.packUnit = QStringLiteral(" box ");
        f.packPrice = QStringLiteral("0");
        f.barcode = QStringLiteral(" 123 ");
        f.wholesalePrice = QStringLiteral("0");
        f.customDefs = {def(QStringLiteral("size"), QStringLiteral("Size"), QStringLiteral("number")),
                        def(QStringLiteral("color"), QStringLiteral("Colour")),
                        def(QStringLiteral("grade"), QStringLiteral("Grade"), QStringLiteral("text"), true)};
        f.customValues = QJsonObject{{"size", "1,200"}, {"color", "  "}, {"grade", " A "}};
        const ItemFormResult r = ItemFormRules::result(f);
        QCOMPARE(r.nameMm, QStringLiteral("Tea"));
        QCOMPARE(r.barcode, std::optional<QString>(QStringLiteral("123")));
        QCOMPARE(r.currentQty, 13);
        QCOMPARE(r.alertQty, 0.0);
        QCOMPARE(r.packSize, std::optional<int>(2));  // 1.5 rounds to a pack of 2
        QCOMPARE(r.packUnit, std::optional<QString>(QStringLiteral("box")));
        QVERIFY(!r.packSalePrice);  // 0 is priced from the pieces
        // Zero is kept here, unlike the pack price just above, where the same "0" means that no
        // price was set. The two must not share one rule for empty values.
        QCOMPARE(r.wholesalePrice, std::optional<double>(0));
        // "1,200" in a number field becomes the number 1200, the colour of only spaces is left out
        // altogether, and the grade is trimmed.
        QCOMPARE(r.customFields, (QJsonObject{{"size", 1200}, {"grade", "A"}}));

        // The unit text " box " is still in the form, but without a pack size the unit is dropped
        // too, so no unit is saved for a pack that does not exist.
        f.packSize = QStringLiteral("0");
        const ItemFormResult noPack = ItemFormRules::result(f);
        QVERIFY(!noPack.packSize && !noPack.packUnit);

        // Requiredness is the business of check(). The pack size of 0 and the other texts left in
        // the form pass, so the missing grade is the first problem reported.
        f.customValues.remove(QStringLiteral("grade"));
        QCOMPARE(ItemFormRules::check(f)->en, QStringLiteral("Grade is required"));
    }

    void wholesalePreview()
    {
        // Without a sell price there is nothing to take a discount from, so no preview is shown
        // even though a default of 10% exists.
        QVERIFY(!ItemFormRules::wholesalePreview(QString(), QString(), QString(), 10).shown);
        const auto withDefault = ItemFormRules::wholesalePreview(QStringLiteral("1000"), QString(), QString(), 10);
        QVERIFY(withDefault.shown && !withDefault.warning && withDefault.defaultLine);
        QVERIFY(withDefault.line.en.startsWith(QStringLiteral("Wholesale buyers pay ")));
        // 1000 less the default 10% is 900; the extra line about the default appears because
        // neither a price nor a percentage was typed.
        QVERIFY(withDefault.line.en.contains(F::numOnly(900)));
        // Both a price and a percentage are typed, and the price wins: 5% off 1000 would be 950,
        // yet the line shows 800 and no longer mentions the default.
        const auto explicitPrice = ItemFormRules::wholesalePreview(QStringLiteral("1000"), QStringLiteral("800"), QStringLiteral("5"), 10);
        QVERIFY(explicitPrice.line.en.contains(F::numOnly(800)) && !explicitPrice.defaultLine);
        QVERIFY(ItemFormRules::wholesalePreview(QStringLiteral("1000"), QString(), QStringLiteral("150"), 10).warning);
    }

    void editPatch()
    {
        // The stored row mixes types on purpose: the pack size is a text and the other numbers are
        // numbers. The patch has to compare values, or an untouched field would be sent as a
        // change.
        const Row row{{"id", "i1"},        {"name_mm", "Tea"},    {"category", "Drinks"}, {"purchase_price", 100},
                      {"sale_price", 150}, {"pack_size", "3"},    {"alert_qty", 5},       {"photo_path", "   "},
                      {"custom_fields", QJsonObject{{"old", "kept"}}}};
        ItemFormResult r;
        r.nameMm = QStringLiteral("Tea");
        r.category = QStringLiteral("Drinks");
        r.purchasePrice = 120;
        r.salePrice = 150;
        r.packSize = 3;
        r.alertQty = 5;
        // With no definitions and no form values the merge gives back the stored fields, so
        // custom_fields counts as unchanged and stays out of the patches below.
        const QJsonObject custom = StockItemActions::mergedCustomFields(row, {}, {});
        // A staff edit never carries purchase_price; "3" equals 3; spaces-only photo_path becomes null.
        const QJsonObject staff = StockItemActions::editPatch(row, r, QJsonValue(QJsonValue::Null), false, custom);
        // The purchase price also differs, 120 against 100, but the flag for this edit is false
        // and it is left out.
        QCOMPARE(staff, (QJsonObject{{"photo_path", QJsonValue::Null}}));
        const QJsonObject admin = StockItemActions::editPatch(row, r, QJsonValue(QJsonValue::Null), true, custom);
        QCOMPARE(admin.value(QStringLiteral("purchase_price")).toDouble(), 120.0);
        QVERIFY(!admin.contains(QStringLiteral("pack_size")));
        r.salePrice = 175;
        // The patch carries the alert as a whole number, so 6.6 is sent as 7.
        r.alertQty = 6.6;
        const QJsonObject priced = StockItemActions::editPatch(row, r, QJsonValue(QStringLiteral("   ")), false, custom);
        // This time the photo is passed as the same spaces the row holds, so nothing differs and
        // photo_path is absent. Only the two changed numbers remain.
        QCOMPARE(priced, (QJsonObject{{"sale_price", 175}, {"alert_qty", 7}}));
        // Values of keys the shop no longer defines stay; defined keys are replaced by the form's.
        const QList<CustomFieldDef> defs{def(QStringLiteral("size"), QStringLiteral("Size"))};
        QCOMPARE(StockItemActions::mergedCustomFields(row, defs, QJsonObject{{"size", "L"}}),
                 (QJsonObject{{"old", "kept"}, {"size", "L"}}));
        QVERIFY(StockItemActions::_sameOptionalNum(2, QJsonValue(QStringLiteral("2"))));
        // No value and 0 are different: clearing a stored 0 has to count as a change, or the patch
        // would skip it.
        QVERIFY(!StockItemActions::_sameOptionalNum(std::nullopt, QJsonValue(0)));
    }

    void adjustPlan_data()
    {
        QTest::addColumn<double>("current");
        QTest::addColumn<double>("typed");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("target");
        using K = StockItemActions::AdjustPlan::Kind;
        // Typing exactly the current stock plans nothing, and the target stays 0 instead of 12, so
        // the target must not be read before the kind.
        QTest::newRow("unchanged") << 12.0 << 12.0 << int(K::none) << 0;
        QTest::newRow("emptied field sets 0") << 12.0 << 0.0 << int(K::write) << 0;
        // The typed 12 is compared with the unrounded 12.7, so it counts as a change even though
        // it is already whole.
        QTest::newRow("fraction to whole") << 12.7 << 12.0 << int(K::write) << 12;
        // Here the typed number does differ, but 5.2 rounds to the 5 in stock. That has a kind of
        // its own, separate from leaving the field alone, and it carries the target.
        QTest::newRow("rounds to the same stock") << 5.0 << 5.2 << int(K::unchanged) << 5;
        // 1e12 does not fit in an int, so it is refused instead of being converted, and the target
        // stays 0.
        QTest::newRow("too large") << 1.0 << 1e12 << int(K::invalid) << 0;
    }
    void adjustPlan()
    {
        QFETCH(double, current);
        QFETCH(double, typed);
        QFETCH(int, kind);
        QFETCH(int, target);
        const auto plan = StockItemActions::planAdjust(current, typed);
        QCOMPARE(int(plan.kind), kind);
        QCOMPARE(plan.target, target);
        QCOMPARE(plan.current, current);  // the write gets the unrounded stock
    }

    // The card's lines under the name: each label stands right before its value, the packs
    // right under the stock they break down, in both languages.
    void cardLinesKeepLabelsByTheirValues_data()
    {
        QTest::addColumn<double>("qty");
        QTest::addColumn<QString>("sub");
        QTest::addColumn<QStringList>("en");
        QTest::addColumn<QStringList>("my");
        // 47 = 3 × 12 + 11. The Myanmar line ends with a counting word after the 11 that the
        // English one does not have; the unit "pcs" comes from the row and is the same in both.
        QTest::newRow("packs") << 47.0 << QString()
                               << QStringList{"Stock: 47 pcs", "= 3 box (12) + 11", "Category: Drinks"}
                               << QStringList{"ပစ္စည်း: 47 pcs", "= 3 box (12) + 11 ခု", "အမျိုးအစား: Drinks"};
        // 5 pieces do not fill a pack of 12, so the pack line is left out instead of showing 0
        // packs, and the sub-category joins the category on one line.
        QTest::newRow("no full pack, a sub-category")
            << 5.0 << QStringLiteral("Soda") << QStringList{"Stock: 5 pcs", "Category: Drinks • Sub: Soda"}
            << QStringList{"ပစ္စည်း: 5 pcs", "အမျိုးအစား: Drinks • Sub: Soda"};
    }
    void cardLinesKeepLabelsByTheirValues()
    {
        QFETCH(double, qty);
        QFETCH(QString, sub);
        QFETCH(QStringList, en);
        QFETCH(QStringList, my);
        Row packed = item("p", "Pack", qty, 5, 100, QStringLiteral("Drinks"), sub);
        packed.insert(QStringLiteral("pack_size"), 12);
        packed.insert(QStringLiteral("pack_unit"), QStringLiteral("box"));
        packed.insert(QStringLiteral("unit"), QStringLiteral("pcs"));
        QStringList gotEn, gotMy;
        for (const Tx& line : StockItemCard::subtitleLines(packed)) {
            gotEn << line.en;
            gotMy << line.my;
        }
        QCOMPARE(gotEn, en);
        QCOMPARE(gotMy, my);
    }

    void card()
    {
        QCOMPARE(StockItemCard::status(item("x", "X", 0, 5), 5), StockItemCard::Status::out);
        QCOMPARE(StockItemCard::status(item("x", "X", 5, 5), 5), StockItemCard::Status::low);
        // The stock is not rounded before it is compared: 5.5 is above the alert of 5, so the item
        // is not low.
        QCOMPARE(StockItemCard::status(item("x", "X", 5.5, 5), 5), StockItemCard::Status::ok);
        QCOMPARE(StockItemCard::status(item("x", "X", -1, 5), 5), StockItemCard::Status::out);

        Row packed = item("p", "Pack", 30, 5);
        packed.insert(QStringLiteral("pack_size"), 12);
        packed.insert(QStringLiteral("pack_unit"), QStringLiteral("box"));
        QVERIFY(StockItemCard::packLine(packed));
        QVERIFY(StockItemCard::packLine(packed)->en.startsWith(QStringLiteral("= 2 box")));
        QVERIFY(StockItemCard::packLine(packed)->en.endsWith(QStringLiteral(" + 6")));
        // Replaces the stock with 11, one short of a full pack of 12, and the line disappears.
        packed.insert(QStringLiteral("current_qty"), 11);
        QVERIFY(!StockItemCard::packLine(packed));

        // The date is fixed and handed to expiryPill(), so the results do not depend on the day
        // the test runs.
        const QDate today(2026, 3, 1);
        // Builds a row that expires the given number of days after today and returns the pill's
        // text, or an empty text when there is no pill.
        const auto pill = [&](int days) {
            Row r = item("x", "X", 1);
            r.insert(QStringLiteral("expiry_date"), F::date(today.addDays(days)));
            const auto p = StockItemCard::expiryPill(r, today);
            return p ? p->en : QString();
        };
        // 30 days is the last distance that shows a pill; 31 shows none. The expiry date itself
        // still counts as "0d left", and only the day after reads "Expired".
        QCOMPARE(pill(30), QStringLiteral("30d left"));
        QCOMPARE(pill(31), QString());
        QCOMPARE(pill(0), QStringLiteral("0d left"));
        QCOMPARE(pill(-1), QStringLiteral("Expired"));

        const QList<CustomFieldDef> defs{def(QStringLiteral("size"), QStringLiteral("Size"))};
        Row custom = item("x", "X", 1);
        custom.insert(QStringLiteral("custom_fields"), QJsonObject{{"size", " L "}, {"gone", "x"}});
        // The value is trimmed, and "gone" is not shown because no definition names it. An edit
        // still keeps such a value in the row, as editPatch() above checks, so hidden does not
        // mean deleted.
        QCOMPARE(StockItemCard::customLines(custom, defs), QStringList{QStringLiteral("Size: L")});
    }
};

TOLVANE_TEST_MAIN(TstStockListRules)
#include "tst_stock_list_rules.moc"
