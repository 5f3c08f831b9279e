/*
 * Builds one page of a member's activity from six tables. One query per table is made, starting
 * after the last shown entry if there is one; the rows become entries of a common shape, and the
 * lists are merged, sorted and cut to the page size. The query cursors and the sort comparison
 * express the same order, so a change to one needs the same change in the other. The table list is
 * indexed by the numeric value of the entry kind throughout.
 */
#include "shop/staff/staff_activity_service.h"

#include "data/db.h"
#include "ground/f.h"
#include "ground/iso_time.h"
#include "ground/row_value.h"

#include <QJsonObject>
#include <QRegularExpression>
#include <QTimeZone>
#include <QStringList>

#include <algorithm>
#include <iterator>
#include <vector>

namespace {

// The table name also starts each entry's key, so changing it changes the keys callers exclude by.
// The time column has to appear among the selected columns too, because the entries read their
// time from it.
struct StaffActivitySource {
    const char* table;
    const char* columns;
    const char* timeColumn;
};

// In the order of StaffActivityKind.
const StaffActivitySource kStaffActivitySources[] = {
    {"sales_receipts", "id,receipt_no,total,customer_name,created_at", "created_at"},
    {"stock_movements", "id,direction,reason,qty,line_total,note,is_reversed,moved_at,items(name_mm)", "moved_at"},
    {"sales_returns", "id,refund_amount,qty,note,returned_at", "returned_at"},
    {"credit_payments", "id,amount,kind,customer_name,note,paid_at", "paid_at"},
    {"supplier_credit_payments", "id,amount,kind,note,paid_at", "paid_at"},
    {"expenses", "id,title,amount,category,created_at", "created_at"},
};

// Trims the text and treats null, missing and blank alike as none, so callers test one condition
// before showing a title or a detail.
std::optional<QString> staffActivityText(const QJsonValue& v)
{
    if (v.isNull() || v.isUndefined())
        return std::nullopt;
    const QString t = RowValue::text(v).trimmed();
    if (t.isEmpty())
        return std::nullopt;
    return t;
}

std::optional<QString> staffActivityText(const Row& row, const char* column)
{
    return staffActivityText(row.value(QLatin1String(column)));
}

// A missing quantity is shown as 0 rather than left blank.
QString staffActivityCount(const QJsonValue& v)
{
    return F::numOnly(v.isUndefined() || v.isNull() ? QJsonValue(0) : v);
}

// Skips absent parts so that no stray separator appears; the English and the Burmese lists grow
// together and stay in step. For example, an adjustment of 3 inwards without a note gives
// "Adjustment • In 3". With no part present the result is none, not an empty text.
std::optional<Tx> staffActivityJoined(std::initializer_list<std::optional<Tx>> parts)
{
    QStringList en, my;
    for (const auto& p : parts) {
        if (p) {
            en << p->en;
            my << p->my;
        }
    }
    if (en.isEmpty())
        return std::nullopt;
    return Tx(en.join(QStringLiteral(" • ")), my.join(QStringLiteral(" • ")));
}

// Text typed by people has no translation, so both languages carry the same words.
std::optional<Tx> staffActivitySame(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    return Tx(*text, *text);
}

// A stock movement's reason code in words; an unknown code as it stands.
std::optional<Tx> staffActivityReason(const std::optional<QString>& code)
{
    if (!code)
        return std::nullopt;
    const QString c = code->toUpper();
    if (c == QLatin1String("SALE"))
        return Tx{"Sale", "ရောင်းချမှု"};
    if (c == QLatin1String("PURCHASE"))
        return Tx{"Purchase", "ဝယ်ယူမှု"};
    if (c == QLatin1String("ADJUSTMENT"))
        return Tx{"Adjustment", "ချိန်ညှိမှု"};
    if (c == QLatin1String("RETURN"))
        return Tx{"Return", "ပြန်အမ်း"};
    return Tx(*code, *code);
}

// "IN 3" / "OUT 3" in words; the count alone when there is no direction.
std::optional<Tx> staffActivityMove(const QString& direction, const QString& count)
{
    const QString d = direction.trimmed().toUpper();
    if (d.isEmpty())
        return staffActivitySame(staffActivityText(QJsonValue(count)));
    if (d == QLatin1String("IN"))
        return Tx{"In %1", "အဝင် %1"}.arg(count);
    if (d == QLatin1String("OUT"))
        return Tx{"Out %1", "အထွက် %1"}.arg(count);
    // An unknown direction is kept as written in front of the count, so "MOVE" with 3 reads "MOVE
    // 3".
    return staffActivitySame(staffActivityText(QJsonValue(direction + QLatin1Char(' ') + count)));
}

// A return's stock row carries "Return of <sale movement id>", then " · " and the member's note:
// the id means nothing to a person, so only the note is kept.
std::optional<QString> staffActivityNote(const std::optional<QString>& note)
{
    if (!note)
        return std::nullopt;
    // The pattern has to cover the whole note: "Return of 81 · torn bag" gives "torn bag", "Return
    // of 81" gives none, and "Return of goods from May" does not match and is kept whole. The dot
    // also matches line breaks, so a note of several lines survives in full.
    static const QRegularExpression internal(QStringLiteral(R"(^Return of \S+(?: · (.*))?\z)"),
                                             QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch m = internal.match(*note);
    if (!m.hasMatch())
        return note;
    const QString rest = m.captured(1).trimmed();
    return rest.isEmpty() ? std::nullopt : std::optional<QString>(rest);
}

// A credit entry's kind: "PAY" and "ADD" are said by the card's label; another kind stands as
// it is.
std::optional<Tx> staffActivityCreditKind(const std::optional<QString>& kind)
{
    if (!kind)
        return std::nullopt;
    const QString k = kind->toUpper();
    if (k == QLatin1String("PAY") || k == QLatin1String("ADD"))
        return std::nullopt;
    return Tx(*kind, *kind);
}

bool staffActivityIsAdd(const Row& row)
{
    return RowValue::text(row.value(QLatin1String("kind"))).trimmed().toUpper() == QLatin1String("ADD");
}

// Numbers and numeric texts meet here as integers, which lets an id that arrives as 12 equal one
// that arrives as "12". Text that is not a whole number, or does not fit 64 bits, gives none.
std::optional<qint64> staffActivityNumericId(const QJsonValue& v)
{
    if (v.isDouble())
        return qint64(v.toDouble());
    if (v.isString()) {
        bool ok = false;
        const qint64 n = v.toString().toLongLong(&ok);
        if (ok)
            return n;
    }
    return std::nullopt;
}

}  // namespace

int StaffActivityService::compareIds(const QJsonValue& a, const QJsonValue& b)
{
    const auto na = staffActivityNumericId(a);
    const auto nb = staffActivityNumericId(b);
    // By value 9 comes before 10, while as text "10" would come before "9". If only one side is
    // numeric, both are compared as text.
    if (na && nb)
        return *na < *nb ? -1 : (*na > *nb ? 1 : 0);
    return RowValue::text(a).compare(RowValue::text(b));
}

// The order is time descending, then kind ascending, then id descending. At one shared time a sale
// therefore stands before an expense, and of two sales the one with the higher id comes first.
// pageQueries relies on exactly these tie rules.
bool StaffActivityService::before(const StaffActivityEntry& a, const StaffActivityEntry& b)
{
    if (a.timeMicros != b.timeMicros)
        return a.timeMicros > b.timeMicros;
    if (a.kind != b.kind)
        return int(a.kind) < int(b.kind);
    return compareIds(a.id, b.id) > 0;
}

QList<StaffActivityEntry> StaffActivityService::entriesOf(StaffActivityKind kind, const Rows& rows)
{
    // The enum value is the index into the source table, so a new kind needs its row at the same
    // position.
    const StaffActivitySource& source = kStaffActivitySources[int(kind)];
    QList<StaffActivityEntry> out;
    out.reserve(rows.size());
    for (const Row& row : rows) {
        StaffActivityEntry e;
        e.kind = kind;
        e.id = row.value(QLatin1String("id"));
        e.key = QLatin1String(source.table) + QLatin1Char(':') + RowValue::text(e.id);
        const QString timeText = RowValue::text(row.value(QLatin1String(source.timeColumn)));
        const std::optional<qint64> micros = IsoTime::parseMicros(timeText);
        // An unreadable time becomes 0, which places the entry at the epoch, after everything
        // later, instead of dropping it.
        e.timeMicros = micros.value_or(0);
        // Display time loses the last three digits: 1500999 microseconds become 1500 milliseconds.
        // Sorting and cursors use timeMicros, so entries within one millisecond still keep their
        // order.
        e.time = QDateTime::fromMSecsSinceEpoch(e.timeMicros / 1000, QTimeZone::utc()).toLocalTime();
        switch (kind) {
        case StaffActivityKind::sale:
            e.title = staffActivityText(row, "receipt_no");
            e.amount = RowValue::number(row.value(QLatin1String("total")));
            e.detail = staffActivitySame(staffActivityText(row, "customer_name"));
            break;
        case StaffActivityKind::stockMovement: {
            // The item name sits in a nested object from the joined table; without that object the
            // lookup ends in no title.
            e.title = staffActivityText(row.value(QLatin1String("items")).toObject().value(QLatin1String("name_mm")));
            e.amount = RowValue::number(row.value(QLatin1String("line_total")));
            const QString direction = RowValue::text(row.value(QLatin1String("direction")));
            const QString count = staffActivityCount(row.value(QLatin1String("qty")));
            e.detail = staffActivityJoined({staffActivityReason(staffActivityText(row, "reason")),
                                            staffActivityMove(direction, count),
                                            staffActivitySame(staffActivityNote(staffActivityText(row, "note")))});
            e.reversed = F::isTrue(row.value(QLatin1String("is_reversed")));
            break;
        }
        case StaffActivityKind::saleReturn:
            // A return has no name of its own, so the person's part of the note serves as title,
            // and the quantity goes into the detail.
            e.title = staffActivityNote(staffActivityText(row, "note"));
            e.amount = RowValue::number(row.value(QLatin1String("refund_amount")));
            e.detail = Tx{"Qty %1", "အရေအတွက် %1"}.arg(staffActivityCount(row.value(QLatin1String("qty"))));
            break;
        case StaffActivityKind::customerCreditPayment:
            e.title = staffActivityText(row, "customer_name");
            e.amount = RowValue::number(row.value(QLatin1String("amount")));
            // The flag has to carry "ADD", because staffActivityCreditKind leaves that code out of
            // the detail.
            e.debtAdded = staffActivityIsAdd(row);
            e.detail = staffActivityJoined({staffActivityCreditKind(staffActivityText(row, "kind")),
                                            staffActivitySame(staffActivityText(row, "note"))});
            break;
        case StaffActivityKind::supplierCreditPayment:
            e.title = staffActivityText(row, "note");
            e.amount = RowValue::number(row.value(QLatin1String("amount")));
            e.debtAdded = staffActivityIsAdd(row);
            e.detail = staffActivityCreditKind(staffActivityText(row, "kind"));
            break;
        case StaffActivityKind::expense:
            e.title = staffActivityText(row, "title");
            e.amount = RowValue::number(row.value(QLatin1String("amount")));
            e.detail = staffActivitySame(staffActivityText(row, "category"));
            break;
        }
        out.append(std::move(e));
    }
    return out;
}

StaffActivityResult StaffActivityService::mergePages(const QList<QList<StaffActivityEntry>>& lists, const QSet<QString>& exclude)
{
    StaffActivityResult result;
    bool fullRead = false;
    for (const auto& list : lists) {
        // Measured before exclusion: a table that returned 30 rows may hold more, even if some of
        // them are dropped below.
        fullRead = fullRead || list.size() >= kPageSize;
        for (const StaffActivityEntry& e : list) {
            if (!exclude.contains(e.key))
                result.entries.append(e);
        }
    }
    std::stable_sort(result.entries.begin(), result.entries.end(), &StaffActivityService::before);
    if (result.entries.size() > kPageSize) {
        result.entries.resize(kPageSize);
        result.hasMore = true;
    } else {
        // With 30 entries or fewer left, only a full read hints at more. A table holding exactly
        // 30 rows thus reports more, and the following page can come back empty.
        result.hasMore = fullRead;
    }
    return result;
}

QList<DbQuery> StaffActivityService::pageQueries(const QString& userId, const std::optional<StaffActivityEntry>& after)
{
    QList<DbQuery> queries;
    for (int k = 0; k < int(std::size(kStaffActivitySources)); ++k) {
        const StaffActivitySource& source = kStaffActivitySources[k];
        const QString time = QLatin1String(source.timeColumn);
        DbQuery q = Db::from(QLatin1String(source.table)).select(QLatin1String(source.columns));
        q.eq(QStringLiteral("created_by"), userId);
        // Sales already enter the feed through their receipts, so their stock movements would show
        // the same event twice.
        if (k == int(StaffActivityKind::stockMovement))
            q.neq(QStringLiteral("reason"), QStringLiteral("SALE"));
        // Rows whose flag is null count as not deleted; a plain comparison with false would leave
        // them out.
        if (k == int(StaffActivityKind::expense))
            q.orFilter(QStringLiteral("is_deleted.is.null,is_deleted.eq.false"));
        if (after) {
            // Only what follows the last entry shown: in its own table what is older, or as old
            // with a lower id; in the tables merged before it what is older; in those after it
            // what is as old or older.
            const QString cursor = IsoTime::formatMicros(after->timeMicros);
            // Say the last entry shown is a return, index 2, at time T. Receipts and movements at
            // T were placed before it, so they ask for times below T. Credit payments and expenses
            // at T come after it, so they include T. Returns at T are taken only with a lower id.
            const int at = int(after->kind);
            if (k < at) {
                q.lt(time, cursor);
            } else if (k > at) {
                q.lte(time, cursor);
            } else {
                q.lte(time, cursor);
                q.orFilter(QStringLiteral("%1.lt.%2,id.lt.%3").arg(time, cursor, RowValue::text(after->id)));
            }
        }
        // The sort must match the cursor, newest and highest id first, or the limit would cut off
        // the wrong rows. No single table can fill more than one page, hence the same size for
        // each.
        q.order(time, false).order(QStringLiteral("id"), false).limit(kPageSize);
        queries.append(q);
    }
    return queries;
}

QCoro::Task<StaffActivityResult> StaffActivityService::load(QString userId, std::optional<StaffActivityEntry> after,
                                                            QSet<QString> exclude) const
{
    // All the reads are created before the first await, so they can overlap instead of running one
    // after another.
    std::vector<QCoro::Task<Rows>> reads;
    for (const DbQuery& q : pageQueries(userId, after))
        reads.push_back(q.rows());
    // Every read is awaited before a failure goes on, so none is left running.
    QList<QList<StaffActivityEntry>> lists;
    std::exception_ptr failure;
    for (int k = 0; k < int(reads.size()); ++k) {
        try {
            const Rows rows = co_await std::move(reads[k]);
            lists.append(entriesOf(StaffActivityKind(k), rows));
        } catch (...) {
            // Keeps the first failure only; later ones are swallowed while the loop goes on. Once
            // it is set, the lists already gathered are discarded by the rethrow.
            if (!failure)
                failure = std::current_exception();
        }
    }
    if (failure)
        std::rethrow_exception(failure);
    co_return mergePages(lists, exclude);
}
