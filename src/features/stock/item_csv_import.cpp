/*
 * Turns the text of a CSV item list into items to create and records to skip, each skip with a
 * reason. The bytes are first decoded, then parseCsv splits the text into records, and plan
 * matches the header cells to fields and checks the remaining records one by one. Headers are
 * compared in a normalised form against a table of aliases, and items by a key made of name and
 * brand. The functions share no changing state, so a result depends on the arguments alone.
 */
#include "features/stock/item_csv_import.h"

#include "core/ground/f.h"
#include "l10n/zawgyi.h"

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

// Rounded down and held within 0 and 2^31.
qint64 itemCsvQty(const QString& cell)
{
    const double v = std::floor(itemCsvNumber(cell));
    // Written as a negation so that NaN, which fails every comparison, also gives 0. A cell of 2.9
    // has become 2 by now, and 0.5 has become 0.
    if (!(v > 0))
        return 0;
    // Tested before the cast, because converting a double outside the range of qint64 is
    // undefined.
    if (v >= double(ItemCsvImport::kQtyBound))
        return ItemCsvImport::kQtyBound;
    return qint64(v);
}

}  // namespace

QString ItemCsvImport::decode(const QByteArray& bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringConverter::Flag::ConvertInitialBom);
    // The conversion happens when the result becomes a QString, so the text has to be built before
    // hasError can tell anything.
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    return QString::fromLatin1(bytes);
}

QList<QStringList> ItemCsvImport::parseCsv(const QString& input)
{
    QStringView text(input);
    if (text.startsWith(QChar(0xFEFF)))
        text = text.mid(1);
    // Only the first line decides the separator, and a comma wins over a semicolon, which wins
    // over a tab. "name;price" has no comma and gives the semicolon; a header with none of them
    // keeps the comma.
    const qsizetype lf = text.indexOf(u'\n');
    const QStringView first = lf < 0 ? text : text.left(lf);
    QChar sep = u',';
    if (first.contains(u','))
        sep = u',';
    else if (first.contains(u';'))
        sep = u';';
    else if (first.contains(u'\t'))
        sep = u'\t';

    QList<QStringList> records;
    QStringList record;
    QString cell;
    bool quoted = false;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == u'"') {
                // Two quotes inside a quoted stretch stand for one: in "a""b" the pair adds a
                // single quote and the second is stepped over, giving a"b.
                if (i + 1 < n && text[i + 1] == u'"') {
                    cell += u'"';
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                cell += c;
            }
            // Inside quotes separators and line breaks are plain content, so they must not reach
            // the tests below.
            continue;
        }
        if (c == u'"') {
            quoted = true;
        } else if (c == sep) {
            record << cell;
            cell.clear();
        } else if (c == u'\r' || c == u'\n') {
            record << cell;
            cell.clear();
            records << record;
            record.clear();
            // A CR and LF pair is one line end. Without the skip the LF would add an empty record
            // and push up the line numbers that plan reports.
            if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n')
                ++i;
        } else {
            cell += c;
        }
    }
    // Keeps a last record that has no line end after it. When the text does end with one, both are
    // empty here and no extra record appears.
    if (!cell.isEmpty() || !record.isEmpty()) {
        record << cell;
        records << record;
    }
    return records;
}

QString ItemCsvImport::identityKey(const QString& name, const QString& brand)
{
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    QString n = name.trimmed().toLower();
    n.replace(spaces, QStringLiteral(" "));
    // "  Green   Tea " with the brand " Star " gives "green tea|star". White space inside the
    // brand is kept as it is.
    return n + u'|' + brand.trimmed().toLower();
}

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
    // The rows stand in the order of Field, whose value is the index, so a new field needs an
    // enumerator, a row here and a higher kFieldCount. Aliases must be written as normaliseHeader
    // leaves them, because the comparison is exact: "Sale Price" arrives as "saleprice".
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

ItemImportPlan ItemCsvImport::plan(const QString& text, const QSet<QString>& existingBarcodes, const QSet<QString>& existingKeys)
{
    ItemImportPlan result;
    const QList<QStringList> records = parseCsv(text);
    if (records.isEmpty()) {
        result.noNameColumn = true;
        return result;
    }
    std::array<int, kFieldCount> column;
    // -1 marks a field for which the file has no column.
    column.fill(-1);
    const QStringList& header = records.first();
    for (int i = 0; i < header.size(); ++i) {
        const std::optional<Field> field = fieldOf(normaliseHeader(header[i]));
        // The first matching column keeps the field. With the headers "price" and "Sale Price"
        // both name salePrice, so column 0 is used and column 1 ignored.
        if (field && column[std::size_t(*field)] < 0)
            column[std::size_t(*field)] = i;
    }
    if (column[std::size_t(Field::name)] < 0) {
        result.noNameColumn = true;
        return result;
    }
    // These sets grow with each accepted record, so a repeat within the file is caught in the same
    // way as a clash with an existing item.
    QSet<QString> barcodes = existingBarcodes;
    QSet<QString> keys = existingKeys;
    for (qsizetype r = 1; r < records.size(); ++r) {
        const QStringList& record = records[r];
        // The header is index 0, so r = 1 is reported as 2. Blank records remain in the list and
        // therefore still count.
        const int line = int(r + 1);
        const bool blank = std::all_of(record.cbegin(), record.cend(), [](const QString& c) { return c.trimmed().isEmpty(); });
        if (blank)
            continue;
        // A missing column, a record too short to reach it and a blank cell all come back as none,
        // so the checks below need not tell them apart.
        const auto cell = [&](Field field) -> std::optional<QString> {
            const int at = column[std::size_t(field)];
            if (at < 0 || at >= record.size())
                return std::nullopt;
            const QString v = Zawgyi::normalise(record[at].trimmed());
            if (v.isEmpty())
                return std::nullopt;
            return v;
        };
        const std::optional<QString> name = cell(Field::name);
        if (!name) {
            result.skips << ImportSkip{line, QString(), ImportSkipReason::missingName};
            continue;
        }
        const std::optional<QString> category = cell(Field::category);
        if (!category) {
            result.skips << ImportSkip{line, *name, ImportSkipReason::missingCategory};
            continue;
        }
        const std::optional<QString> saleText = cell(Field::salePrice);
        const double sale = saleText ? itemCsvNumber(*saleText) : 0;
        // The negated comparison rejects zero, negative prices and NaN, as well as unreadable
        // text, which itemCsvNumber reads as 0.
        if (!saleText || !(sale > 0)) {
            result.skips << ImportSkip{line, *name, ImportSkipReason::missingSalePrice};
            continue;
        }
        const std::optional<QString> brand = cell(Field::brand);
        const QString key = identityKey(*name, brand.value_or(QString()));
        // Checked before the barcode, so a record that clashes on both is reported as
        // alreadyExists.
        if (keys.contains(key)) {
            result.skips << ImportSkip{line, *name, ImportSkipReason::alreadyExists};
            continue;
        }
        const std::optional<QString> barcode = cell(Field::barcode);
        if (barcode && barcodes.contains(*barcode)) {
            result.skips << ImportSkip{line, *name, ImportSkipReason::duplicateBarcode};
            continue;
        }
        // Recorded only after every check has passed, so a rejected record does not block a later
        // valid one with the same name or barcode.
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
        const std::optional<QString> purchase = cell(Field::purchasePrice);
        // A negative price becomes 0. With 0.0 as the first argument, std::max also answers 0.0
        // for NaN.
        item.purchasePrice = std::max(0.0, purchase ? itemCsvNumber(*purchase) : 0.0);
        const std::optional<QString> opening = cell(Field::openingQty);
        item.openingQty = opening ? itemCsvQty(*opening) : 0;
        // Stays unset when the cell is blank, unlike openingQty, which falls back to 0. A cell
        // that is present but unreadable gives 0.
        if (const std::optional<QString> alert = cell(Field::alertQty))
            item.alertQty = itemCsvQty(*alert);
        item.unit = cell(Field::unit);
        item.note = cell(Field::note);
        result.items << item;
    }
    return result;
}
