#pragma once

#include "ground/row.h"

#include <QDateTime>
#include <QString>

// Reports computed from the local mirror when the backend's views cannot be read.
class LocalViews {
public:
    struct SalesReportArgs {
        QDateTime from;        // first calendar day, included
        QDateTime to;          // last calendar day, included
        QString category;      // empty: every category
        QString subCategory;   // empty: every sub-category
    };

    // One row per Myanmar-time day (UTC+06:30) and item with the sold qty, the revenue and the
    // profit (absent when an item of the row has no purchase price), ordered by day.
    static Rows salesReport(const SalesReportArgs& args);
};
