#pragma once

#include "data/db_query.h"
#include "ground/row.h"
#include "shop/staff/staff_activity_entry.h"

#include <QCoroTask>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

// A member's activity: what they recorded in six tables (sales receipts, stock movements other
// than sales, returns, customer and supplier credit payments, expenses), newest first, in pages
// of 30. Rows are attributed by created_by; rows without it belong to nobody.
//
// Pages follow each other by key: every table is read newest first by (time, id), and the merge
// orders by time, then the tables in the order above, then the id, newest first. The next page
// reads only what comes after the last entry shown, so rows that share a time (the lines of a
// stock take, of a checkout) are neither read again nor skipped however many there are.
class StaffActivityService {
public:
    static constexpr int kPageSize = 30;

    // The member's next page: from the start, or after the entry `after` (the last one shown).
    // Entries whose key is in exclude are dropped. Fails with whatever the reads throw.
    QCoro::Task<StaffActivityResult> load(QString userId, std::optional<StaffActivityEntry> after = std::nullopt,
                                          QSet<QString> exclude = {}) const;

    // The six reads of a page, in the order of StaffActivityKind: each table's rows of the member
    // after the entry `after` (all of them without one), newest first by time and id, at most 30.
    static QList<DbQuery> pageQueries(const QString& userId, const std::optional<StaffActivityEntry>& after);

    // The six lists (in read order) merged into one page without the excluded keys: the first
    // 30 in feed order; hasMore when more remain or any list was a full read of 30.
    static StaffActivityResult mergePages(const QList<QList<StaffActivityEntry>>& lists, const QSet<QString>& exclude);
    // True when a comes before b in the feed.
    static bool before(const StaffActivityEntry& a, const StaffActivityEntry& b);
    // The entries of one table's rows.
    static QList<StaffActivityEntry> entriesOf(StaffActivityKind kind, const Rows& rows);
    // Compares two ids of one table as the backend does: numbers (and numeric texts) by value,
    // anything else by its text. Negative, zero or positive.
    static int compareIds(const QJsonValue& a, const QJsonValue& b);
};
