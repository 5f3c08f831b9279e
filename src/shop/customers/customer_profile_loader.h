#pragma once

#include "ground/row.h"
#include "shop/customers/customer_profile_data.h"

#include <QCoroTask>
#include <QJsonValue>
#include <QString>

// Reads one customer's profile: the customer row, every sale movement (newest first by
// moved_at, then id), every credit entry (newest first by paid_at, then id), every receipt
// (newest first by created_at, then id) and every return of the customer's sales (newest first
// by returned_at, then id), each list read whole, page by page. A failure of any
// read fails the load, so the page keeps what it showed before.
//
// The id the profile was opened with is put through the identifier map first: a customer made
// on this device and sent since is read by the server's id; one still device-made is read from
// the local copy.
class CustomerProfileLoader {
public:
    // The id to read by: the server's id of a device-made one that was sent, else id itself (a
    // whole number as a number).
    static QJsonValue resolvedId(const QJsonValue& id);
    static bool readsLocal(const QJsonValue& resolved);

    // The rows; the customer is none when no row came back (the page keeps its opening row).
    struct Loaded {
        std::optional<Row> customer;
        Rows sales;
        Rows payments;
        Rows receipts;
        Rows returns;
    };
    static QCoro::Task<Loaded> load(QJsonValue id);
};
