#pragma once

#include <QDateTime>
#include <QJsonValue>
#include <QList>
#include <QString>

#include "l10n/tx.h"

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
    // In words a person reads: reason and direction codes as words, the stand-in's "Return of
    // <id>" note without the id, a credit entry's kind in its label rather than as a code.
    std::optional<Tx> detail;
    bool reversed = false;
    bool debtAdded = false;  // a credit entry of kind "ADD": debt added, not a payment

    // Where the entry stands in the feed: the row's time to the microsecond (QDateTime keeps
    // milliseconds only; 0 when it does not read) and its id as the table holds it.
    qint64 timeMicros = 0;
    QJsonValue id;
};

// One page of the feed: at most 30 entries, newest first, and whether older ones may exist.
struct StaffActivityResult {
    QList<StaffActivityEntry> entries;
    bool hasMore = false;
};
