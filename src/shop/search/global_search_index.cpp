/*
 * Keeps rows in memory beside one text key per row and finds matches by scanning those keys. The
 * setters pass their rows to keep, which replaces the rows and keys of one kind together. match
 * returns positions into the rows of that kind, so its result is valid only until that kind is set
 * again. It compares characters exactly, so typed text has to go through queryOf first.
 */
#include "shop/search/global_search_index.h"

#include "ground/f.h"
#include "ground/row_value.h"
#include "l10n/zawgyi.h"

#include <algorithm>
#include <numeric>
#include <vector>

namespace {

// Keeps fields apart in one key: a typed query never holds it, so no match spans two fields.
constexpr QChar kGlobalSearchJoin = QChar(0x1F);

// Two numeric ids compare as numbers, so 9 comes before 10. If either is not a number, both
// compare as text, where "10" comes before "9".
bool globalSearchIdLess(const QJsonValue& a, const QJsonValue& b)
{
    if (a.isDouble() && b.isDouble())
        return a.toDouble() < b.toDouble();
    return RowValue::text(a) < RowValue::text(b);
}

}  // namespace

Rows GlobalSearchIndex::liveById(const Rows& rows)
{
    Rows live;
    QList<QJsonValue> ids;
    live.reserve(rows.size());
    ids.reserve(rows.size());
    for (const Row& r : rows) {
        if (F::isTrue(r.value(QLatin1String("is_deleted"))))
            continue;
        live.append(r);
        ids.append(r.value(QLatin1String("id")));
    }
    // The reads come in id order already: then there is nothing to sort. Otherwise the row
    // numbers are sorted by the ids read once, not the rows by ids looked up at each comparison.
    const auto idLess = [&ids](qsizetype a, qsizetype b) { return globalSearchIdLess(ids[a], ids[b]); };
    // Equal neighbours count as in order. Ids 1, 2, 2, 5 take n to 4 and the rows return as they
    // are; 1, 3, 2 stops at n = 2 and goes on to the sort. Starting at 1 lets an empty list return
    // here too.
    qsizetype n = 1;
    while (n < live.size() && !idLess(n, n - 1))
        ++n;
    if (n >= live.size())
        return live;
    std::vector<qsizetype> order(size_t(live.size()));
    std::iota(order.begin(), order.end(), qsizetype(0));
    // The sort is stable, so rows with equal ids keep the order they were read in.
    std::stable_sort(order.begin(), order.end(), idLess);
    Rows sorted;
    sorted.reserve(live.size());
    for (const qsizetype at : order)
        sorted.append(live[at]);
    return sorted;
}

void GlobalSearchIndex::setItems(const Rows& rows)
{
    keep(Kind::items, liveById(rows),
         {QStringLiteral("name_mm"), QStringLiteral("brand"), QStringLiteral("barcode"), QStringLiteral("category"),
          QStringLiteral("sub_category"), QStringLiteral("note")});
}

void GlobalSearchIndex::setCustomers(const Rows& rows)
{
    keep(Kind::customers, liveById(rows), {QStringLiteral("name"), QStringLiteral("phone")});
}

void GlobalSearchIndex::setReceipts(const Rows& rows)
{
    // Receipts skip liveById, because sorting by id would lose the order they were read in.
    keep(Kind::receipts, rows, {QStringLiteral("receipt_no"), QStringLiteral("customer_name")});
}

void GlobalSearchIndex::keep(Kind kind, const Rows& rows, const QStringList& fields)
{
    QStringList keys;
    keys.reserve(rows.size());
    for (const Row& row : rows) {
        QString key;
        for (const QString& field : fields) {
            const QJsonValue v = row.value(field);
            if (!v.isNull() && !v.isUndefined())
                key += RowValue::text(v).toLower();
            // Added for a missing field too, so each key of a kind has the same number of
            // separators.
            key += kGlobalSearchJoin;
        }
        keys.append(key);
    }
    m_rows[int(kind)] = rows;
    m_keys[int(kind)] = std::move(keys);
}

GlobalSearchIndex::Section GlobalSearchIndex::match(Kind kind, const QString& query) const
{
    Section out;
    // Every key contains the empty string, so without this check an empty query would match all
    // rows.
    if (query.isEmpty())
        return out;
    const QStringList& keys = m_keys[int(kind)];
    for (qsizetype i = 0; i < keys.size(); ++i) {
        if (!keys[i].contains(query))
            continue;
        // Matches past the cap are still counted: with 25 matches, shown holds 20 and hidden()
        // gives 5.
        if (out.shown.size() < kShownPerSection)
            out.shown.append(i);
        ++out.found;
    }
    return out;
}

QString GlobalSearchIndex::queryOf(const QString& text) { return Zawgyi::normalise(text.trimmed()).toLower(); }
