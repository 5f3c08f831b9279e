// Reading CSV item lists into an import plan: decoding, splitting records, header aliases and
// the planner's skips, numbers and bounds.

#include "support/test_support.h"

#include "features/stock/item_import_flow.h"
#include "shop/catalogue/item_csv_import.h"
#include "shop/catalogue/item_import_planner.h"

#include <QTest>

// Feeds literal bytes and text to the CSV item import and compares the plans, decodings and
// messages that come back with expectations written out by hand. A table-driven test is a pair:
// the slot ending in _data adds rows, and Qt Test then runs the slot of the same name once for
// each row, which fetches its columns by name and type. Most tests call the planner directly with
// text; the size limits go through the background preparation, which takes raw bytes. The
// declaration here lets a list of records be a test column.
Q_DECLARE_METATYPE(QList<QStringList>)

namespace {

QString skipsText(const ItemImportPlan& plan)
{
    QStringList out;
    for (const ImportSkip& s : plan.skips)
        out << QStringLiteral("%1:%2:%3").arg(s.line).arg(s.name).arg(int(s.reason));
    return out.join(u' ');
}

// Keeps the plan's order, so a comparison also checks that accepted items follow the order of the
// file.
QStringList names(const ItemImportPlan& plan)
{
    QStringList out;
    for (const ImportedItem& item : plan.items)
        out << item.name;
    return out;
}

// The reasons as the numbers skipsText() prints. Expectations fill them in with arg(), so they
// hold even if the enum is reordered.
constexpr int kName = int(ImportSkipReason::missingName);
constexpr int kCategory = int(ImportSkipReason::missingCategory);
constexpr int kPrice = int(ImportSkipReason::missingSalePrice);
constexpr int kBarcode = int(ImportSkipReason::duplicateBarcode);
constexpr int kExists = int(ImportSkipReason::alreadyExists);

}  // namespace

// Has no members: each test builds its own input and plan, so a test can be run alone or moved
// without touching the others. Since Q_OBJECT stands in a .cpp file, the .moc include at the end
// is needed for the class to link.
class TstItemCsvImport : public QObject {
    Q_OBJECT
private slots:
    void decodeFallsBackToLatin1()
    {
        // The byte-order mark survives decoding as U+FEFF; it is parseCsv() that drops it, as its
        // own row below checks.
        QCOMPARE(ItemCsvImport::decode(QByteArray("\xEF\xBB\xBFname")), QString(QChar(0xFEFF)) + QStringLiteral("name"));
        QCOMPARE(ItemCsvImport::decode(QStringLiteral("ကော်ဖီ").toUtf8()), QStringLiteral("ကော်ဖီ"));
        // 0xE9 alone is not UTF-8: the whole file reads as Latin-1.
        QCOMPARE(ItemCsvImport::decode(QByteArray("caf\xE9,ok")), QStringLiteral("café,ok"));
    }

    // What reading finds: strict UTF-8, or Latin-1 with the malformed sequences counted and
    // their lines; names may be garbled only when UTF-8 Myanmar letters outnumber the bad bytes.
    void inspectFindsMalformedUtf8_data()
    {
        // The column types must match those fetched in the test exactly, or QFETCH stops it. Lines
        // in badLines count from 1.
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("latin1");
        QTest::addColumn<int>("bad");
        QTest::addColumn<QList<int>>("badLines");
        QTest::addColumn<bool>("garbled");
        const QByteArray myanmar = QStringLiteral("name,category,sale_price\nမြန်မာ,စာ,100\nကော်ဖီ,သောက်စရာ,200\n").toUtf8();
        // A row read as UTF-8 needs letters beyond ASCII. Plain ASCII reads the same in both
        // decodings, so the test's last comparison would take it for Latin-1.
        QTest::newRow("UTF-8 Myanmar") << myanmar << false << 0 << QList<int>{} << false;
        QByteArray oneBad = myanmar;
        // 0xFF occurs nowhere in UTF-8, so it is one malformed sequence by itself, while the
        // Myanmar letters around it stay whole and outnumber it.
        oneBad.insert(oneBad.indexOf("100"), '\xFF');
        QTest::newRow("Myanmar with one stray byte") << oneBad << true << 1 << QList<int>{2} << true;
        QByteArray cut = myanmar;
        cut.append("\xE1\x80");  // a Myanmar letter cut short at the end
        // The two bytes begin a three-byte letter that never ends, and they count as two, not as
        // one broken letter.
        QTest::newRow("Myanmar cut short at the end") << cut << true << 2 << QList<int>{4} << true;
        // In UTF-8 0xE9 opens a three-byte letter, but a comma follows it, so it is malformed.
        // With no Myanmar letters in the file there is nothing to garble.
        QTest::newRow("a Latin-1 file") << QByteArray("name,category,sale_price\nCaf\xE9,Drinks,100\n") << true << 1
                                        << QList<int>{2} << false;
        QTest::newRow("overlong and surrogate forms") << QByteArray("a\xC0\x80\nb\xED\xA0\x80\n") << true << 5
                                                      << QList<int>{1, 2} << false;
        QByteArray mostlyBad("\xE1\x80\x80\n");
        mostlyBad.append(QByteArray(3, '\xFF'));
        QTest::newRow("more bad bytes than Myanmar letters") << mostlyBad << true << 3 << QList<int>{2} << false;
    }
    void inspectFindsMalformedUtf8()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, latin1);
        QFETCH(int, bad);
        QFETCH(QList<int>, badLines);
        QFETCH(bool, garbled);
        const ImportDecoding d = ItemCsvImport::inspect(bytes);
        QCOMPARE(d.latin1, latin1);
        QCOMPARE(int(d.badSequences), bad);
        QCOMPARE(d.badLines, badLines);
        // Worked out by the result itself from what inspect() counted; the rows cover both sides
        // of the comparison of letters with bad bytes.
        QCOMPARE(d.namesMayBeGarbled(), garbled);
        // The decoding it describes is the one the import uses.
        QCOMPARE(ItemCsvImport::decode(bytes) == QString::fromLatin1(bytes), latin1);
    }

    // A file past 10 MB or 50,000 lines is refused before it is decoded; one at the limits is planned.
    void preparedFilesKeepToTheLimits_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("refusal");
        QTest::addColumn<int>("items");
        const QByteArray header("name,category,sale_price\n");
        // Gives n lines with the header as the first, so n - 1 items: 50,000 lines plan 49,999.
        // The names are all different and the prices run from 100 to 106, so no line is skipped
        // and the item count is exact.
        const auto lines = [&](int n) {
            QByteArray b = header;
            for (int i = 1; i < n; ++i)
                b += "Item " + QByteArray::number(i) + ",Cat," + QByteArray::number(100 + i % 7) + "\n";
            return b;
        };
        QTest::newRow("50,000 lines") << lines(50000) << int(PreparedImport::Refusal::none) << 49999;
        // One line over the limit refuses the whole file: the plan comes back empty, not cut to
        // the first 50,000 lines.
        QTest::newRow("50,001 lines") << lines(50001) << int(PreparedImport::Refusal::tooManyLines) << 0;
        // Reaches the size limit with a single record, so the line limit plays no part. The
        // padding sits in a fourth cell, which has no header above it and so does not affect the
        // item.
        QByteArray big = header + "Tea,Drinks,100,\"";
        // The 2 leaves room for the closing quote and the line feed appended next, which bring the
        // size to the limit exactly.
        big.append(QByteArray(ItemCsvImport::kMaxFileBytes - big.size() - 2, 'n'));
        big.append("\"\n");
        // Checks the row's premise: if the padding were miscounted, the two rows below would no
        // longer lie on either side of the limit.
        QCOMPARE(big.size(), ItemCsvImport::kMaxFileBytes);
        QTest::newRow("10 MB exactly") << big << int(PreparedImport::Refusal::none) << 1;
        QTest::newRow("a byte past 10 MB") << big + "\n" << int(PreparedImport::Refusal::tooLarge) << 0;
    }
    void preparedFilesKeepToTheLimits()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, refusal);
        QFETCH(int, items);
        // The empty arguments mean no existing barcodes or items, so nothing is skipped as already
        // known. runTask() waits for the background work and hands back its result.
        const PreparedImport prepared = runTask(ItemImportPlanner::prepareInBackground(bytes, {}, {}));
        QCOMPARE(int(prepared.refusal), refusal);
        QCOMPARE(int(prepared.plan.items.size()), items);
    }

    void parseCsv_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<QStringList>>("records");
        using R = QList<QStringList>;
        QTest::newRow("lf") << QStringLiteral("a,b\n1,2\n") << R{{"a", "b"}, {"1", "2"}};
        QTest::newRow("crlf") << QStringLiteral("a,b\r\n1,2\r\n") << R{{"a", "b"}, {"1", "2"}};
        // A lone CR ends a record but does not end the stretch in which the separator is looked
        // for. That stretch holds one semicolon and one comma, and the comma wins, so "a;b" stays
        // one cell.
        QTest::newRow("cr alone, separator from the whole text") << QStringLiteral("a;b\r1,2") << R{{"a;b"}, {"1", "2"}};
        QTest::newRow("semicolon") << QStringLiteral("a;b\n1;2") << R{{"a", "b"}, {"1", "2"}};
        QTest::newRow("tab") << QStringLiteral("a\tb\n1\t2") << R{{"a", "b"}, {"1", "2"}};
        // Only the header line decides the separator. The semicolon on the second line is plain
        // text.
        QTest::newRow("no separator: comma") << QStringLiteral("name\nx;y") << R{{"name"}, {"x;y"}};
        // Quotes are not heeded when the separator is chosen: the comma inside them counts and
        // wins over the semicolon. The semicolon is then text, which gives the single cell
        // "a,b;c".
        QTest::newRow("quoted comma in a semicolon header")
            << QStringLiteral("\"a,b\";c\n1;2") << R{{"a,b;c"}, {"1;2"}};
        // Inside quotes a comma and a line break belong to the cell, and a doubled quote stands
        // for one quote.
        QTest::newRow("quoted comma, doubled quote, line break")
            << QStringLiteral("n,x\n\"a,b \"\"q\"\"\nc\",2\nz,3") << R{{"n", "x"}, {"a,b \"q\"\nc", "2"}, {"z", "3"}};
        // A quote in the middle of a cell is dropped and protects the comma up to the next quote;
        // the text after it still joins the same cell.
        QTest::newRow("quote mid-cell opens a stretch") << QStringLiteral("ab\"c,d\"e,f") << R{{"abc,de", "f"}};
        QTest::newRow("byte-order mark dropped") << QString(QChar(0xFEFF)) + QStringLiteral("a,b") << R{{"a", "b"}};
        // An empty line is a record of one empty cell, not nothing. The planner numbers lines by
        // record, so dropping it here would shift every later line number.
        QTest::newRow("empty line") << QStringLiteral("a\n\nb") << R{{"a"}, {""}, {"b"}};
        // Two line ends make two records: the last one closes a record and does not open a third.
        QTest::newRow("only line ends") << QStringLiteral("\n\n") << R{{""}, {""}};
        QTest::newRow("empty") << QString() << R{};
    }
    void parseCsv()
    {
        QFETCH(QString, text);
        QFETCH(QList<QStringList>, records);
        QCOMPARE(ItemCsvImport::parseCsv(text), records);
    }

    void headers_data()
    {
        QTest::addColumn<QString>("header");
        QTest::addColumn<int>("field");  // -1: none
        QTest::newRow("Item Name") << "Item Name" << int(ItemCsvImport::Field::name);
        QTest::newRow("Product-Name") << "Product-Name" << int(ItemCsvImport::Field::name);
        QTest::newRow("NAME_MM") << "NAME_MM" << int(ItemCsvImport::Field::name);
        QTest::newRow("(name)") << "(name)" << int(ItemCsvImport::Field::name);
        QTest::newRow("Myanmar name") << "ပစ္စည်းအမည်" << int(ItemCsvImport::Field::name);
        QTest::newRow("Sub.Category") << "Sub.Category" << int(ItemCsvImport::Field::subCategory);
        QTest::newRow("Opening Stock") << "Opening Stock" << int(ItemCsvImport::Field::openingQty);
        // The letters in the brackets make this a different header from "Sale Price". An alias
        // must match the whole header, not just its beginning.
        QTest::newRow("Sale Price (MMK)") << "Sale Price (MMK)" << -1;
        QTest::newRow("Description") << "Description" << -1;
    }
    void headers()
    {
        QFETCH(QString, header);
        QFETCH(int, field);
        const auto found = ItemCsvImport::fieldOf(ItemCsvImport::normaliseHeader(header));
        // No field is shown as -1, so that one int column can hold both outcomes.
        QCOMPARE(found ? int(*found) : -1, field);
    }

    void noNameColumn_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << QString();
        QTest::newRow("line ends") << QStringLiteral("\r\n\r\n");
        // This text has a data line, yet the test expects no skip for it: without a name column
        // the plan stops at the flag and does not judge the lines.
        QTest::newRow("no name alias") << QStringLiteral("Description,Price\nTea,500");
    }
    void noNameColumn()
    {
        QFETCH(QString, text);
        const ItemImportPlan plan = ItemCsvImport::plan(text, {}, {});
        QVERIFY(plan.noNameColumn);
        QVERIFY(plan.items.isEmpty() && plan.skips.isEmpty());
    }

    // Every skip reason in check order, line numbers by record, and what a skip leaves out of
    // the working sets.
    void skipsAndLines()
    {
        const QString text = QStringLiteral(
            "name,category,price,brand,barcode\n"   // 1
            ",Drinks,500,,\n"                       // 2 no name
            "Tea,,500,,\n"                          // 3 no category
            "Tea,Drinks,abc,,\n"                    // 4 unreadable price
            "Tea,Drinks,0,,\n"                      // 5
            "Tea,Drinks,-5,,\n"                     // 6
            " , ,\n"                                // 7 blank: passed over, still counted
            "\"Milk\nPowder\",Dairy,900,,111\n"     // 8 (two physical lines)
            "Coffee,Drinks,700,Nescafe,222\n"       // 9 name+brand of an existing item
            "Soap,Home,300,,999\n"                  // 10 barcode of an existing item
            "Rice,Food,1000,,111\n"                 // 11 barcode of line 8
            "Soap,Home,350,,\n"                     // 12 accepted: the skip of 10 added nothing
            "SOAP ,Home,360,,\n"                    // 13 same key as 12
            "soap,Home,370,Lux,\n"                  // 14 other brand: accepted
            "Short,Food,5\n");                      // 15 missing cells are absent
        // The second argument holds the barcodes already in use and the third the identity keys of
        // existing items. The lower-case key matches "Coffee" with "Nescafe" because keys ignore
        // case.
        const ItemImportPlan plan = ItemCsvImport::plan(text, {QStringLiteral("999")},
                                                        {ItemCsvImport::identityKey(QStringLiteral("coffee"), QStringLiteral("nescafe"))});
        QVERIFY(!plan.noNameColumn);
        QCOMPARE(names(plan), (QStringList{"Milk\nPowder", "Soap", "soap", "Short"}));
        QCOMPARE(skipsText(plan), QStringLiteral("2::%1 3:Tea:%2 4:Tea:%3 5:Tea:%3 6:Tea:%3 9:Coffee:%4 10:Soap:%5 11:Rice:%5 13:SOAP:%4")
                                      .arg(kName)
                                      .arg(kCategory)
                                      .arg(kPrice)
                                      .arg(kExists)
                                      .arg(kBarcode));
        // Item 3 is "Short", whose record ends after the price. Its brand and barcode must be
        // unset, not empty strings.
        QVERIFY(!plan.items[3].brand && !plan.items[3].barcode);
    }

    void leftmostColumnWins()
    {
        // "Price" and "Sell Price" both name the sale price. The left one gives 500, and the 900
        // is ignored.
        const ItemImportPlan plan = ItemCsvImport::plan(QStringLiteral("name,category,Price,Sell Price\nTea,Drinks,500,900"), {}, {});
        QCOMPARE(plan.items.size(), 1);
        QCOMPARE(plan.items[0].salePrice, 500.0);
        // A header that names nothing: every record lacks its sale price.
        const ItemImportPlan none = ItemCsvImport::plan(QStringLiteral("name,category,Sale Price (MMK)\nTea,Drinks,500"), {}, {});
        QCOMPARE(skipsText(none), QStringLiteral("2:Tea:%1").arg(kPrice));
    }

    void numbers_data()
    {
        QTest::addColumn<QString>("opening");
        QTest::addColumn<QString>("alert");
        QTest::addColumn<QString>("cost");
        QTest::addColumn<QString>("price");
        QTest::addColumn<qint64>("openingQty");
        QTest::addColumn<qint64>("alertQty");  // -1: none
        QTest::addColumn<double>("purchase");
        QTest::addColumn<double>("sale");
        // Quantities are cut down to whole units, not rounded: 12.7 gives 12.
        QTest::newRow("fraction down") << "12.7" << "3" << "100" << "500" << qint64(12) << qint64(3) << 100.0 << 500.0;
        // Negative stock and cost become 0, while a blank alert leaves the item without one.
        QTest::newRow("negative and blank") << "-3" << "" << "-100" << "500" << qint64(0) << qint64(-1) << 0.0 << 500.0;
        // An unreadable alert becomes 0, unlike a blank one, which stays unset. The sale price is
        // readable in every row, since otherwise the line would be skipped and there would be no
        // item to check.
        QTest::newRow("unreadable") << "abc" << "abc" << "" << "500" << qint64(0) << qint64(0) << 0.0 << 500.0;
        // The cells bring their own quotes, because the text is comma-separated and 1,200 would
        // otherwise split into two cells.
        QTest::newRow("grouping commas") << "\"1,200\"" << "10" << "\"1,500\"" << "\"2,500\"" << qint64(1200) << qint64(10) << 1500.0 << 2500.0;
        QTest::newRow("Myanmar digits") << "၄၈" << "၁၂" << "၅၅၀" << "၇၀၀" << qint64(48) << qint64(12) << 550.0 << 700.0;
        // (The opening stock's cost, quantity × purchase price, has the amounts' bound too.)
        QTest::newRow("quantities at the bounds") << "2147483647" << "2147483647.9" << "465661" << "1000000000000000"
                                                  << qint64(2147483647LL) << qint64(2147483647LL) << 465661.0 << 1e15;
        // An opening quantity of 1 keeps quantity × purchase price at exactly 10^15, which is
        // still accepted.
        QTest::newRow("amounts at the bounds") << "1" << "1" << "1000000000000000" << "1000000000000000" << qint64(1)
                                               << qint64(1) << 1e15 << 1e15;
        // Values below 0 become 0 however large they are; only the upper bound refuses a line.
        QTest::newRow("far below 0") << "-99999999999" << "-5e12" << "-1e20" << "2" << qint64(0) << qint64(0) << 0.0 << 2.0;
    }
    void numbers()
    {
        QFETCH(QString, opening);
        QFETCH(QString, alert);
        QFETCH(QString, cost);
        QFETCH(QString, price);
        // The four cells are filled in by one arg() call, in the header's order.
        const QString text = QStringLiteral("name,category,opening_qty,alert_qty,purchase_price,sale_price\nX,Y,%1,%2,%3,%4")
                                 .arg(opening, alert, cost, price);
        const ItemImportPlan plan = ItemCsvImport::plan(text, {}, {});
        QCOMPARE(plan.items.size(), 1);
        const ImportedItem& item = plan.items[0];
        QTEST(item.openingQty, "openingQty");
        // -1 stands for no alert. It cannot be confused with a real one, since negative alerts are
        // raised to 0.
        QTEST(item.alertQty.value_or(-1), "alertQty");
        QTEST(item.purchasePrice, "purchase");
        QTEST(item.salePrice, "sale");
    }

    // A number the backend refuses (a quantity past its 4-byte integer, an amount past 10^15 or
    // not finite) skips the line, naming the column and the cell; the line adds nothing to the
    // working sets.
    void numbersTheBackendRefusesSkipTheLine_data()
    {
        QTest::addColumn<QString>("opening");
        QTest::addColumn<QString>("alert");
        QTest::addColumn<QString>("cost");
        QTest::addColumn<QString>("price");
        QTest::addColumn<QString>("says");
        // One more than 2147483647, the largest value of a signed 4-byte integer.
        QTest::newRow("opening 2^31") << "2147483648" << "" << "" << "700" << "opening_qty 2147483648 is out of range";
        QTest::newRow("opening 5e12") << "5e12" << "" << "" << "700" << "opening_qty 5e12 is out of range";
        QTest::newRow("alert past") << "1" << "99999999999" << "" << "700" << "alert_qty 99999999999 is out of range";
        QTest::newRow("price 1e308") << "1" << "1" << "1" << "1e308" << "sale_price 1e308 is out of range";
        // 2^53 + 1, which a double cannot hold exactly. The message must still show these digits,
        // so it has to quote the cell and not print the parsed number.
        QTest::newRow("price past 2^53") << "1" << "1" << "1" << "9007199254740993"
                                         << "sale_price 9007199254740993 is out of range";
        // A double still holds 10^15 + 1 exactly, so this row tests the bound to the unit.
        QTest::newRow("price just past 10^15") << "1" << "1" << "1" << "1000000000000001"
                                               << "sale_price 1000000000000001 is out of range";
        QTest::newRow("cost 1e20") << "1" << "1" << "1e20" << "700" << "purchase_price 1e20 is out of range";
        // The opening stock's cost, quantity × purchase price, is bounded as a stock-in's total.
        QTest::newRow("opening cost past 10^15") << "2000000" << "" << "1000000000" << "700"
                                                 << "opening_qty × purchase_price 2000000 × 1000000000 is out of range";
        // The message keeps the first 21 of the 30 characters and adds three dots.
        QTest::newRow("long cell cut") << "123456789012345678901234567890" << "" << "" << "700"
                                       << "opening_qty 123456789012345678901... is out of range";
    }
    void numbersTheBackendRefusesSkipTheLine()
    {
        QFETCH(QString, opening);
        QFETCH(QString, alert);
        QFETCH(QString, cost);
        QFETCH(QString, price);
        QFETCH(QString, says);
        // The cells go in by header order, sale price first, which differs from the order of the
        // test's columns. The second QA line is valid and shows whether the refused one left its
        // name behind.
        const QString text = QStringLiteral("name,category,sale_price,opening_qty,alert_qty,purchase_price\n"
                                            "QA,C,%1,%2,%3,%4\nQA,C,5,1,1,1\n")
                                 .arg(price, opening, alert, cost);
        const ItemImportPlan plan = ItemCsvImport::plan(text, {}, {});
        QCOMPARE(plan.skips.size(), 1);
        QCOMPARE(plan.skips[0].reason, ImportSkipReason::numberOutOfRange);
        QCOMPARE(ItemImportFlow::skipLine(plan.skips[0]).en, QStringLiteral("Line 2 (QA): ") + says);
        QCOMPARE(names(plan), QStringList{QStringLiteral("QA")});  // the next line of the same name is taken
    }

    // The backend refuses text holding NUL: the characters are dropped from every cell.
    void nulCharactersAreDropped()
    {
        // Each ~ becomes a NUL before planning. The price 7~0 then reads as 70, and the barcode
        // cell, holding nothing else, ends up empty and so counts as absent.
        const QString text = QStringLiteral("name,category,sale_price,barcode,note\nQ~F,C~,7~0,~,a~b\n").replace(u'~', QChar(0));
        const ItemImportPlan plan = ItemCsvImport::plan(text, {}, {});
        QCOMPARE(plan.items.size(), 1);
        const ImportedItem& item = plan.items[0];
        QCOMPARE(item.name, QStringLiteral("QF"));
        QCOMPARE(item.category, QStringLiteral("C"));
        QCOMPARE(item.salePrice, 70.0);
        QVERIFY(!item.barcode);
        QCOMPARE(item.note, std::optional<QString>(QStringLiteral("ab")));
    }

    // A Zawgyi name is made Unicode before its key is formed: it matches the stored item.
    void zawgyiNameMatchesItsUnicodeForm()
    {
        // The same word in both encodings; the code points differ, so the keys could not match
        // without the conversion.
        const QString unicode = QStringLiteral("မြန်မာ");
        const QString zawgyi = QStringLiteral("ျမန္မာ");
        // The text has no brand column, so the stored key is built with an empty brand to match.
        const ItemImportPlan plan = ItemCsvImport::plan(QStringLiteral("name,category,price\n%1,A,1").arg(zawgyi), {},
                                                        {ItemCsvImport::identityKey(unicode, QString())});
        // The skip carries the converted name, so the user sees the Unicode form and not the cell
        // as typed.
        QCOMPARE(skipsText(plan), QStringLiteral("2:%1:%2").arg(unicode).arg(kExists));
    }

    void identityKey()
    {
        // The two halves are treated differently. In the name, runs of white space, tabs included,
        // shrink to one space; the brand is only trimmed, so its inner double space stays. Both
        // are lower-cased and joined with a bar.
        QCOMPARE(ItemCsvImport::identityKey(QStringLiteral("  Coca   Cola\t330 "), QStringLiteral(" Coca  Cola ")),
                 QStringLiteral("coca cola 330|coca  cola"));
    }

    // The template, read back, plans its one sample line.
    void templatePlansItsSample()
    {
        // Goes through UTF-8 bytes and decode(), the way a saved template would come back, so the
        // byte-order mark is part of what plan() has to cope with.
        const QString text = ItemCsvImport::decode(ItemImportFlow::templateText().toUtf8());
        QVERIFY(text.startsWith(QChar(0xFEFF)));
        const ItemImportPlan plan = ItemCsvImport::plan(text, {}, {});
        QCOMPARE(plan.items.size(), 1);
        QVERIFY(plan.skips.isEmpty());
        const ImportedItem& item = plan.items[0];
        QCOMPARE(item.name, QStringLiteral("Coca-Cola 330ml"));
        QCOMPARE(item.category, QStringLiteral("Drinks"));
        QCOMPARE(item.subCategory, std::optional<QString>(QStringLiteral("Soft drinks")));
        QCOMPARE(item.brand, std::optional<QString>(QStringLiteral("Coca-Cola")));
        QCOMPARE(item.barcode, std::optional<QString>(QStringLiteral("8851959132012")));
        QCOMPARE(item.purchasePrice, 550.0);
        QCOMPARE(item.salePrice, 700.0);
        QCOMPARE(item.openingQty, qint64(48));
        QCOMPARE(item.alertQty, std::optional<qint64>(12));
        QCOMPARE(item.unit, std::optional<QString>(QStringLiteral("can")));
        // The sample leaves the note out, and it must come back unset, not as an empty string.
        QVERIFY(!item.note);
    }

    void previewTexts()
    {
        // The fields are the line, the name and the reason. An empty name is shown as a dash.
        QCOMPARE(ItemImportFlow::skipLine({4, QString(), ImportSkipReason::missingName}).en, QStringLiteral("Line 4 (-): no name"));
        QCOMPARE(ItemImportFlow::skipLine({7, QStringLiteral("Tea"), ImportSkipReason::duplicateBarcode}).my,
                 QStringLiteral("လိုင်း 7 (Tea) - ဘားကုဒ် ရှိပြီးသား"));
        // The second number counts the items that could not be added; at 0 that part of the
        // sentence is left out.
        QCOMPARE(ItemImportFlow::doneMessage(3, 0).en, QStringLiteral("3 items added."));
        QCOMPARE(ItemImportFlow::doneMessage(3, 1).en, QStringLiteral("3 items added, 1 could not be added."));
        // The arguments are the number done and the total, but the Myanmar sentence puts the total
        // first: out of 5, 2.
        QCOMPARE(ItemImportFlow::progressText(2, 5).my, QStringLiteral("5 ခုထဲက 2 ခု ထည့်နေသည်…"));
    }
};

TOLVANE_TEST_MAIN(TstItemCsvImport)
#include "tst_item_csv_import.moc"
