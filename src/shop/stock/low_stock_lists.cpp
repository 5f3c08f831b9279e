/*
 * Derives the low-stock and expiry lists from item rows and a separate map of quantities. The
 * build step comes first: it writes the quantity into a copy of each row, and the counts, status
 * filter and quantity sort read it back from there. The remaining functions narrow, sort or count
 * the lists they are given, without changing them.
 */
#include "shop/stock/low_stock_lists.h"

#include "ground/f.h"
#include "ground/iso_time.h"
#include "ground/row_value.h"
#include "shop/catalogue/item_row.h"

#include <QSet>

#include <algorithm>

namespace {

QString lowStockText(const Row& row, const char* column)
{
    const QJsonValue v = row.value(QLatin1String(column));
    return v.isNull() || v.isUndefined() ? QString() : RowValue::text(v);
}

bool lowStockDeleted(const Row& row)
{
    const QJsonValue v = row.value(QLatin1String("is_deleted"));
    return v.isBool() ? v.toBool() : lowStockText(row, "is_deleted").toLower() == QLatin1String("true");
}

// Expects the query already trimmed and in lower case, as both callers prepare it; an empty one
// matches everything. The category must match exactly, including case, unless it is "ALL".
bool lowStockPasses(const Row& row, const QString& query, const QString& category)
{
    if (!query.isEmpty()) {
        const bool hit = lowStockText(row, "name_mm").toLower().contains(query) ||
                         lowStockText(row, "category").toLower().contains(query) ||
                         lowStockText(row, "sub_category").toLower().contains(query);
        if (!hit)
            return false;
    }
    return category == QLatin1String("ALL") || lowStockText(row, "category") == category;
}

}  // namespace

double LowStockLists::qtyOf(const Row& row) { return F::asDouble(row.value(ItemRow::kCurrentQty)); }

// Only a null or missing level takes the default; a stored 0 stays 0, and such an item is low once
// nothing is left.
double LowStockLists::alertOf(const Row& row)
{
    const QJsonValue v = row.value(QLatin1String("alert_qty"));
    return v.isNull() || v.isUndefined() ? kMissingAlert : F::asDouble(v);
}

// Negative once the date has passed: with today the 10th, an expiry on the 13th gives 3 and one on
// the 8th gives -2.
std::optional<int> LowStockLists::daysUntilExpiry(const Row& row, QDate today)
{
    const QString text = lowStockText(row, "expiry_date").trimmed();
    if (text.isEmpty())
        return std::nullopt;
    QDate date = QDate::fromString(text, Qt::ISODate);
    if (!date.isValid()) {
        // Text that does not read as a plain date is tried as a date with time, and then only its
        // calendar day counts.
        QDateTime at = QDateTime::fromString(text, Qt::ISODateWithMs);
        if (!at.isValid())
            at = IsoTime::parse(text);
        if (!at.isValid())
            return std::nullopt;
        date = at.date();
    }
    return int(today.daysTo(date));
}

LowStockLists::Built LowStockLists::build(const Rows& items, const QHash<QString, double>& qtyById, QDate today)
{
    Built built;
    QList<QPair<int, Row>> expiring;
    for (const Row& row : items) {
        if (lowStockDeleted(row))
            continue;
        Row copy = row;
        // An item absent from the map counts as having none in stock.
        const double qty = qtyById.value(lowStockText(row, "id"), 0.0);
        copy.insert(ItemRow::kCurrentQty, qty);
        // Reaching the level is enough: 5 left with a level of 5 is low. The same item can also
        // enter the expiring list below.
        if (qty <= alertOf(row))
            built.low << copy;
        const std::optional<int> days = daysUntilExpiry(copy, today);
        // There is no lower bound, so items already expired stay in the list with negative days.
        if (days && *days <= kExpiryWindowDays)
            expiring << qMakePair(*days, copy);
    }
    // Fewest days first puts the longest expired on top; items with equal days keep their input
    // order.
    std::stable_sort(expiring.begin(), expiring.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [days, row] : expiring)
        built.expiring << row;
    return built;
}

int LowStockLists::lowCount(const Rows& low)
{
    // Above zero here and zero or below in outCount, so no row is counted by both.
    return int(std::count_if(low.cbegin(), low.cend(), [](const Row& r) { return qtyOf(r) > 0; }));
}

int LowStockLists::outCount(const Rows& low)
{
    return int(std::count_if(low.cbegin(), low.cend(), [](const Row& r) { return qtyOf(r) <= 0; }));
}

int LowStockLists::expiringSoonCount(const Rows& expiring, QDate today)
{
    return int(std::count_if(expiring.cbegin(), expiring.cend(), [today](const Row& r) {
        const std::optional<int> d = daysUntilExpiry(r, today);
        // An item expiring today has 0 days left and still counts as soon, not as expired. Pass
        // the same day as to build, or the counts and the list drift apart.
        return d && *d >= 0;
    }));
}

int LowStockLists::expiredCount(const Rows& expiring, QDate today)
{
    return int(std::count_if(expiring.cbegin(), expiring.cend(), [today](const Row& r) {
        const std::optional<int> d = daysUntilExpiry(r, today);
        return d && *d < 0;
    }));
}

Rows LowStockLists::filtered(const Rows& low, const QString& search, const QString& category, const QString& status,
                             const QString& sort)
{
    const QString query = search.trimmed().toLower();
    Rows kept;
    for (const Row& row : low) {
        if (!lowStockPasses(row, query, category))
            continue;
        const double qty = qtyOf(row);
        // Any status other than "OUT" and "LOW" lets every quantity through.
        if (status == QLatin1String("OUT") && qty > 0)
            continue;
        if (status == QLatin1String("LOW") && qty <= 0)
            continue;
        kept << row;
    }
    if (sort == QLatin1String("NAME_ASC")) {
        std::stable_sort(kept.begin(), kept.end(), [](const Row& a, const Row& b) {
            return lowStockText(a, "name_mm").toLower() < lowStockText(b, "name_mm").toLower();
        });
    } else {
        // The default for any other sort value: smallest quantity first, with ties in the order
        // given.
        std::stable_sort(kept.begin(), kept.end(), [](const Row& a, const Row& b) { return qtyOf(a) < qtyOf(b); });
    }
    return kept;
}

Rows LowStockLists::filteredExpiring(const Rows& expiring, const QString& search, const QString& category)
{
    const QString query = search.trimmed().toLower();
    Rows kept;
    for (const Row& row : expiring)
        if (lowStockPasses(row, query, category))
            kept << row;
    return kept;
}

QStringList LowStockLists::categories(const Rows& rows)
{
    QSet<QString> seen;
    QStringList names;
    for (const Row& row : rows) {
        const QString name = lowStockText(row, "category").trimmed();
        // Names differing only in case remain separate entries, in line with the exact category
        // match of the filters.
        if (!name.isEmpty() && !seen.contains(name)) {
            seen.insert(name);
            names << name;
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}
