#pragma once

#include "ground/row.h"
#include "widgets/date_range_picker_dialog.h"

#include <QCoroTask>
#include <QHash>
#include <QString>

#include <utility>

// What the return page shows of one window of days: its sale lines, its returns, the item rows
// of the returned items and, per sale line, the quantity already returned.
struct ReturnWindow {
    Rows sales;    // newest first
    Rows returns;  // newest first
    QHash<QString, Row> itemsById;
    QHash<QString, double> returnedBySale;
};

// Reads a return window through the query facade (the backend online, the local copy offline).
// Every list is read whole, page by page on an order that ends on the row id, so lines of one
// checkout (which share their time) are neither repeated nor lost at a page edge. Any read that
// fails fails the whole load: a sale must never look returnable again because the returns
// against it could not be read.
class ReturnWindowReader {
public:
    // The window's bounds as UTC ISO-8601 texts: the local midnight that starts the first day,
    // and the one that starts the day after the last (half-open).
    static std::pair<QString, QString> bounds(const DateRange& range);
    static QString saleColumns();
    static QString returnColumns();

    static QCoro::Task<ReturnWindow> read(DateRange range);
    // Item rows by id, read in chunks of at most 200 ids.
    static QCoro::Task<QHash<QString, Row>> readItems(QStringList ids);
};
