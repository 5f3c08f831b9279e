/*
 * Turns customer rows into entries with ready-made search keys and a numeric debt, then answers
 * the list page from those entries alone. prepare has to run first, and the positions that visible
 * returns point into that same list, so they mean nothing once it is rebuilt. The two totals take
 * the whole list and ignore search and filter.
 */
#include "shop/customers/customer_index.h"

#include "ground/f.h"
#include "ground/row_value.h"
#include "l10n/zawgyi.h"

#include <algorithm>

QList<CustomerIndex::Entry> CustomerIndex::prepare(const Rows& rows)
{
    QList<Entry> out;
    out.reserve(rows.size());
    for (const Row& r : rows) {
        if (F::isTrue(r.value(QStringLiteral("is_deleted"))))
            continue;
        out.append(Entry{r, RowValue::text(r.value(QStringLiteral("name"))).toLower(),
                         RowValue::text(r.value(QStringLiteral("phone"))).toLower(),
                         F::asDouble(r.value(QStringLiteral("debt")))});
    }
    return out;
}

QList<int> CustomerIndex::visible(const QList<Entry>& entries, const QString& search, const QString& filter,
                                  const QString& sort)
{
    // Trimming first makes a search of only spaces empty, and an empty query lets all entries
    // through the text test.
    const QString query = Zawgyi::normalise(search.trimmed()).toLower();
    const bool debtOnly = filter == QLatin1String("DEBT");
    const bool clearOnly = filter == QLatin1String("CLEAR");
    QList<int> out;
    out.reserve(entries.size());
    for (int i = 0; i < entries.size(); ++i) {
        const Entry& e = entries[i];
        // A balance of exactly 0 or below, such as -500, is dropped here and kept under CLEAR.
        if (debtOnly && !(e.debt > 0))
            continue;
        if (clearOnly && e.debt > 0)
            continue;
        if (!query.isEmpty() && !e.nameKey.contains(query) && !e.phoneKey.contains(query))
            continue;
        out.append(i);
    }
    // The sort moves positions, not entries, and being stable it leaves equal names or debts in
    // row order.
    if (sort == QLatin1String("NAME_ASC")) {
        std::stable_sort(out.begin(), out.end(), [&entries](int a, int b) {
            return QStringView(entries[a].nameKey).compare(QStringView(entries[b].nameKey)) < 0;
        });
    } else if (sort == QLatin1String("DEBT_DESC")) {
        std::stable_sort(out.begin(), out.end(), [&entries](int a, int b) { return entries[a].debt > entries[b].debt; });
    } else if (sort == QLatin1String("DEBT_ASC")) {
        std::stable_sort(out.begin(), out.end(), [&entries](int a, int b) { return entries[a].debt < entries[b].debt; });
    }
    return out;
}

double CustomerIndex::totalOutstanding(const QList<Entry>& entries)
{
    // Negative balances don't offset debts: 5000, -2000 and 300 add up to 5300, not 3300.
    double sum = 0;
    for (const Entry& e : entries)
        if (e.debt > 0)
            sum += e.debt;
    return sum;
}

int CustomerIndex::owingCount(const QList<Entry>& entries)
{
    int n = 0;
    for (const Entry& e : entries)
        if (e.debt > 0)
            ++n;
    return n;
}
