#pragma once

#include "ground/row.h"

#include <QDate>
#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

// The lists of the low-stock page, computed from the item rows and their quantities on hand:
// items at or below their alert quantity (a missing one counts as 5, not the shop's default),
// and items whose expiry date is at most 30 days away or past. Pure.
class LowStockLists {
public:
    static constexpr double kMissingAlert = 5;
    static constexpr int kExpiryWindowDays = 30;

    struct Built {
        Rows low;       // read order
        Rows expiring;  // soonest first
    };
    // Copies of the rows that are not deleted, each with current_qty (0 without movements).
    static Built build(const Rows& items, const QHash<QString, double>& qtyById, QDate today);

    // Whole calendar days from today to the row's expiry date; none when it is not a date.
    static std::optional<int> daysUntilExpiry(const Row& row, QDate today);
    static double qtyOf(const Row& row);
    static double alertOf(const Row& row);

    static int lowCount(const Rows& low);
    static int outCount(const Rows& low);
    static int expiringSoonCount(const Rows& expiring, QDate today);
    static int expiredCount(const Rows& expiring, QDate today);

    // The LOW view: search over name, category and sub-category; category "ALL" or exact;
    // status "ALL", "LOW" (above 0) or "OUT" (0 or less); sorted "NAME_ASC" or by quantity.
    static Rows filtered(const Rows& low, const QString& search, const QString& category, const QString& status,
                         const QString& sort);
    // The EXPIRING view: the same search and category, order kept.
    static Rows filteredExpiring(const Rows& expiring, const QString& search, const QString& category);
    // The trimmed, distinct, sorted category names of the rows.
    static QStringList categories(const Rows& rows);
};
