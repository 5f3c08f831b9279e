#pragma once

#include "data/offline_writes.h"
#include "data/write_result.h"
#include "shop/sales/cart_snapshot.h"

#include <QCoroTask>
#include <QDateTime>

// A sale from the moment the cashier checks it out until its write is settled. It takes its
// operation id and receipt number once (CartSnapshot::Sending), and the cart and the stored draft
// carry them from then on: a sale whose answer never came (the app closed or was killed, or the
// write was told as possibly saved) is sent again only under them, and the server, which runs an
// operation once and answers a repeat as it answered the first, records it once.
class SaleSending {
public:
    // A new operation and the next receipt number of createdAt (local time).
    static QCoro::Task<CartSnapshot::Sending> begin(QDateTime createdAt);

    // Sends the sale (priced and built) under sending's operation, number and time. A sale sent
    // before (again) whose write this device already holds is not sent a second time: it is
    // answered as queued when its write waits in the outbox, else as sent. Otherwise it goes
    // through OfflineWrites::checkout, and its failures reach the caller.
    static QCoro::Task<WriteResult> send(OfflineWrites::CheckoutInput sale, CartSnapshot::Sending sending, bool again);

    // A digest of what the sale sends (lines, customer, payment, totals, number and time): the
    // same sale, sent again, has the same digest.
    static QString digestOf(const OfflineWrites::CheckoutInput& sale);
};
