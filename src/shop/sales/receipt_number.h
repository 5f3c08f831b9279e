#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QMap>
#include <QSettings>
#include <QString>

// Receipt numbers made on the device, also without a network: "R" + yyMMdd of the sale's local
// date + "-" + the device's three-character tag + the day's counter padded to three digits
// (R260314-7KQ004). The counters live in the preferences (receipt_counters, a JSON object of
// day key to last counter, at most 400 days) and belong to the device.
//
// Taking a number reads, raises and writes the counter under a lock file beside the
// preferences, re-reading the store from disk inside the lock and writing it back to disk
// before the number is answered, so two windows or processes of the app never hand out the
// same number.
class ReceiptNumber {
public:
    static constexpr int kMaxDays = 400;
    static constexpr const char* kAlphabet = "23467ACDEFGHJKMNPQRTUVWXYZ";

    static QCoro::Task<QString> next(QDateTime saleTime);
    static QCoro::Task<QString> deviceTag();

    // The same, synchronously (the asynchronous forms only wrap these).
    static QString takeNext(const QDateTime& saleTime);
    static QString currentDeviceTag();

    // receipt_counters merged with the older receipt_counter_date / receipt_counter pair (the
    // larger counter of that day wins); the older keys are never written.
    static QMap<QString, qint64> readCounters(QSettings& store);
    // Keeps the kMaxDays newest day keys.
    static void prune(QMap<QString, qint64>& counters);

    // The lock file guarding the counters of this preferences store.
    static QString lockPath();
    // Forgets the tag kept in memory (a test swapping preferences stores).
    static void resetForTest();
};
