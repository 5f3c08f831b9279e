#include "shop/sales/receipt_number.h"

#include "data/failure_words.h"
#include "data/local_db.h"
#include "ground/failure_hook.h"
#include "ground/failures.h"
#include "l10n/tx.h"
#include "platform/atomic_file.h"
#include "platform/preferences.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QRandomGenerator>

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

namespace {

const QString kTagKey = QStringLiteral("receipt_device_tag");
const QString kCountersKey = QStringLiteral("receipt_counters");
const QString kOldDateKey = QStringLiteral("receipt_counter_date");
const QString kOldCounterKey = QStringLiteral("receipt_counter");

std::optional<QString>& tagInMemory()
{
    static std::optional<QString> tag;
    return tag;
}

// A full disk, in the words every screen uses for it.
[[noreturn]] void throwDiskFull()
{
    throw DiskFull(FailureWords::diskFull().en);
}

[[noreturn]] void throwNotSaved()
{
    throw StateError(QStringLiteral("The receipt counter could not be saved"));
}

// Reads the tag from the preferences, or draws and stores a new one; the caller holds the lock.
QString tagFromStore()
{
    if (tagInMemory())
        return *tagInMemory();
    Preferences::store().sync();  // another process may have stored the tag meanwhile
    QString tag = Preferences::store().value(kTagKey).toString();
    if (tag.size() != 3) {
        const QString alphabet = QString::fromLatin1(ReceiptNumber::kAlphabet);
        tag.clear();
        for (int i = 0; i < 3; ++i)
            tag += alphabet.at(int(QRandomGenerator::system()->bounded(quint32(alphabet.size()))));
        Preferences::store().setValue(kTagKey, tag);
        if (!Preferences::save()) {
            if (AtomicFile::diskIsFull(Preferences::store().fileName()))
                throwDiskFull();
            throwNotSaved();
        }
    }
    tagInMemory() = tag;
    return tag;
}

// Holds the counters' lock for one read-modify-write.
class CounterLock {
public:
    CounterLock() : m_lock(ReceiptNumber::lockPath())
    {
        m_lock.setStaleLockTime(30000);
        if (m_lock.tryLock(10000))
            return;
        // Only a lock held by another window waits; any other failure is the lock file that
        // could not be made, most often for want of space.
        if (m_lock.error() == QLockFile::LockFailedError)
            throw StateError(QStringLiteral("The receipt counter is locked by another window"));
        if (AtomicFile::diskIsFull(ReceiptNumber::lockPath()))
            throwDiskFull();
        throwNotSaved();
    }

private:
    QLockFile m_lock;
};

// A counter as the counters are kept: a whole number from 1 to kMaxCounter, read as such from
// the JSON text (a number too large for a 64-bit integer is not whole here).
std::optional<qint64> counterOf(const QJsonValue& v)
{
    if (!v.isDouble())
        return std::nullopt;
    const qint64 n = v.toInteger(0);
    if (n < 1 || n > ReceiptNumber::kMaxCounter)
        return std::nullopt;
    return n;
}

bool isDayKey(const QString& key)
{
    return key.size() == 6 && std::all_of(key.cbegin(), key.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// The counters' file as this class writes it: an object from day keys to counters. Anything
// else (not JSON, another shape, a counter out of range) is a damaged file: nothing.
std::optional<QMap<QString, qint64>> parseCounters(const QByteArray& content)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(content, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    QMap<QString, qint64> counters;
    const QJsonObject obj = doc.object();
    for (auto it = obj.begin(); it != obj.end(); ++it) {
        const std::optional<qint64> counter = counterOf(it.value());
        if (!counter || !isDayKey(it.key()))
            return std::nullopt;
        counters.insert(it.key(), *counter);
    }
    return counters;
}

// A counters' file that cannot be read is never taken for no counters, nor written over: it is
// renamed beside itself, where it can still be looked at, and the number is refused with a
// message that names both. The next number finds no file and goes on from the floor.
[[noreturn]] void keepAside(const QString& path)
{
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString aside = path + QStringLiteral(".damaged-") + stamp;
    for (int i = 2; QFileInfo::exists(aside) || QFileInfo(aside).isSymLink(); ++i)
        aside = path + QStringLiteral(".damaged-") + stamp + QLatin1Char('-') + QString::number(i);
    const QString shown = QDir::toNativeSeparators(path);
    if (!QFile::rename(path, aside))
        throw StateError(Tx{"The receipt counters file %1 cannot be read, and it could not be moved aside. Move it out "
                            "of its folder, then try again.",
                            "ပြေစာနံပါတ် မှတ်တမ်းဖိုင် %1 ကို ဖတ်၍ မရသလို သီးခြားရွှေ့ထား၍လည်း မရပါ။ ထိုဖိုင်ကို ၎င်း၏ "
                            "folder မှ ရွှေ့ပြီးမှ ထပ်မံကြိုးစားပါ။"}
                             .arg(shown)
                             .text());
    throw StateError(Tx{"The receipt counters file %1 could not be read. It was kept aside as %2, and receipt numbers "
                        "now go on after this device's own receipts: try again.",
                        "ပြေစာနံပါတ် မှတ်တမ်းဖိုင် %1 ကို ဖတ်၍ မရပါ။ ၎င်းကို %2 အဖြစ် သီးခြားသိမ်းထားပြီး "
                        "ပြေစာနံပါတ်များကို ဤစက်၏ ပြေစာများနောက်မှ ဆက်ပေးပါမည်- ထပ်မံကြိုးစားပါ။"}
                         .arg(shown, QDir::toNativeSeparators(aside))
                         .text());
}

// The counters as the file holds them now, never from a copy kept in memory: another process
// of the app may have taken a number a moment ago. No file: none. A file that cannot be read is
// kept aside and the number refused.
QMap<QString, qint64> countersOnDisk()
{
    const QString path = ReceiptNumber::countersPath();
    const QFileInfo file(path);
    if (!file.exists() && !file.isSymLink())
        return {};
    if (const std::optional<QByteArray> content = AtomicFile::read(path)) {
        if (std::optional<QMap<QString, qint64>> counters = parseCounters(*content))
            return *counters;
    }
    keepAside(path);
}

// The device's second record of the numbers it issued, in the local database beside the copy:
// the highest counter of each day's prefix ("R", the day key, "-" and the tag). A sign-out or a
// change of shop empties the copy, not this. An entry that cannot be read counts as none.
QMap<QString, qint64> issuedRecord(LocalDb& local)
{
    QMap<QString, qint64> record;
    const std::optional<QString> text = local.getMeta(LocalDb::kIssuedReceiptsKey);
    if (!text)
        return record;
    const QJsonObject obj = QJsonDocument::fromJson(text->toUtf8()).object();
    for (auto it = obj.begin(); it != obj.end(); ++it) {
        if (const std::optional<qint64> counter = counterOf(it.value()))
            record.insert(it.key(), *counter);
    }
    return record;
}

// Adds a number handed out to the record, which keeps the kMaxDays newest days. A record that
// cannot be written is reported: the counters' file holds the number all the same.
void recordIssued(const QString& prefix, qint64 counter)
{
    try {
        LocalDb& local = LocalDb::instance();
        QMap<QString, qint64> record = issuedRecord(local);
        record.insert(prefix, std::max(record.value(prefix, 0), counter));
        QStringList byDay = record.keys();
        std::sort(byDay.begin(), byDay.end(), [](const QString& a, const QString& b) {
            return std::pair(a.mid(1, 6), a) < std::pair(b.mid(1, 6), b);
        });
        for (qsizetype i = 0; i + ReceiptNumber::kMaxDays < byDay.size(); ++i)
            record.remove(byDay.at(i));
        QJsonObject obj;
        for (auto it = record.cbegin(); it != record.cend(); ++it)
            obj.insert(it.key(), it.value());
        local.setMeta(LocalDb::kIssuedReceiptsKey, QString::fromUtf8(QJsonDocument(obj).toJson(QJsonDocument::Compact)));
    } catch (...) {
        FailureHook::reportOrLog(QStringLiteral("receiptNumber.record"), std::current_exception());
    }
}

// The highest counter of the day (prefix: "R", the day key, "-" and the tag) that this device
// is known to have issued besides its counters' file: its own receipts in the local copy and in
// the sale writes still in the outbox, and its record of the numbers it issued; 0 when none. A
// local database that cannot be read is reported and gives none: the file still counts.
qint64 issuedOnDevice(const QString& prefix)
{
    qint64 highest = 0;
    try {
        LocalDb& local = LocalDb::instance();
        for (const QString& number : local.receiptNumbersStartingWith(prefix)) {
            bool ok = false;
            const qint64 counter = QStringView(number).mid(prefix.size()).toLongLong(&ok);
            if (ok && counter <= ReceiptNumber::kMaxCounter)
                highest = std::max(highest, counter);
        }
        highest = std::max(highest, issuedRecord(local).value(prefix, 0));
    } catch (...) {
        FailureHook::reportOrLog(QStringLiteral("receiptNumber.issued"), std::current_exception());
    }
    return highest;
}

// A day whose counter stands at kMaxCounter: the file that says so, and what to do.
StateError counterAtItsEnd(bool inTheFile)
{
    const QString shown = QDir::toNativeSeparators(ReceiptNumber::countersPath());
    const QString highest = QString::number(ReceiptNumber::kMaxCounter);
    if (inTheFile)
        return StateError(Tx{"The receipt counters file %1 says this device has already handed out receipt number %2 "
                             "for that day, the highest it can make. If it has not, the file is wrong: move it out of "
                             "its folder and try again. Receipt numbers then go on after this device's own receipts.",
                             "ပြေစာနံပါတ် မှတ်တမ်းဖိုင် %1 အရ ဤစက်သည် ထိုနေ့အတွက် ပေးနိုင်သော အမြင့်ဆုံး "
                             "ပြေစာနံပါတ် %2 ကို ထုတ်ပေးပြီး ဖြစ်သည်။ ထိုသို့ မထုတ်ပေးရသေးပါက ဖိုင် မှားနေပါသည်- "
                             "ထိုဖိုင်ကို ၎င်း၏ folder မှ ရွှေ့ပြီး ထပ်မံကြိုးစားပါ။ ထို့နောက် ပြေစာနံပါတ်များကို "
                             "ဤစက်၏ ပြေစာများနောက်မှ ဆက်ပေးပါမည်။"}
                              .arg(shown, highest)
                              .text());
    return StateError(Tx{"This device's own receipts of that day have reached receipt number %2, the highest it can "
                         "make (its counters file is %1). Record further sales of that day on another device.",
                         "ဤစက်၏ ထိုနေ့ ပြေစာများသည် ပေးနိုင်သော အမြင့်ဆုံး ပြေစာနံပါတ် %2 သို့ ရောက်ပြီး ဖြစ်သည် "
                         "(မှတ်တမ်းဖိုင်- %1)။ ထိုနေ့၏ နောက်ထပ် အရောင်းများကို အခြားစက်တစ်လုံးတွင် မှတ်ပါ။"}
                          .arg(shown, highest)
                          .text());
}

void writeCounters(const QMap<QString, qint64>& counters)
{
    QJsonObject obj;
    for (auto it = counters.cbegin(); it != counters.cend(); ++it)
        obj.insert(it.key(), it.value());
    switch (AtomicFile::write(ReceiptNumber::countersPath(), QJsonDocument(obj).toJson(QJsonDocument::Compact))) {
    case AtomicFile::Written::Ok:
        return;
    case AtomicFile::Written::DiskFull:
        throwDiskFull();
    case AtomicFile::Written::Failed:
        throwNotSaved();
    }
}

// An older counter kept in the preferences, read as a whole number in the counters' range.
std::optional<qint64> olderCounterOf(const QVariant& v)
{
    bool ok = false;
    qint64 n = 0;
    if (v.typeId() == QMetaType::QString) {
        n = v.toString().trimmed().toLongLong(&ok);
    } else if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float) {
        const double d = v.toDouble(&ok);
        ok = ok && d >= 1 && d <= double(ReceiptNumber::kMaxCounter) && d == std::floor(d);
        n = qint64(d);
    } else {
        n = v.toLongLong(&ok);
    }
    if (!ok || n < 1 || n > ReceiptNumber::kMaxCounter)
        return std::nullopt;
    return n;
}

}  // namespace

QString ReceiptNumber::lockPath()
{
    return Preferences::besideStore(QStringLiteral(".receipt.lock"), QStringLiteral("receipt_counters.lock"));
}

QString ReceiptNumber::countersPath()
{
    return Preferences::besideStore(QStringLiteral(".receipt-counters.json"), QStringLiteral("receipt_counters.json"));
}

void ReceiptNumber::resetForTest()
{
    tagInMemory().reset();
}

QMap<QString, qint64> ReceiptNumber::readCounters(QSettings& store)
{
    QMap<QString, qint64> counters;
    const QVariant stored = store.value(kCountersKey);
    if (stored.typeId() == QMetaType::QString) {
        const QJsonDocument doc = QJsonDocument::fromJson(stored.toString().toUtf8());
        if (doc.isObject()) {
            const QJsonObject obj = doc.object();
            for (auto it = obj.begin(); it != obj.end(); ++it) {
                if (const std::optional<qint64> counter = counterOf(it.value()))
                    counters.insert(it.key(), *counter);
            }
        }
    }
    const QVariant oldDate = store.value(kOldDateKey);
    const QVariant oldCounter = store.value(kOldCounterKey);
    if (oldDate.isValid() && oldCounter.isValid()) {
        if (const std::optional<qint64> old = olderCounterOf(oldCounter)) {
            const QString day = oldDate.toString();
            counters.insert(day, std::max(counters.value(day, 0), *old));
        }
    }
    return counters;
}

void ReceiptNumber::prune(QMap<QString, qint64>& counters)
{
    // QMap keeps its keys in ascending text order, which for yyMMdd is date order.
    while (counters.size() > kMaxDays)
        counters.erase(counters.begin());
}

QString ReceiptNumber::takeNext(const QDateTime& saleTime)
{
    const CounterLock lock;
    const QString tag = tagFromStore();
    const QDate day = saleTime.toLocalTime().date();
    const QString dayKey = QStringLiteral("%1%2%3")
                               .arg(day.year() % 100, 2, 10, QLatin1Char('0'))
                               .arg(day.month(), 2, 10, QLatin1Char('0'))
                               .arg(day.day(), 2, 10, QLatin1Char('0'));
    const QString prefix = QStringLiteral("R") + dayKey + QLatin1Char('-') + tag;
    QMap<QString, qint64> counters = countersOnDisk();
    // The counters an earlier version kept in the preferences, which no longer change: a day
    // never goes below them, so no number of the device repeats after an update.
    const QMap<QString, qint64> earlier = readCounters(Preferences::store());
    for (auto it = earlier.cbegin(); it != earlier.cend(); ++it)
        counters.insert(it.key(), std::max(counters.value(it.key(), 0), it.value()));
    // Nor below the numbers the device is known to have issued that day (its own receipts, its
    // record of the numbers it issued): a file lost, or put back from an older copy, does not
    // hand them out again, also after a sign-out emptied the local copy.
    const qint64 inFile = counters.value(dayKey, 0);
    const qint64 last = std::max(inFile, issuedOnDevice(prefix));
    if (last >= kMaxCounter)
        throw counterAtItsEnd(inFile >= kMaxCounter);
    const qint64 counter = last + 1;
    counters.insert(dayKey, counter);
    prune(counters);
    writeCounters(counters);
    recordIssued(prefix, counter);
    return prefix + QStringLiteral("%1").arg(counter, 3, 10, QLatin1Char('0'));
}

QString ReceiptNumber::currentDeviceTag()
{
    if (tagInMemory())
        return *tagInMemory();
    const CounterLock lock;
    return tagFromStore();
}

QCoro::Task<QString> ReceiptNumber::next(QDateTime saleTime)
{
    co_return takeNext(saleTime);
}

QCoro::Task<QString> ReceiptNumber::deviceTag()
{
    co_return currentDeviceTag();
}
