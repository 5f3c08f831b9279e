#pragma once

#include "l10n/tx.h"
#include "widgets/pushed_page_frame.h"

#include <QCoroTask>
#include <QDateTime>

#include <optional>

class BackupTile;
class QFrame;
class QLabel;

// The backup hub behind "Backup Data": the backup reminder when one is due, and the way to the
// local and the cloud backup pages. The reminder is read again whenever one of them closes.
class BackupDataPage : public PushedPageFrame {
    Q_OBJECT
public:
    explicit BackupDataPage(QWidget* parent = nullptr);

    // The reminder's text, or none when no reminder is due: never for a frequency below 1; a
    // first backup is asked for when none was made; otherwise after frequency whole days.
    static std::optional<Tx> reminderText(const std::optional<QDateTime>& lastBackup, int frequencyDays,
                                          const QDateTime& now);

    QCoro::Task<> _loadReminderStatus();
    QCoro::Task<> openLocal();
    QCoro::Task<> openCloud();

    bool isLoading() const { return m_loading; }
    QFrame* reminderBanner() const { return m_banner; }
    QLabel* reminderLabel() const { return m_bannerText; }
    BackupTile* localTile() const { return m_local; }
    BackupTile* cloudTile() const { return m_cloud; }

signals:
    void reminderLoaded();

private:
    void retranslate();
    void showReminder();

    bool m_loading = true;
    std::optional<QDateTime> m_lastBackup;
    int m_frequency = 7;
    QFrame* m_banner;
    QLabel* m_bannerIcon;
    QLabel* m_bannerText;
    BackupTile* m_local;
    BackupTile* m_cloud;
};
