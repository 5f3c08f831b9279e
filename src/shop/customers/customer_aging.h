#pragma once

#include <QJsonValue>
#include <QMap>

#include <optional>

// One customer who owes, as the overdue ageing sees them.
struct CustomerAging {
    QJsonValue id;                       // as read from the customer row
    double debt = 0;                     // the customer's balance
    qint64 overdueAmount = 0;            // what remains on the overdue credit sales, whole kyat
    std::optional<int> maxOverdueDays;   // the oldest overdue sale's days; none when none is overdue
};

enum class AgingBucket { current, days1to30, days31to60, over60 };

// The outstanding customer debt by how late it is. Holds all four buckets.
struct AgingSummary {
    QMap<AgingBucket, double> buckets{{AgingBucket::current, 0},
                                      {AgingBucket::days1to30, 0},
                                      {AgingBucket::days31to60, 0},
                                      {AgingBucket::over60, 0}};
    double current() const { return buckets.value(AgingBucket::current); }
    double days1to30() const { return buckets.value(AgingBucket::days1to30); }
    double days31to60() const { return buckets.value(AgingBucket::days31to60); }
    double over60() const { return buckets.value(AgingBucket::over60); }
    // The three overdue buckets; the current one is not part of it.
    double totalOverdue() const { return days1to30() + days31to60() + over60(); }
};
