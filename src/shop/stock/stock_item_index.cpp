/*
 * Reduces each row to one small entry, then answers every later question with positions into the
 * same rows, so nothing after the constructor reads a row through the index again. The usual path
 * is scope for the category and search, then filterAndSort for the status and order, and summary
 * for the counts. Positions mean something only for the rows the index was built from, in the same
 * order. The two free functions at the end build an index for a single call and copy the chosen
 * rows out.
 */
#include "shop/stock/stock_item_index.h"

#include "ground/row_value.h"

#include <QChar>
#include <QStringList>

#include <algorithm>
#include <numeric>

namespace {

// Null and missing values both become empty text before RowValue::text is asked, so a row without
// a category or note simply has nothing to match.
QString stockIndexText(const Row& row, const QString& column)
{
    const QJsonValue v = row.value(column);
    return v.isNull() || v.isUndefined() ? QString() : RowValue::text(v);
}

}  // namespace

StockItemIndex::StockItemIndex(const Rows& rows)
{
    static const QString kName = QStringLiteral("name_mm");
    static const QString kBrand = QStringLiteral("brand");
    static const QString kCategory = QStringLiteral("category");
    static const QString kSub = QStringLiteral("sub_category");
    static const QString kNote = QStringLiteral("note");
    static const QString kQty = QStringLiteral("current_qty");
    static const QString kPrice = QStringLiteral("sale_price");
    static const QString kAlert = QStringLiteral("alert_qty");
    // The separator stops a search from matching across two columns: brand "ab" followed by
    // category "cd" must not be found by "bcd".
    const QChar sep(QChar::Null);

    m_entries.resize(rows.size());
    // The lower-cased names live only as long as the constructor: they go into the haystacks and
    // give the ranks, after which an entry keeps just an int for its name order.
    QList<QString> names(rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        Entry& e = m_entries[i];
        e.category = stockIndexText(row, kCategory);
        e.subCategory = stockIndexText(row, kSub);
        names[i] = stockIndexText(row, kName).toLower();
        // Joined in one text of its exact size (a text grown piece by piece keeps room to grow,
        // many MB over a big shop's items).
        e.haystack = QStringList{names[i], stockIndexText(row, kBrand).toLower(), e.category.toLower(), e.subCategory.toLower()}
                         .join(sep);
        // The note in a text of its own size, copied out of the one read (a text read from a row
        // has room for as many letters as its UTF-8 bytes: three times a Myanmar note). The read
        // one then goes whole, for the next row's read to reuse rather than leave a gap.
        const QString note = stockIndexText(row, kNote).toLower();
        e.note = QString(note.constData(), note.size());
        e.qty = RowValue::number(row.value(kQty));
        e.price = RowValue::number(row.value(kPrice));
        const QJsonValue alert = row.value(kAlert);
        // Tells a missing alert level from a stored 0. A stored 0 is kept, so such an item goes
        // from OK straight to OUT; a missing one falls back to the shop default.
        e.hasAlert = !alert.isNull() && !alert.isUndefined();
        e.alert = RowValue::number(alert);
    }
    // Positions are sorted instead of the names, so the entries stay in row order. The sort need
    // not be stable, because equal names get the same rank below.
    QList<int> order(rows.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&names](int a, int b) { return names[a] < names[b]; });
    int rank = 0;
    for (qsizetype i = 0; i < order.size(); ++i) {
        // The rank grows only where the name changes: sorted names a, b, b, c get 0, 1, 1, 2. With
        // equal ranks, the stable sorts by name leave items of the same name in the order they
        // came.
        if (i > 0 && names[order[i]] != names[order[i - 1]])
            ++rank;
        m_entries[order[i]].nameRank = rank;
    }
}

QList<int> StockItemIndex::scope(const QString& category, const QString& search,
                                 const std::optional<QString>& subCategory) const
{
    // The category is compared as stored, with its case, unlike the search text, which is
    // lower-cased to fit the prepared texts.
    const bool anyCategory = category == QLatin1String("ALL");
    // An absent and an empty sub-category both mean no restriction, so this cannot ask for just
    // the rows that have no sub-category.
    const bool anySub = !subCategory || subCategory->isEmpty();
    const QString query = search.trimmed().toLower();
    QList<int> out;
    out.reserve(m_entries.size());
    for (int i = 0; i < int(m_entries.size()); ++i) {
        const Entry& e = m_entries[i];
        if (!anyCategory && e.category != category)
            continue;
        if (!anySub && e.subCategory != *subCategory)
            continue;
        if (!query.isEmpty() && !e.haystack.contains(query) && !e.note.contains(query))
            continue;
        out.append(i);
    }
    return out;
}

// OUT is tested before the alert level, so an item without stock is never LOW. With an alert of 5,
// quantity 0 is OUT, 3 and 5 are LOW, and 6 is OK. The position is not checked and must be below
// size().
QString StockItemIndex::statusOf(int position, int defaultAlertQty) const
{
    const Entry& e = m_entries[position];
    if (e.qty <= 0)
        return QStringLiteral("OUT");
    return e.qty <= alertOf(e, defaultAlertQty) ? QStringLiteral("LOW") : QStringLiteral("OK");
}

QList<int> StockItemIndex::filterAndSort(const QList<int>& positions, int defaultAlertQty, const QString& sort,
                                         const QString& status) const
{
    QList<int> kept;
    // "ALL" is also one of the status keys, so it has to be caught first: no item's status equals
    // "ALL", and the loop below would keep nothing.
    if (status == QLatin1String("ALL")) {
        kept = positions;
    } else if (statusKeys().contains(status)) {
        kept.reserve(positions.size());
        for (int p : positions)
            if (statusOf(p, defaultAlertQty) == status)
                kept.append(p);
    }
    // Each sort is stable, so ties keep the order of the given positions, which is row order when
    // they come from scope. The descending sorts compare with > rather than reversing an ascending
    // result, which would turn the ties round too.
    const auto& e = m_entries;
    if (sort == QLatin1String("NAME_DESC"))
        std::stable_sort(kept.begin(), kept.end(), [&e](int a, int b) { return e[a].nameRank > e[b].nameRank; });
    else if (sort == QLatin1String("QTY_ASC"))
        std::stable_sort(kept.begin(), kept.end(), [&e](int a, int b) { return e[a].qty < e[b].qty; });
    else if (sort == QLatin1String("QTY_DESC"))
        std::stable_sort(kept.begin(), kept.end(), [&e](int a, int b) { return e[a].qty > e[b].qty; });
    else if (sort == QLatin1String("PRICE_ASC"))
        std::stable_sort(kept.begin(), kept.end(), [&e](int a, int b) { return e[a].price < e[b].price; });
    else if (sort == QLatin1String("PRICE_DESC"))
        std::stable_sort(kept.begin(), kept.end(), [&e](int a, int b) { return e[a].price > e[b].price; });
    else
        std::stable_sort(kept.begin(), kept.end(), [&e](int a, int b) { return e[a].nameRank < e[b].nameRank; });
    return kept;
}

// Positions that are neither OUT nor LOW are not counted separately; their number is items - low -
// out.
StockSummary StockItemIndex::summary(const QList<int>& positions, int defaultAlertQty) const
{
    StockSummary s;
    s.items = int(positions.size());
    for (int p : positions) {
        const QString status = statusOf(p, defaultAlertQty);
        if (status == QLatin1String("OUT"))
            ++s.out;
        else if (status == QLatin1String("LOW"))
            ++s.low;
    }
    return s;
}

const QStringList& StockItemIndex::sortKeys()
{
    static const QStringList keys{QStringLiteral("NAME_ASC"),  QStringLiteral("NAME_DESC"),
                                  QStringLiteral("QTY_ASC"),   QStringLiteral("QTY_DESC"),
                                  QStringLiteral("PRICE_ASC"), QStringLiteral("PRICE_DESC")};
    return keys;
}

const QStringList& StockItemIndex::statusKeys()
{
    static const QStringList keys{QStringLiteral("ALL"), QStringLiteral("OK"), QStringLiteral("LOW"), QStringLiteral("OUT")};
    return keys;
}

Rows scopeStockItems(const QString& category, const Rows& rows, const QString& search,
                     const std::optional<QString>& subCategory)
{
    const StockItemIndex index(rows);
    Rows out;
    for (int p : index.scope(category, search, subCategory))
        out.append(rows[p]);
    return out;
}

Rows filterAndSortStockItems(int defaultAlertQty, const Rows& rows, const QString& sort, const QString& status)
{
    const StockItemIndex index(rows);
    // Starts from every position in row order, so ties in the result follow the order of the input
    // rows.
    QList<int> all(rows.size());
    std::iota(all.begin(), all.end(), 0);
    Rows out;
    for (int p : index.filterAndSort(all, defaultAlertQty, sort, status))
        out.append(rows[p]);
    return out;
}
