#include "shop/sales/receipt_number.h"

#include "data/failure_words.h"
#include "ground/failures.h"
#include "platform/atomic_file.h"
#include "platform/preferences.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <optional>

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

// The counters as the file holds them now, never from a copy kept in memory: another process
// of the app may have taken a number a moment ago.
QMap<QString, qint64> countersOnDisk()
{
    QMap<QString, qint64> counters;
    const std::optional<QByteArray> content = AtomicFile::read(ReceiptNumber::countersPath());
    if (!content)
        return counters;
    const QJsonDocument doc = QJsonDocument::fromJson(*content);
    const QJsonObject obj = doc.object();
    for (auto it = obj.begin(); it != obj.end(); ++it) {
        const QJsonValue v = it.value();
        if (v.isDouble() && v.toDouble() == double(qint64(v.toDouble())))
            counters.insert(it.key(), qint64(v.toDouble()));
    }
    return counters;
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

bool isWholeNumber(const QVariant& v, qint64* out)
{
    bool ok = false;
    if (v.typeId() == QMetaType::QString) {
        const qint64 n = v.toString().trimmed().toLongLong(&ok);
        if (ok)
            *out = n;
        return ok;
    }
    const double d = v.toDouble(&ok);
    if (!ok || d != double(qint64(d)))
        return false;
    *out = qint64(d);
    return true;
}

}  // namespace

// A store kept in a file keeps the counters and their lock beside it; a store in the system
// registry keeps them in the app's data folder.
static QString besidePreferences(const QString& suffix, const QString& name)
{
    const QFileInfo file(Preferences::store().fileName());
    if (file.isAbsolute() && QFileInfo(file.absolutePath()).isDir())
        return file.absoluteFilePath() + suffix;
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    QDir().mkpath(dir);
    return QDir(dir).filePath(name);
}

QString ReceiptNumber::lockPath()
{
    return besidePreferences(QStringLiteral(".receipt.lock"), QStringLiteral("receipt_counters.lock"));
}

QString ReceiptNumber::countersPath()
{
    return besidePreferences(QStringLiteral(".receipt-counters.json"), QStringLiteral("receipt_counters.json"));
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
                const QJsonValue v = it.value();
                if (v.isDouble() && v.toDouble() == double(qint64(v.toDouble())))
                    counters.insert(it.key(), qint64(v.toDouble()));
            }
        }
    }
    const QVariant oldDate = store.value(kOldDateKey);
    const QVariant oldCounter = store.value(kOldCounterKey);
    qint64 old = 0;
    if (oldDate.isValid() && oldCounter.isValid() && isWholeNumber(oldCounter, &old)) {
        const QString day = oldDate.toString();
        counters.insert(day, std::max(counters.value(day, 0), old));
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
    QMap<QString, qint64> counters = countersOnDisk();
    // The counters an earlier version kept in the preferences, which no longer change: a day
    // never goes below them, so no number of the device repeats after an update.
    const QMap<QString, qint64> earlier = readCounters(Preferences::store());
    for (auto it = earlier.cbegin(); it != earlier.cend(); ++it)
        counters.insert(it.key(), std::max(counters.value(it.key(), 0), it.value()));
    const qint64 counter = counters.value(dayKey, 0) + 1;
    counters.insert(dayKey, counter);
    prune(counters);
    writeCounters(counters);
    return QStringLiteral("R") + dayKey + QLatin1Char('-') + tag +
           QStringLiteral("%1").arg(counter, 3, 10, QLatin1Char('0'));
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
