#pragma once

#include "ground/row.h"

#include <QCoroTask>
#include <QHash>
#include <QString>

// The receipt a return took its pieces from, or a reversal took back. A return's stock row carries
// "Return of <sale movement id>", a reversal's "Reverse of <movement id>" (then " · " and the
// note); the id means nothing to a person, while the receipt number is what the shop's papers
// carry. A receipt and the sale lines of its checkout are written at the same moment, which is
// how a sale line finds its receipt.
class MovementReceipts {
public:
    MovementReceipts() = delete;

    // The movement id a return's or a reversal's note names; empty for any other note.
    static QString saleIdOfNote(const QString& note);
    // A return's or reversal's note as a person reads it: "Return of receipt R-0012" or
    // "Reverse of receipt R-0012", or "Return" / "Reverse" when no receipt is known (a reversed
    // purchase has none), followed by " · " and the rest of the note when there is one. Any
    // other note stands as it is.
    static QString noteText(const QString& note, const QHash<QString, QString>& receiptBySale);
    // Movement id to receipt number for the returns and reversals among the rows, read through
    // the query facade. A movement whose receipt is not found is left out; a failed read gives
    // what was found before it.
    static QCoro::Task<QHash<QString, QString>> read(Rows rows);
};
