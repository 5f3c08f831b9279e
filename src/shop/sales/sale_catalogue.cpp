/*
 * Builds the lookup tables for the sale screen's items once, in the constructor, and then answers
 * scans, searches and best-seller picks as places, that is, indexes into m_items. The rows must
 * come in already sorted, because the first-wins rule for ids and barcodes and the order of search
 * results both follow the order of the rows. Keys and places stay fixed afterwards: takeSold() and
 * updateStock() change only stock and sold counts, so a remembered search result still holds after
 * them.
 */
#include "shop/sales/sale_catalogue.h"

#include "core/rules/item_pack.h"
#include "ground/row_value.h"
#include "ground/whole_list_passes.h"
#include "shop/catalogue/item_row.h"
#include "shop/stock/stock_balances.h"

#include <QStringMatcher>

#include <algorithm>
#include <numeric>

namespace {

// A missing column and a JSON null both read as an empty text, so an item without a name still
// gets a key and sorts ahead of the named ones.
QString saleCatalogueText(const Row& row, const QString& column)
{
    const QJsonValue v = row.value(column);
    return v.isNull() || v.isUndefined() ? QString() : RowValue::text(v);
}

const QString kSaleCatalogueName = QStringLiteral("name_mm");

}  // namespace

SaleCatalogue::SaleCatalogue(Rows items, QHash<QString, double> soldQty)
    : m_items(std::move(items)), m_sold(std::move(soldQty))
{
    const qsizetype n = m_items.size();
    m_keys.reserve(n);
    m_category.reserve(n);
    m_subcategory.reserve(n);
    m_byId.reserve(n);
    const QChar sep(0x1f);
    for (int i = 0; i < n; ++i) {
        const Row& item = m_items.at(i);
        const QString category = saleCatalogueText(item, QStringLiteral("category"));
        const QString sub = saleCatalogueText(item, QStringLiteral("sub_category"));
        // The separator stands between the fields even when one is empty, so a query without that
        // character cannot match across two of them: name "ab" with brand "cd" is not found by
        // "bc".
        m_keys.append((saleCatalogueText(item, kSaleCatalogueName) + sep + saleCatalogueText(item, QStringLiteral("brand")) +
                       sep + category + sep + sub)
                          .toLower());
        m_category.append(category);
        m_subcategory.append(sub);
        const QString barcode = saleCatalogueText(item, QStringLiteral("barcode"));
        if (!barcode.isEmpty() && !m_byBarcode.contains(barcode))
            m_byBarcode.insert(barcode, i);
        if (const auto pack = ItemPack::of(item, 0); pack && pack->barcode && !m_byPackBarcode.contains(*pack->barcode))
            m_byPackBarcode.insert(*pack->barcode, i);
    }
    qsizetype length = 0;
    for (const QString& key : std::as_const(m_keys))
        length += key.size() + 1;
    m_allKeys.reserve(length);
    m_keyStarts.reserve(n + 1);
    for (const QString& key : std::as_const(m_keys)) {
        m_keyStarts.append(m_allKeys.size());
        m_allKeys += key;
        m_allKeys += QChar(0x1e);
    }
    // One start more than there are keys: "ab" and "cd" give 0, 3 and 6. filter() reads the start
    // after the key it hit, so the last key needs this end entry too.
    m_keyStarts.append(m_allKeys.size());
    // QHash::insert replaces: walk back to keep the first place of each id.
    for (int i = int(n) - 1; i >= 0; --i)
        m_byId.insert(ItemRow::id(m_items.at(i)), i);
    // This has to follow the filling of m_byId, which indexOfId() reads. An id that was sold but
    // is not in the list stays in m_sold and gets no place here.
    m_soldAt.fill(0, n);
    for (auto it = m_sold.cbegin(); it != m_sold.cend(); ++it) {
        const int at = indexOfId(it.key());
        if (at >= 0)
            m_soldAt[at] = it.value();
    }
}

Rows SaleCatalogue::prepare(Rows fetched, const StockBalances& balances)
{
    return sortedByName(ItemRow::withStock(std::move(fetched), balances));
}

Rows SaleCatalogue::sortedByName(Rows rows)
{
    WholeListPasses::note();
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
        return saleCatalogueText(a, kSaleCatalogueName) < saleCatalogueText(b, kSaleCatalogueName);
    });
    return rows;
}

int SaleCatalogue::indexOfId(const QString& id) const { return m_byId.value(id, -1); }

int SaleCatalogue::indexOfBarcode(const QString& code) const
{
    return code.isEmpty() ? -1 : m_byBarcode.value(code, -1);
}

int SaleCatalogue::indexOfPackBarcode(const QString& code) const
{
    return code.isEmpty() ? -1 : m_byPackBarcode.value(code, -1);
}

QList<int> SaleCatalogue::filter(const QString& query, const QString& category, const QString& subcategory) const
{
    const QString q = query.trimmed().toLower();
    const bool anyCategory = category.isEmpty() || category == u"ALL";
    const bool anySub = subcategory.isEmpty();
    QList<int> out;
    // With nothing to narrow by, every place is returned and m_last is left as it was; the earlier
    // search it describes is still true of the unchanged keys.
    if (q.isEmpty() && anyCategory && anySub) {
        out.resize(m_items.size());
        std::iota(out.begin(), out.end(), 0);
        return out;
    }
    const auto passes = [&](int i) {
        if (!anyCategory && m_category.at(i) != category)
            return false;
        if (!anySub && m_subcategory.at(i) != subcategory)
            return false;
        return q.isEmpty() || m_keys.at(i).contains(q);
    };
    // Narrowing pays while the last result is small; over most of the list one matcher pass over
    // all keys is quicker than a search per kept item.
    if (m_last.valid && !m_last.query.isEmpty() && q.contains(m_last.query) && m_last.category == category &&
        m_last.subcategory == subcategory && m_last.result.size() * 4 < m_items.size()) {
        // A key that contains the longer query also contains the shorter one, so nothing outside
        // the last result can pass. With 100 items, a last result of 24 places is narrowed here
        // (96 < 100), while one of 25 is not.
        for (const int i : std::as_const(m_last.result)) {
            if (passes(i))
                out.append(i);
        }
    } else if (!q.isEmpty()) {
        // One pass of the matcher over all keys; a hit names its item by the key's start, and the
        // search goes on from the next key.
        const QStringMatcher matcher(q);
        qsizetype from = 0;
        while (true) {
            const qsizetype at = matcher.indexIn(m_allKeys, from);
            if (at < 0)
                break;
            // upper_bound finds the first start past the hit, and the key before that one holds
            // it: with starts 0, 3 and 6, a hit at 4 gives 2 - 1 = place 1.
            const int i = int(std::upper_bound(m_keyStarts.cbegin(), m_keyStarts.cend(), at) - m_keyStarts.cbegin()) - 1;
            if ((anyCategory || m_category.at(i) == category) && (anySub || m_subcategory.at(i) == subcategory))
                out.append(i);
            // Going on from the next key lists an item once, however often its key holds the
            // query, and keeps the places ascending.
            from = m_keyStarts.at(i + 1);
        }
    } else {
        for (int i = 0; i < m_items.size(); ++i) {
            if (passes(i))
                out.append(i);
        }
    }
    // This writes to m_last from a const method, so calls on one catalogue must not overlap across
    // threads. The query is kept trimmed and lower-cased, the form the next call compares with.
    m_last = LastFilter{q, category, subcategory, out, true};
    return out;
}

QList<int> SaleCatalogue::frequent(int max) const
{
    // The best so far, most sold first; a place joins when it beats the last of them (an equal
    // count comes later in the list, so the earlier place stays ahead).
    QList<int> out;
    if (max <= 0)
        return out;
    for (int i = 0; i < int(m_soldAt.size()); ++i) {
        const double sold = m_soldAt.at(i);
        if (sold <= 0 || (out.size() == max && sold <= m_soldAt.at(out.last())))
            continue;
        // Walks up past the strictly smaller counts only. With max 2 and counts 5, 7, 5, place 0
        // goes in, place 1 goes ahead of it, and place 2 is skipped because 5 does not beat the
        // last one's 5.
        qsizetype at = out.size();
        while (at > 0 && m_soldAt.at(out.at(at - 1)) < sold)
            --at;
        out.insert(at, i);
        if (out.size() > max)
            out.removeLast();
    }
    return out;
}

void SaleCatalogue::takeSold(const QHash<QString, double>& pieces)
{
    for (auto it = pieces.begin(); it != pieces.end(); ++it) {
        const int at = indexOfId(it.key());
        if (at < 0)
            continue;
        Row& item = m_items[at];
        // A relative change: a stock of 10 with 3 pieces sold becomes 7, so passing the same sale
        // twice would subtract it twice.
        item.insert(QStringLiteral("current_qty"), item.value(QStringLiteral("current_qty")).toDouble() - it.value());
        m_sold[it.key()] += it.value();
        m_soldAt[at] += it.value();
    }
}

void SaleCatalogue::updateStock(const QHash<QString, double>& qty, const QHash<QString, double>& sold)
{
    for (auto it = qty.cbegin(); it != qty.cend(); ++it) {
        const int at = indexOfId(it.key());
        if (at < 0)
            continue;
        m_items[at].insert(QStringLiteral("current_qty"), it.value());
        // Both numbers replace what was there, including what takeSold() had put in, so repeating
        // an update does no harm. An id in qty but not in sold gets 0 pieces sold.
        const double pieces = sold.value(it.key());
        m_sold.insert(it.key(), pieces);
        m_soldAt[at] = pieces;
    }
}
