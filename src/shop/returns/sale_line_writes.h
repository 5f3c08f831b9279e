#pragma once

#include <QCoroTask>
#include <QJsonValue>
#include <QString>

// The writes on one sold line that go straight to the server and never through the outbox: a
// return (process_return_v1) and a reversal (reverse_movement_v1). A call that may have reached
// the server but whose answer never came may have been recorded there all the same: it fails with
// UnsettledWrite, in the words of FailureWords::unsettledWrite, and its line is held until what
// the server holds for it has been read (readBack), so that the cashier never returns or reverses
// it a second time on a list that does not show the first.
//
// Process-wide, on the UI event loop: a held line stays held when its page closes and opens again.
class SaleLineWrites {
public:
    // What the server holds for one sold line.
    struct OnServer {
        bool found = false;        // the server has the line
        bool reversed = false;     // its is_reversed
        double returnedQty = 0;    // the quantity of its returns
    };

    // process_return_v1 of the sale line saleId.
    static QCoro::Task<> processReturn(QString saleId, double qty, double refund, QString note);
    // reverse_movement_v1 of the movement (its id as the list read it).
    static QCoro::Task<> reverse(QJsonValue movementId);

    // Whether an earlier write on the line ended without its answer, and the server's side of it
    // has not been read since.
    static bool isHeld(const QString& movementId);
    // Reads the line and its returns from the server, never from the local copy; the line is held
    // no longer. A failed read keeps it held and fails.
    static QCoro::Task<OnServer> readBack(QString movementId);
};
