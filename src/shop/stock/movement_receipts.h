#pragma once

#include "ground/row.h"

#include <QCoroTask>
#include <QHash>
#include <QString>

// The receipt a return took its pieces from. A return's stock row carries "Return of <sale
// movement id>" (then " · " and the member's note); the id means nothing to a person, while the
// receipt number is what the shop's papers carry. A receipt and the sale lines of its checkout
// are written at the same moment, which is how a sale line finds its receipt.
class MovementReceipts {
public:
    MovementReceipts() = delete;

    // The sale movement id of a return's note; empty when the note is no return's.
    static QString saleIdOfReturn(const QString& note);
    // A return's note as a person reads it: "Return of receipt R-0012", or "Return" when the
    // receipt is not known, followed by " · " and the member's note when there is one. Any
    // other note stands as it is.
    static QString noteText(const QString& note, const QHash<QString, QString>& receiptBySale);
    // Sale movement id to receipt number for the returns among the rows, read through the
    // query facade. A sale whose receipt is not found is left out; a failed read gives what
    // was found before it.
    static QCoro::Task<QHash<QString, QString>> read(Rows rows);
};
