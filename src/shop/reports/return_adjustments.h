#pragma once

#include <QList>
#include <QPair>
#include <QString>

// What the returns of a window take back: the refunds (off revenue) and the profit given back
// (off profit). The zero value stands for a window without returns.
struct ReturnAdjustments {
    double revenue = 0.0;
    double profit = 0.0;

    static ReturnAdjustments zero() { return {}; }
    bool operator==(const ReturnAdjustments&) const = default;
};

// Return adjustments per sale day and item, keyed "yyyy-MM-dd|<item id>" (the local calendar
// day of the returned sale), in the order each key was first met.
using ItemAdjustments = QList<QPair<QString, ReturnAdjustments>>;
