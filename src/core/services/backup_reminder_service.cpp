/*
 * Keeps the backup reminder interval and the time of the last backup in the device preferences.
 * The methods are coroutines but await nothing, so the store is read and written on the calling
 * thread.
 */
#include "core/services/backup_reminder_service.h"

#include "platform/preferences.h"

namespace {
const QString kFrequencyKey = QStringLiteral("backup_reminder_frequency_days");
const QString kLastKey = QStringLiteral("backup_last_at");
constexpr int kDefaultDays = 7;
}  // namespace

QCoro::Task<int> BackupReminderService::frequencyDays()
{
    bool ok = false;
    const int days = Preferences::store().value(kFrequencyKey).toInt(&ok);
    // An absent or non-numeric value gives 7 days; a stored 0 or negative number is returned as it
    // is.
    co_return ok ? days : kDefaultDays;
}

QCoro::Task<> BackupReminderService::setFrequencyDays(int days)
{
    Preferences::store().setValue(kFrequencyKey, days);
    Preferences::store().sync();
    co_return;
}

QCoro::Task<std::optional<QDateTime>> BackupReminderService::lastBackupAt()
{
    const QString text = Preferences::store().value(kLastKey).toString();
    // Local time, ISO-8601 without a zone.
    const QDateTime at = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (text.isEmpty() || !at.isValid())
        co_return std::nullopt;
    co_return at;
}

QCoro::Task<> BackupReminderService::recordBackupNow()
{
    // The text must stay readable by lastBackupAt: no zone, so it is taken as local time, with
    // milliseconds.
    Preferences::store().setValue(kLastKey, QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")));
    Preferences::store().sync();
    co_return;
}
