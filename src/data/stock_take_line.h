#pragma once

#include <QJsonObject>
#include <QString>

// One counted item of a stock take: the item, its quantity before the count and the count.
struct StockTakeLine {
    QString itemId;
    double systemQty = 0;
    double countedQty = 0;

    // {"item_id", "counted_qty", "system_qty"}: what the backend receives in "p_lines". The
    // quantity the device showed travels with the count; the backend keeps it beside its own.
    QJsonObject toPayload() const;
    // counted minus system, not rounded.
    double diff() const { return countedQty - systemQty; }
};
