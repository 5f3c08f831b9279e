#pragma once

#include <QCoroTask>
#include <QDateTime>

#include <optional>

// How often a backup is due and when the last one was made.
class BackupReminderService {
public:
    static QCoro::Task<int> frequencyDays();
    static QCoro::Task<> setFrequencyDays(int days);
    static QCoro::Task<std::optional<QDateTime>> lastBackupAt();
    // Called after every successful local or cloud backup.
    static QCoro::Task<> recordBackupNow();
};
