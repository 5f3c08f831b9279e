#include "shop/sales/receipt_number.h"

#include "ground/failures.h"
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

// Reads the tag from the store, or draws and stores a new one; the caller holds the lock.
QString tagFromStore(QSettings& store)
{
    if (tagInMemory())
        return *tagInMemory();
    QString tag = store.value(kTagKey).toString();
    if (tag.size() != 3) {
        const QString alphabet = QString::fromLatin1(ReceiptNumber::kAlphabet);
        tag.clear();
        for (int i = 0; i < 3; ++i)
            tag += alphabet.at(int(QRandomGenerator::system()->bounded(quint32(alphabet.size()))));
        store.setValue(kTagKey, tag);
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
        if (!m_lock.tryLock(10000))
            throw StateError(QStringLiteral("The receipt counter is locked by another window"));
    }

private:
    QLockFile m_lock;
};

void writeThrough(QSettings& store)
{
    store.sync();
    if (store.status() != QSettings::NoError)
        throw StateError(QStringLiteral("The receipt counter could not be saved"));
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

QString ReceiptNumber::lockPath()
{
    QSettings& store = Preferences::store();
    const QFileInfo file(store.fileName());
    // A store kept in a file locks beside it; a store in the system registry locks in the
    // app's data folder.
    if (file.isAbsolute() && QFileInfo(file.absolutePath()).isDir())
        return file.absoluteFilePath() + QStringLiteral(".receipt.lock");
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    QDir().mkpath(dir);
    return QDir(dir).filePath(QStringLiteral("receipt_counters.lock"));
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
    QSettings& store = Preferences::store();
    store.sync();  // another process may have taken a number since this one last read
    const QString tag = tagFromStore(store);
    const QDate day = saleTime.toLocalTime().date();
    const QString dayKey = QStringLiteral("%1%2%3")
                               .arg(day.year() % 100, 2, 10, QLatin1Char('0'))
                               .arg(day.month(), 2, 10, QLatin1Char('0'))
                               .arg(day.day(), 2, 10, QLatin1Char('0'));
    QMap<QString, qint64> counters = readCounters(store);
    const qint64 counter = counters.value(dayKey, 0) + 1;
    counters.insert(dayKey, counter);
    prune(counters);
    QJsonObject obj;
    for (auto it = counters.cbegin(); it != counters.cend(); ++it)
        obj.insert(it.key(), it.value());
    store.setValue(kCountersKey, QString::fromUtf8(QJsonDocument(obj).toJson(QJsonDocument::Compact)));
    writeThrough(store);
    return QStringLiteral("R") + dayKey + QLatin1Char('-') + tag +
           QStringLiteral("%1").arg(counter, 3, 10, QLatin1Char('0'));
}

QString ReceiptNumber::currentDeviceTag()
{
    if (tagInMemory())
        return *tagInMemory();
    const CounterLock lock;
    QSettings& store = Preferences::store();
    store.sync();
    const QString tag = tagFromStore(store);
    writeThrough(store);
    return tag;
}

QCoro::Task<QString> ReceiptNumber::next(QDateTime saleTime)
{
    co_return takeNext(saleTime);
}

QCoro::Task<QString> ReceiptNumber::deviceTag()
{
    co_return currentDeviceTag();
}
