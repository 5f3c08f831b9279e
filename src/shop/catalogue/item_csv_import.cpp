/*
 * Turns the bytes of a CSV file into a plan: the items to create and the lines to skip, each with
 * its reason. decode makes the text, while inspect goes over the same bytes to tell what in them
 * is not UTF-8. forEachRecord cuts the text into records and hands them on one by one; plan takes
 * the first as the header, maps its columns to fields through normaliseHeader, fieldOf and
 * aliases, and judges each later record against that map. Nothing is stored here: the barcodes and
 * keys already taken come from the caller, and the keys must have the form identityKey gives or
 * repeats go unnoticed.
 */
#include "shop/catalogue/item_csv_import.h"

#include "ground/f.h"
#include "l10n/zawgyi.h"
#include "shop/catalogue/backend_numbers.h"

#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

using CsvField = ItemCsvImport::Field;

// A number cell as the planner reads it: as written, else with Myanmar digits and grouping
// dropped; 0 when neither reads.
double itemCsvNumber(const QString& cell) { return F::asDouble(cell); }

// Rounded down and raised to 0 when below; none when past what the backend's 4-byte integer
// parameter takes.
std::optional<qint64> itemCsvQty(const QString& cell)
{
    // Floored before the test against 0, so 7.9 gives 7 and 0.7 gives 0.
    const double v = std::floor(itemCsvNumber(cell));
    // Written as a negation so that a NaN, which fails every comparison, ends as 0 too.
    if (!(v > 0))
        return 0;
    // Tested while still a double: casting a value the integer type can't hold is undefined.
    if (!BackendNumbers::takes(BackendNumbers::Kind::int4, v))
        return std::nullopt;
    return qint64(v);
}

// A cell as a skip line shows it: never the whole of a long text.
QString itemCsvShown(const QString& cell) { return cell.size() > 24 ? cell.left(21) + QStringLiteral("...") : cell; }

}  // namespace

// All or nothing: one malformed sequence and the whole file is read as Latin-1, one character for
// each byte. That reading can't fail, but a Myanmar letter of three bytes then comes out as three
// characters.
QString ItemCsvImport::decode(const QByteArray& bytes)
{
    // Stateless: a sequence cut short at the end of the file is malformed too, not left waiting.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringConverter::Flag::ConvertInitialBom | QStringConverter::Flag::Stateless);
    // The decoder does its work on conversion to QString, so the type must be spelled out: with
    // auto, hasError would be asked before anything was decoded. An initial byte order mark stays
    // in the text, and forEachRecord skips it.
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    return QString::fromLatin1(bytes);
}

ImportDecoding ItemCsvImport::inspect(const QByteArray& bytes)
{
    ImportDecoding d;
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype n = bytes.size();
    // The bound is checked before the byte is read, so a sequence cut off by the end of the file
    // counts as malformed. lo and hi narrow the second byte for the leads that allow only part of
    // the range.
    const auto cont = [&](qsizetype at, unsigned char lo = 0x80, unsigned char hi = 0xBF) {
        return at < n && b[at] >= lo && b[at] <= hi;
    };
    int line = 1;
    for (qsizetype i = 0; i < n;) {
        const unsigned char c = b[i];
        if (c < 0x80) {
            line += c == '\n';
            ++i;
            continue;
        }
        // The length of a well-formed sequence starting here, or 0 (RFC 3629: no overlong
        // forms, no surrogates, nothing past U+10FFFF).
        qsizetype length = 0;
        // Bytes that can't start a sequence (80..C1 and F5..FF) match no branch and keep length 0.
        if (c >= 0xC2 && c <= 0xDF)
            length = cont(i + 1) ? 2 : 0;
        else if (c == 0xE0)
            length = cont(i + 1, 0xA0) && cont(i + 2) ? 3 : 0;
        else if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF)
            length = cont(i + 1) && cont(i + 2) ? 3 : 0;
        else if (c == 0xED)
            length = cont(i + 1, 0x80, 0x9F) && cont(i + 2) ? 3 : 0;
        else if (c == 0xF0)
            length = cont(i + 1, 0x90) && cont(i + 2) && cont(i + 3) ? 4 : 0;
        else if (c >= 0xF1 && c <= 0xF3)
            length = cont(i + 1) && cont(i + 2) && cont(i + 3) ? 4 : 0;
        else if (c == 0xF4)
            length = cont(i + 1, 0x80, 0x8F) && cont(i + 2) && cont(i + 3) ? 4 : 0;
        // Past this test the whole sequence lies within the bytes, so the reads at i + 1 and i + 2
        // below need no bound of their own.
        if (length == 0) {
            // Only one byte is passed over, so the next is judged afresh: E1 80 41 counts two, for
            // E1 and 80, and 41 is then plain text. Line numbers only grow, so comparing with the
            // last one noted keeps a line from being listed twice.
            ++d.badSequences;
            if (d.badLines.size() < ImportDecoding::kShownBadLines && (d.badLines.isEmpty() || d.badLines.last() != line))
                d.badLines << line;
            ++i;
            continue;
        }
        // U+1000..U+109F: E1 80 xx, E1 81 xx, E1 82 80..9F.
        if (c == 0xE1 && (b[i + 1] == 0x80 || b[i + 1] == 0x81 || (b[i + 1] == 0x82 && b[i + 2] <= 0x9F)))
            ++d.myanmarSequences;
        i += length;
    }
    d.latin1 = d.badSequences > 0;
    return d;
}

// A last line without a line end counts too: "a\nb" and "a\nb\n" both give 2. Line feeds inside
// quoted cells are counted, so this can exceed the number of records.
qsizetype ItemCsvImport::lineCount(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return 0;
    return bytes.count('\n') + (bytes.endsWith('\n') ? 0 : 1);
}

// The visitor gets the record, valid only during the call, and the offset just past it, for
// progress. An empty line arrives as a record of one empty cell. A quote that is never closed
// takes the rest of the text into its cell.
void ItemCsvImport::forEachRecord(QStringView text, const std::function<void(const QStringList&, qsizetype)>& visit)
{
    if (text.startsWith(QChar(0xFEFF)))
        text = text.mid(1);
    // The separator is chosen once, from the first line: a comma wins over a semicolon, a
    // semicolon over a tab, and a line with none of them leaves the comma.
    const qsizetype lf = text.indexOf(u'\n');
    const QStringView first = lf < 0 ? text : text.left(lf);
    QChar sep = u',';
    if (first.contains(u','))
        sep = u',';
    else if (first.contains(u';'))
        sep = u';';
    else if (first.contains(u'\t'))
        sep = u'\t';

    QStringList record;
    QString cell;
    bool quoted = false;
    const qsizetype n = text.size();
    const QChar* data = text.data();
    // Plain characters are copied in runs, not one by one.
    qsizetype run = 0;
    // Copies what lies between run and to. Each special character must flush before it acts and
    // then set run past itself, or it would end up in the cell.
    const auto flush = [&](qsizetype to) {
        if (to > run)
            cell.append(data + run, to - run);
    };
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = data[i];
        if (quoted) {
            // Within quotes, separators and line ends are plain content.
            if (c != u'"')
                continue;
            flush(i);
            // A doubled quote stands for one: "a ""b""" reads as a "b", the last quote closing the
            // cell.
            if (i + 1 < n && data[i + 1] == u'"') {
                cell += u'"';
                ++i;
            } else {
                quoted = false;
            }
            run = i + 1;
            continue;
        }
        // A quote opens anywhere in a cell, not just at its start: ab"c,d"e reads as abc,de.
        if (c == u'"') {
            flush(i);
            quoted = true;
            run = i + 1;
        } else if (c == sep) {
            flush(i);
            record << cell;
            cell.clear();
            run = i + 1;
        } else if (c == u'\r' || c == u'\n') {
            flush(i);
            record << cell;
            cell.clear();
            // CR LF is one line end; taken as two, it would add an empty record after each line
            // and throw off the line numbers in plan.
            if (c == u'\r' && i + 1 < n && data[i + 1] == u'\n')
                ++i;
            run = i + 1;
            visit(record, run);
            record.clear();
        }
    }
    flush(n);
    // The last record when no line end closes it. After a closing line end both are empty and
    // nothing more is visited, while "a," still gives its second, empty cell.
    if (!cell.isEmpty() || !record.isEmpty()) {
        record << cell;
        visit(record, n);
    }
}

QList<QStringList> ItemCsvImport::parseCsv(const QString& input)
{
    QList<QStringList> records;
    forEachRecord(input, [&records](const QStringList& record, qsizetype) { records << record; });
    return records;
}

// Spaces within the name are collapsed, those within the brand are not: "Green  Tea" with " Abc "
// gives "green tea|abc". Without a brand the key ends in the bar.
QString ItemCsvImport::identityKey(const QString& name, const QString& brand)
{
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    QString n = name.trimmed().toLower();
    n.replace(spaces, QStringLiteral(" "));
    return n + u'|' + brand.trimmed().toLower();
}

// "Sub-Category" and "sub_category" both become "subcategory", the form in which aliases lists its
// words.
QString ItemCsvImport::normaliseHeader(const QString& header)
{
    static const QRegularExpression dropped(QStringLiteral("[\\s_\\-./()]"));
    QString h = header;
    h.remove(QChar(0xFEFF));
    h = h.toLower();
    h.remove(dropped);
    return h;
}

const QStringList& ItemCsvImport::aliases(Field field)
{
    // Indexed by the value of Field, so the rows must keep the order of that enum. Words are
    // compared whole with a normalised header: one written here with a capital, space or hyphen
    // would never match.
    static const std::array<QStringList, kFieldCount> table{
        QStringList{"name", "item", "itemname", "product", "productname", "namemm", "အမည်", "ပစ္စည်းအမည်", "ပစ္စည်း"},
        QStringList{"category", "type", "group", "အမျိုးအစား"},
        QStringList{"subcategory", "sub", "အမျိုးအစားခွဲ"},
        QStringList{"brand", "make", "တံဆိပ်"},
        QStringList{"barcode", "code", "sku", "ဘားကုဒ်"},
        QStringList{"purchaseprice", "cost", "costprice", "buyprice", "ဝယ်ဈေး"},
        QStringList{"saleprice", "price", "sellprice", "sellingprice", "retailprice", "ရောင်းဈေး"},
        QStringList{"openingqty", "qty", "quantity", "stock", "openingstock", "အရေအတွက်", "လက်ကျန်"},
        QStringList{"alertqty", "lowstock", "reorderlevel", "minqty", "သတိပေးအရေအတွက်"},
        QStringList{"unit", "uom", "ယူနစ်"},
        QStringList{"note", "notes", "remark", "remarks", "မှတ်ချက်"}};
    return table[std::size_t(field)];
}

std::optional<ItemCsvImport::Field> ItemCsvImport::fieldOf(const QString& normalisedHeader)
{
    for (int f = 0; f < kFieldCount; ++f)
        if (aliases(Field(f)).contains(normalisedHeader))
            return Field(f);
    return std::nullopt;
}

// Each record after the header gives one item, one skip or, when blank, nothing. The first test
// that fails names the reason, so the order of the tests decides what a line with several faults
// reports.
ItemImportPlan ItemCsvImport::plan(const QString& text, const QSet<QString>& existingBarcodes, const QSet<QString>& existingKeys,
                                   const Progress& progress)
{
    ItemImportPlan result;
    std::array<int, kFieldCount> column;
    column.fill(-1);
    std::array<QString, kFieldCount> headerOf;  // each mapped column's header, as the file writes it
    // Copies that grow with each accepted item, so a repeat within the file is caught like one of
    // an item already there.
    QSet<QString> barcodes = existingBarcodes;
    QSet<QString> keys = existingKeys;
    int line = 0;
    bool headerRead = false;
    const qsizetype total = text.size();
    // Records are planned as they are read: the file's records are never all held at once.
    forEachRecord(text, [&](const QStringList& record, qsizetype read) {
        // Counts records, with the header as 1 and blank ones included; a quoted cell that spans
        // several lines adds only one.
        ++line;
        if (progress && line % 1000 == 0)
            progress(read, total);
        if (!headerRead) {
            headerRead = true;
            for (int i = 0; i < record.size(); ++i) {
                const std::optional<Field> field = fieldOf(normaliseHeader(record[i]));
                // The first column of a field wins: with "price" and "sellprice" both present, the
                // later one is ignored.
                if (field && column[std::size_t(*field)] < 0) {
                    column[std::size_t(*field)] = i;
                    headerOf[std::size_t(*field)] = QString(record[i]).remove(QChar(0xFEFF)).trimmed();
                }
            }
            return;
        }
        // The visitor can't stop the reading, so without a name column the remaining records are
        // passed over here and the outcome is settled at the end.
        if (column[std::size_t(Field::name)] < 0)
            return;
        // Comes before the test for a name, or every empty line would be reported as lacking one.
        const bool blank = std::all_of(record.cbegin(), record.cend(), [](const QString& c) { return c.trimmed().isEmpty(); });
        if (blank)
            return;
        // A column the file lacks, a record too short to reach it and an empty cell all give none.
        // Names, brands and barcodes are thus compared in their normalised form.
        const auto cell = [&](Field field) -> std::optional<QString> {
            const int at = column[std::size_t(field)];
            if (at < 0 || at >= record.size())
                return std::nullopt;
            // The backend refuses text holding NUL: such characters are dropped.
            const QString v = Zawgyi::normalise(BackendNumbers::withoutNul(record[at]).trimmed());
            if (v.isEmpty())
                return std::nullopt;
            return v;
        };
        const std::optional<QString> name = cell(Field::name);
        if (!name) {
            result.skips << ImportSkip{line, QString(), ImportSkipReason::missingName};
            return;
        }
        const std::optional<QString> category = cell(Field::category);
        if (!category) {
            result.skips << ImportSkip{line, *name, ImportSkipReason::missingCategory};
            return;
        }
        const std::optional<QString> saleText = cell(Field::salePrice);
        const double sale = saleText ? itemCsvNumber(*saleText) : 0;
        if (!saleText || !(sale > 0)) {
            result.skips << ImportSkip{line, *name, ImportSkipReason::missingSalePrice};
            return;
        }
        // A number the backend would refuse skips the line: the item would never reach it.
        const auto outOfRange = [&](Field field, const QString& text) {
            result.skips << ImportSkip{line, *name, ImportSkipReason::numberOutOfRange, headerOf[std::size_t(field)],
                                       itemCsvShown(text)};
        };
        if (!BackendNumbers::takes(BackendNumbers::Kind::amount, sale)) {
            outOfRange(Field::salePrice, *saleText);
            return;
        }
        const std::optional<QString> purchase = cell(Field::purchasePrice);
        // A negative price counts as 0. The 0.0 stands first because std::max returns its first
        // argument when the other is NaN.
        const double purchasePrice = std::max(0.0, purchase ? itemCsvNumber(*purchase) : 0.0);
        if (!BackendNumbers::takes(BackendNumbers::Kind::amount, purchasePrice)) {
            // Reading the cell relies on amount accepting 0, the value a missing cell gives.
            outOfRange(Field::purchasePrice, *purchase);
            return;
        }
        const std::optional<QString> opening = cell(Field::openingQty);
        // A missing cell means 0 here; none is left to mean a quantity out of range.
        const std::optional<qint64> openingQty = opening ? itemCsvQty(*opening) : std::optional<qint64>(0);
        if (!openingQty) {
            outOfRange(Field::openingQty, *opening);
            return;
        }
        // The opening stock is recorded as a purchase of quantity × purchase price, which the
        // backend bounds as it bounds a stock-in's total.
        if (!BackendNumbers::takes(BackendNumbers::Kind::amount, double(*openingQty) * purchasePrice)) {
            // Each factor can pass its own test while the product does not, so the skip names both
            // columns and both cells.
            result.skips << ImportSkip{line, *name, ImportSkipReason::numberOutOfRange,
                                       headerOf[std::size_t(Field::openingQty)] + QStringLiteral(" × ")
                                           + headerOf[std::size_t(Field::purchasePrice)],
                                       itemCsvShown(*opening) + QStringLiteral(" × ") + itemCsvShown(*purchase)};
            return;
        }
        const std::optional<QString> alert = cell(Field::alertQty);
        const std::optional<qint64> alertQty = alert ? itemCsvQty(*alert) : std::nullopt;
        // None alone is ambiguous: without a cell the item simply has no alert quantity, with one
        // the number was out of range.
        if (alert && !alertQty) {
            outOfRange(Field::alertQty, *alert);
            return;
        }
        const std::optional<QString> brand = cell(Field::brand);
        const QString key = identityKey(*name, brand.value_or(QString()));
        if (keys.contains(key)) {
            result.skips << ImportSkip{line, *name, ImportSkipReason::alreadyExists};
            return;
        }
        const std::optional<QString> barcode = cell(Field::barcode);
        if (barcode && barcodes.contains(*barcode)) {
            result.skips << ImportSkip{line, *name, ImportSkipReason::duplicateBarcode};
            return;
        }
        // Taken only once the line has passed every test: a line skipped for its price or barcode
        // doesn't block a later, correct one of the same name.
        keys.insert(key);
        if (barcode)
            barcodes.insert(*barcode);
        ImportedItem item;
        item.name = *name;
        item.category = *category;
        item.subCategory = cell(Field::subCategory);
        item.brand = brand;
        item.barcode = barcode;
        item.salePrice = sale;
        item.purchasePrice = purchasePrice;
        item.openingQty = *openingQty;
        item.alertQty = alertQty;
        item.unit = cell(Field::unit);
        item.note = cell(Field::note);
        result.items << item;
    });
    // The calls above come only at every thousandth record, so the end is reported separately.
    if (progress)
        progress(total, total);
    // An empty text never reaches a header and ends here as well, with a plan that holds nothing
    // but its flag.
    if (!headerRead || column[std::size_t(Field::name)] < 0)
        return ItemImportPlan{{}, {}, true};
    return result;
}
