#pragma once

#include "ground/row.h"
#include "shop/stock/movement_filter.h"
#include "widgets/date_range_picker_dialog.h"

#include <QCoroTask>
#include <QHash>
#include <QString>

#include <optional>

// Reads the stock movements of a range of days, newest first, in batches of the page size, at
// most kRowCap rows (the newest; truncated says that the cap was reached).
//
// The ledger is live: sales, receipts and late-synced rows with older times land while the
// batches are read. Offsets would then shift and a row would be read twice, so each batch after
// the first continues below the last time read ("moved_at <= last"), skipping the rows of that
// time already read, and an id already read is dropped. The order is moved_at then id, both
// descending.
class MovementHistoryReader {
public:
    static constexpr int kRowCap = 20000;

    struct Result {
        // Each row taken into its entry as it arrives, so a load never holds all of its rows
        // as objects.
        QVector<MovementEntry> entries;
        bool truncated = false;
    };

    // The select list: the movement's columns and its item.
    static QString columns();
    // The [start, end) window of a range of calendar days as UTC ISO-8601 texts with
    // milliseconds and "Z": local midnight of the first day, local midnight after the last day.
    static std::optional<std::pair<QString, QString>> windowOf(const std::optional<DateRange>& range);

    static QCoro::Task<Result> read(std::optional<DateRange> range, int cap = kRowCap);
    // The quantity returned per sale movement id, over the returns recorded from the range's
    // first day on (a return follows its sale, so every return of the range's sales is there).
    static QCoro::Task<QHash<QString, double>> returnedBySale(std::optional<DateRange> range);
};
