#pragma once

#include "ground/row.h"
#include "support/stand_in_session.h"

#include <QJsonArray>
#include <QString>

// The album's shop: the stand-in backend in this process, seeded with the demo shop, its admin
// signed in, and a morning's business recorded through the app's own writes so that the books are
// not empty: two cash sales and a credit sale to a customer, the customer's payment, a return of
// part of the credit sale, a purchase on credit from a supplier and an expense. Every time the
// business is stamped with is a fixed time of today, so that two albums of one day show the same.
class AlbumShop {
public:
    AlbumShop() = default;

    // Starts the stand-in, seeds it, opens the local store in dataDir and records the business.
    // Throws what the first failing step threw.
    void open(const QString& dataDir);

    // The customer of the credit sale and the supplier of the credit purchase, as the backend
    // holds them now.
    Row customer();
    Row supplier();

private:
    void recordBusiness();
    void spreadSaleLines(const QJsonArray& items);
    void fixClockTimes(qint64 sinceMicros);
    Row rowNamed(const QString& table, const QString& name);

    StandInSession m_standIn;
    QString m_shopId;
};
