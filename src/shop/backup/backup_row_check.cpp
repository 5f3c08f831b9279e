/*
 * Decides whether one row of a backup may be written back, and words the refusal when it may not.
 * Control enters at problem, which finds the table's column types in a fixed map, settles the shop
 * first, and then puts every member that is not null through a type test, a range test and a
 * search for NUL. The first failure ends the check and becomes the returned message. The helpers
 * neither write nor ask the server, and the only state kept between calls is constant data built
 * on first use. The row ceilings and the two shop messages stand apart: problem looks at a single
 * row and does not count rows.
 */
#include "shop/backup/backup_row_check.h"

#include "ground/iso_time.h"
#include "ground/row_value.h"
#include "l10n/tx.h"
#include "shop/catalogue/backend_numbers.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUuid>

#include <cmath>

namespace {

// whole: an 8-byte integer column; whole4: a 4-byte one; number: an amount.
enum class ColumnType { text, uuid, whole, whole4, number, boolean, timestamp, date, json };

using Columns = QHash<QString, ColumnType>;

// Builds one table's map from its own columns plus the three that every table here shares. The
// shared ones go in last, and QHash::insert replaces an entry with the same key, so their types
// win even if a table lists one of them itself.
Columns rowCheckColumns(std::initializer_list<std::pair<const char*, ColumnType>> own)
{
    Columns out;
    for (const auto& [name, type] : own)
        out.insert(QString::fromLatin1(name), type);
    out.insert(QStringLiteral("shop_id"), ColumnType::uuid);
    out.insert(QStringLiteral("created_at"), ColumnType::timestamp);
    out.insert(QStringLiteral("updated_at"), ColumnType::timestamp);
    return out;
}

// The backend's columns of the tables a backup writes back, with their types.
const QHash<QString, Columns>& rowCheckTables()
{
    using T = ColumnType;
    // Built once, on the first call, and constant from then on, so iterators into it stay good and
    // every call compares against the same end. A column left out of its table here makes problem
    // refuse each row that carries it, so a new backend column has to be added before backups
    // holding it can be restored.
    static const QHash<QString, Columns> tables{
        {QStringLiteral("categories"),
         rowCheckColumns({{"id", T::whole}, {"name", T::text}, {"is_active", T::boolean}, {"sort_order", T::number}})},
        {QStringLiteral("subcategories"),
         rowCheckColumns({{"id", T::whole}, {"name", T::text}, {"category_id", T::whole}, {"is_active", T::boolean},
                          {"sort_order", T::number}})},
        {QStringLiteral("suppliers"),
         rowCheckColumns({{"id", T::whole}, {"name", T::text}, {"phone", T::text}, {"address", T::text},
                          {"note", T::text}, {"debt", T::number}, {"is_deleted", T::boolean}})},
        {QStringLiteral("customers"),
         rowCheckColumns({{"id", T::whole}, {"name", T::text}, {"phone", T::text}, {"address", T::text},
                          {"note", T::text}, {"customer_type", T::text}, {"debt", T::number},
                          {"credit_term_days", T::whole4}, {"is_deleted", T::boolean}})},
        {QStringLiteral("items"),
         rowCheckColumns({{"id", T::uuid}, {"name_mm", T::text}, {"brand", T::text}, {"model", T::text},
                          {"barcode", T::text}, {"category", T::text}, {"sub_category", T::text},
                          {"category_id", T::whole}, {"subcategory_id", T::whole}, {"purchase_price", T::number},
                          {"sale_price", T::number}, {"wholesale_price", T::number}, {"wholesale_percent", T::number},
                          {"unit", T::text}, {"expiry_date", T::date}, {"alert_qty", T::whole4}, {"note", T::text},
                          {"photo_path", T::text}, {"supplier_id", T::whole}, {"custom_fields", T::json},
                          {"pack_unit", T::text}, {"pack_size", T::whole4}, {"pack_sale_price", T::number},
                          {"pack_barcode", T::text}, {"is_deleted", T::boolean}, {"is_active", T::boolean}})},
        {QStringLiteral("expenses"),
         rowCheckColumns({{"id", T::whole}, {"title", T::text}, {"name", T::text}, {"category", T::text},
                          {"amount", T::number}, {"expense_date", T::date}, {"spent_at", T::timestamp},
                          {"note", T::text}, {"tender", T::text}, {"tender_ref", T::text}, {"payment_type", T::text},
                          {"is_deleted", T::boolean}, {"created_by", T::uuid}})},
        {QStringLiteral("restock_items"),
         rowCheckColumns({{"id", T::uuid}, {"item_id", T::uuid}, {"supplier_id", T::whole}, {"name", T::text},
                          {"qty", T::number}, {"note", T::text}, {"category", T::text}, {"sub_category", T::text},
                          {"is_done", T::boolean}, {"is_unavailable", T::boolean}, {"done_at", T::timestamp},
                          {"created_by_name", T::text}})},
        {QStringLiteral("credit_payments"),
         rowCheckColumns({{"id", T::whole}, {"customer_id", T::whole}, {"stock_movement_id", T::uuid},
                          {"amount", T::number}, {"kind", T::text}, {"type", T::text}, {"note", T::text},
                          {"paid_at", T::timestamp}, {"due_date", T::date}, {"tender", T::text},
                          {"tender_ref", T::text}, {"payment_type", T::text}, {"is_deleted", T::boolean},
                          {"created_by", T::uuid}, {"customer_name", T::text}})},
        {QStringLiteral("supplier_credit_payments"),
         rowCheckColumns({{"id", T::whole}, {"supplier_id", T::whole}, {"amount", T::number}, {"kind", T::text},
                          {"note", T::text}, {"paid_at", T::timestamp}, {"tender", T::text}, {"tender_ref", T::text},
                          {"payment_type", T::text}, {"is_deleted", T::boolean}, {"created_by", T::uuid}})},
        {QStringLiteral("sales_returns"),
         rowCheckColumns({{"id", T::whole}, {"sale_movement_id", T::uuid}, {"item_id", T::uuid},
                          {"customer_id", T::whole}, {"qty", T::number}, {"refund_amount", T::number},
                          {"note", T::text}, {"reason", T::text}, {"tender", T::text}, {"payment_type", T::text},
                          {"returned_at", T::timestamp}, {"created_by", T::uuid}, {"created_by_name", T::text}})},
        {QStringLiteral("sales_receipts"),
         rowCheckColumns({{"id", T::uuid}, {"receipt_no", T::text}, {"customer_id", T::whole},
                          {"customer_name", T::text}, {"payment_type", T::text}, {"tender", T::text},
                          {"tender_ref", T::text}, {"subtotal", T::number}, {"discount_amount", T::number},
                          {"total", T::number}, {"amount_paid", T::number}, {"lines", T::json}, {"due_date", T::date},
                          {"created_by", T::uuid}, {"created_by_name", T::text}})},
        {QStringLiteral("stock_movements"),
         rowCheckColumns({{"id", T::uuid}, {"item_id", T::uuid}, {"direction", T::text}, {"reason", T::text},
                          {"qty", T::number}, {"unit_price", T::number}, {"cost_price", T::number},
                          {"line_total", T::number}, {"profit_amount", T::number}, {"customer_id", T::whole},
                          {"supplier_id", T::whole}, {"payment_type", T::text}, {"purchase_payment_type", T::text},
                          {"due_date", T::date}, {"tender", T::text}, {"tender_ref", T::text}, {"note", T::text},
                          {"is_reversed", T::boolean}, {"reversed_of", T::uuid}, {"reversed_at", T::timestamp},
                          {"reversed_reason", T::text}, {"moved_at", T::timestamp}, {"created_by", T::uuid},
                          {"created_by_name", T::text}})},
    };
    return tables;
}

// Tests the kind of a value only; ranges and NUL are tested after it by problem, which also passes
// over nulls before calling this. Numbers, dates and identifiers are accepted as strings too, with
// white space around them ignored.
bool rowCheckTakes(ColumnType type, const QJsonValue& v)
{
    switch (type) {
    // Any JSON value passes for these two, so a number in a note column is not refused for its
    // type.
    case ColumnType::text:
    case ColumnType::json:
        return true;
    case ColumnType::uuid:
        // QUuid::fromString gives a null identifier for text it cannot read, so isNull stands for
        // "malformed" here.
        return v.isString() && !QUuid::fromString(v.toString().trimmed()).isNull();
    case ColumnType::whole:
    case ColumnType::whole4: {
        if (v.isDouble()) {
            const double d = v.toDouble();
            // A JSON number has no integer type of its own, so wholeness is judged by value: 3.0
            // equals its floor and passes, 3.5 has the floor 3 and fails.
            return std::isfinite(d) && std::floor(d) == d;  // its range is checked apart
        }
        bool ok = false;
        // Text has to be a plain integer: "12" passes and "12.0" does not. Digits too many for 64
        // bits also leave ok false, so such text is reported as not being a whole number rather
        // than as out of range.
        if (v.isString())
            v.toString().trimmed().toLongLong(&ok);
        return ok;
    }
    case ColumnType::number: {
        if (v.isDouble())
            return std::isfinite(v.toDouble());
        bool ok = false;
        const double d = v.isString() ? v.toString().trimmed().toDouble(&ok) : 0;
        return ok && std::isfinite(d);
    }
    case ColumnType::boolean: {
        if (v.isBool())
            return true;
        // Compared in lower case, so "TRUE" and "Off" pass. These are strings: the JSON number 1
        // is not taken for a boolean, while the text "1" is.
        static const QStringList words{"true", "t", "yes", "on", "1", "false", "f", "no", "off", "0"};
        return v.isString() && words.contains(v.toString().trimmed().toLower());
    }
    case ColumnType::timestamp: {
        if (!v.isString())
            return false;
        const QString text = v.toString().trimmed();
        if (IsoTime::parseMicros(text))
            return true;
        QString iso = text;
        // Text such as "2024-03-05 10:30:00" has a blank at index 10, after the ten characters of
        // the date; it becomes a T for Qt's ISO reader. The size test keeps the index within the
        // text.
        if (iso.size() > 10 && iso[10] == u' ')
            iso[10] = u'T';
        return QDateTime::fromString(iso, Qt::ISODateWithMs).isValid() || QDateTime::fromString(iso, Qt::ISODate).isValid();
    }
    case ColumnType::date:
        // Only the first ten characters count, so a full timestamp passes as its date:
        // "2024-03-05T10:30:00" is read as "2024-03-05".
        return v.isString() && QDate::fromString(v.toString().trimmed().left(10), Qt::ISODate).isValid();
    }
    return false;
}

// The words that fill the "must be" part of the type message. Both integer widths share one
// wording, since their difference is one of range and has its own message.
Tx rowCheckTypeWords(ColumnType type)
{
    switch (type) {
    case ColumnType::uuid:
        return Tx{"an identifier", "အမှတ်အသား (ID)"};
    case ColumnType::whole:
    case ColumnType::whole4:
        return Tx{"a whole number", "ကိန်းပြည့်"};
    case ColumnType::number:
        return Tx{"a number", "ဂဏန်း"};
    case ColumnType::boolean:
        return Tx{"yes or no", "ဟုတ်/မဟုတ်"};
    case ColumnType::timestamp:
        return Tx{"a date and time", "ရက်စွဲနှင့် အချိန်"};
    case ColumnType::date:
        return Tx{"a date", "ရက်စွဲ"};
    case ColumnType::text:
    case ColumnType::json:
        break;
    }
    return Tx{"text", "စာသား"};
}

// The value as the message shows it: short, and never the whole of a long text.
QString rowCheckShown(const QJsonValue& v)
{
    // QJsonDocument holds an array or an object, not a bare value, so the value is wrapped in an
    // array and the brackets are cut off again: true becomes [true], then true.
    QString text = v.isString() ? QStringLiteral("\"%1\"").arg(v.toString())
                                : QString::fromUtf8(QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
    // 37 characters and three dots make 40, the longest text let through uncut. A cut string loses
    // its closing quote.
    if (text.size() > 40)
        text = text.left(37) + QStringLiteral("...");
    return text;
}

// The range the backend holds a value of a column of type to when a row is written as given:
// its integer columns' ranges, and for every other number (an amount included) the ±2^53 within
// which a double holds an integer exactly. The ±10^15 of amounts bounds what the backend's
// functions take and compute (a price, a payment, a stock-in's total), not what a written row
// keeps: a movement's line total may pass it (the opening stock of an item added before that
// bound), and the backend stores it.
BackendNumbers::Kind rowCheckNumberKind(ColumnType type)
{
    return type == ColumnType::whole4 ? BackendNumbers::Kind::int4 : BackendNumbers::Kind::int8;
}

// Expects a value that rowCheckTakes has accepted. The integer columns use the same kind from
// which problem prints the bounds, so the check and its message must keep sharing
// rowCheckNumberKind.
bool rowCheckInRange(ColumnType type, const QJsonValue& v)
{
    switch (type) {
    case ColumnType::whole:
    case ColumnType::whole4:
        return BackendNumbers::takes(rowCheckNumberKind(type), v);
    case ColumnType::json:
        return true;  // checked apart, with words of its own
    default:
        return BackendNumbers::exact(v);
    }
}

}  // namespace

QString BackupRowCheck::otherShopMessage()
{
    return Tx{"This backup belongs to another shop", "ဤအရန်ဖိုင်သည် အခြားဆိုင်တစ်ဆိုင်၏ ဖိုင်ဖြစ်သည်"};
}

// For a row whose shop_id is absent or null, as distinct from one that names a different shop.
QString BackupRowCheck::noShopMessage()
{
    return Tx{"This backup does not say which shop its rows belong to, so it cannot be restored",
              "ဤအရန်ဖိုင်တွင် ဒေတာများ မည်သည့်ဆိုင်၏ဖြစ်ကြောင်း မပါသဖြင့် ပြန်ယူ၍ မရပါ"};
}

// Goes by the exact backend table name and does not vouch for it: a name it does not list gets the
// largest ceiling, and refusing unknown tables is left to problem.
qsizetype BackupRowCheck::ceilingOf(const QString& table)
{
    if (table == QLatin1String("categories") || table == QLatin1String("subcategories"))
        return 100000;
    if (table == QLatin1String("items") || table == QLatin1String("customers") || table == QLatin1String("suppliers")
        || table == QLatin1String("restock_items"))
        return 1000000;
    return 10000000;
}

// Reports the first problem found, not all of them. A column missing from the row is no problem,
// apart from shop_id and an item's name_mm. Duplicates and references to other rows cannot be seen
// from here, as each row is judged alone.
QString BackupRowCheck::problem(const QString& table, const Row& row, qsizetype index, const QString& shopId)
{
    const auto columns = rowCheckTables().constFind(table);
    if (columns == rowCheckTables().constEnd())
        return Tx{"A backup cannot restore the table %1", "အရန်ဖိုင်မှ %1 ဇယားကို ပြန်မယူနိုင်ပါ"}.arg(table);
    const QJsonValue shop = row.value(QLatin1String("shop_id"));
    // The shop is settled before any column is looked at, so a file from elsewhere is refused for
    // that reason and not for some detail of its values.
    if (shop.isNull() || shop.isUndefined())
        return noShopMessage();
    // An empty shopId refuses every row, so a restore that does not know its own shop cannot match
    // anything.
    if (shopId.isEmpty() || RowValue::text(shop) != shopId)
        return otherShopMessage();
    // index counts from 0 and people count from 1, so index 0 is shown as row 1.
    const Tx where = Tx{"%1, row %2", "%1၊ အတန်း %2"}.arg(table).arg(index + 1);
    for (auto it = row.begin(); it != row.end(); ++it) {
        const auto type = columns->constFind(it.key());
        // The name comes from the file and may be of any length, so at most 40 characters of it
        // are shown.
        if (type == columns->constEnd())
            return Tx{"%1: \"%2\" is not a column of this table", "%1: \"%2\" သည် ဤဇယား၏ ကော်လံ မဟုတ်ပါ"}
                .arg(where.text(), it.key().left(40));
        // Null passes for every column type, and BackupService::_cleanRow leaves null members out
        // of what is sent. An item's name is the exception, caught after the loop.
        if (it.value().isNull())
            continue;
        // Type comes before range, so the range message is only given for a value that is already
        // of the right kind.
        if (!rowCheckTakes(*type, it.value()))
            return Tx{"%1: %2 must be %3, not %4", "%1: %2 သည် %3 ဖြစ်ရမည်၊ %4 မဖြစ်ရပါ"}.arg(
                where.text(), it.key(), rowCheckTypeWords(*type).text(), rowCheckShown(it.value()));
        // The server refuses, for good, numbers past its columns' ranges and text holding NUL.
        if (!rowCheckInRange(*type, it.value())) {
            const BackendNumbers::Kind kind = rowCheckNumberKind(*type);
            return Tx{"%1: %2 must lie from %3 to %4, not %5", "%1: %2 သည် %3 မှ %4 အတွင်း ဖြစ်ရမည်၊ %5 မဖြစ်ရပါ"}.arg(
                where.text(), it.key(), BackendNumbers::lowest(kind), BackendNumbers::highest(kind),
                rowCheckShown(it.value()));
        }
        // rowCheckInRange lets json columns through, because a lowest and highest value would make
        // no sense for a whole document; this message speaks of a number held inside it instead.
        if (*type == ColumnType::json && !BackendNumbers::exact(it.value()))
            return Tx{"%1: %2 holds a number past %3, which the server cannot keep exactly",
                      "%1: %2 တွင် %3 ထက်ကျော်သော ဂဏန်း ပါနေ၍ ဆာဗာက အတိအကျ မသိမ်းနိုင်ပါ"}
                .arg(where.text(), it.key(), BackendNumbers::highest(BackendNumbers::Kind::int8));
        // Runs for every column type, not just text.
        if (BackendNumbers::holdsNul(it.value()))
            return Tx{"%1: %2 holds a NUL character, which the server does not take",
                      "%1: %2 တွင် ဆာဗာက လက်မခံသော NUL စာလုံး ပါနေသည်"}
                .arg(where.text(), it.key());
    }
    // Stands after the loop because the loop visits only members that are present and skips nulls,
    // so it would not notice a missing name. Trimming makes a name of blanks count as none.
    if (table == QLatin1String("items") && RowValue::text(row.value(QLatin1String("name_mm"))).trimmed().isEmpty())
        return Tx{"%1: the item has no name", "%1: ပစ္စည်းတွင် အမည် မပါပါ"}.arg(where.text());
    return {};
}
