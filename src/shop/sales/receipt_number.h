#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QMap>
#include <QSettings>
#include <QString>

// Receipt numbers made on the device, also without a network: "R" + yyMMdd of the sale's local
// date + "-" + the device's three-character tag + the day's counter padded to three digits
// (R260314-7KQ004). The counters (a JSON object of day key to last counter, at most 400 days)
// belong to the device and live in a file of their own beside the preferences; the device tag
// lives in the preferences. Counters an earlier version kept in the preferences (receipt_counters
// and the older receipt_counter_date / receipt_counter pair) are still read, never written: no
// day goes below them. Nor does a day go below the highest number that the device's own
// receipts of that day carry (its tag), in the local copy and in the sale writes still queued,
// or below the device's second record of the numbers it issued, kept in the local database where
// a sign-out and a change of shop do not empty it: a counters' file lost or put back from an
// older copy hands out no number twice, also while the copy is not yet loaded again. A day whose
// counter has reached kMaxCounter is refused with words that name the counters' file and say
// what to do.
//
// Counters are whole numbers from 1 to kMaxCounter. A counters' file that exists but cannot be
// read (not JSON, another shape, a counter out of range) is never taken for no counters: it is
// kept aside under a name of its own, and the number is refused with a message that names both
// files; the next number goes on from the floor above.
//
// Taking a number reads, raises and writes the counter under a lock file beside the
// preferences: the counters are read from their file inside the lock, never from memory, and
// the file is replaced as a whole before the number is answered, so two windows or processes of
// the app never hand out the same number. A failed write keeps nothing: the next number tries
// afresh. A full disk is told as such (DiskFull).
class ReceiptNumber {
public:
    static constexpr int kMaxDays = 400;
    // The highest counter a day may reach; a stored counter outside 1..kMaxCounter is refused.
    static constexpr qint64 kMaxCounter = 999999;
    static constexpr const char* kAlphabet = "23467ACDEFGHJKMNPQRTUVWXYZ";

    static QCoro::Task<QString> next(QDateTime saleTime);
    static QCoro::Task<QString> deviceTag();

    // The same, synchronously (the asynchronous forms only wrap these).
    static QString takeNext(const QDateTime& saleTime);
    static QString currentDeviceTag();

    // The counters an earlier version kept in the preferences: receipt_counters merged with the
    // older receipt_counter_date / receipt_counter pair (the larger counter of that day wins).
    static QMap<QString, qint64> readCounters(QSettings& store);
    // Keeps the kMaxDays newest day keys.
    static void prune(QMap<QString, qint64>& counters);

    // The lock file guarding the counters of this preferences store, and the counters' file.
    static QString lockPath();
    static QString countersPath();
    // Forgets the tag kept in memory (a test swapping preferences stores).
    static void resetForTest();
};
