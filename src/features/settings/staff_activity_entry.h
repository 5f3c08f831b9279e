#pragma once

#include <QDateTime>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

// The kinds of record in a member's activity, in the order their tables are read and merged.
enum class StaffActivityKind { sale, stockMovement, saleReturn, customerCreditPayment, supplierCreditPayment, expense };

// One record of a member's activity feed.
struct StaffActivityEntry {
    QString key;  // "<table>:<id>"
    StaffActivityKind kind = StaffActivityKind::sale;
    QDateTime time;  // local; the start of the epoch when the row's time does not read
    std::optional<QString> title;
    double amount = 0;
    std::optional<QString> detail;
    bool reversed = false;

    // Where the entry stands in the feed: the row's time to the microsecond (QDateTime keeps
    // milliseconds only; 0 when it does not read) and its id as the table holds it.
    qint64 timeMicros = 0;
    QJsonValue id;

    bool operator==(const StaffActivityEntry&) const = default;
};

// One page of the feed: at most 30 entries, newest first, and whether older ones may exist.
struct StaffActivityResult {
    QList<StaffActivityEntry> entries;
    bool hasMore = false;
};
