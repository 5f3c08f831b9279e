#pragma once

#include "shop/backup/cloud_backup_info.h"
#include "widgets/confirm_dialog.h"
#include "widgets/pushed_page_frame.h"

#include <QCoroTask>
#include <QJsonValue>
#include <QList>

#include <optional>

class BackupTile;
class BarcodesGivenUpNote;
class EmptyState;
class ProgressCircle;
class QLabel;
class QToolButton;
class QVBoxLayout;
class RestoreCutOffNote;
class SkeletonListPage;

// The cloud backup page: create a snapshot of the shop's data in the backend, restore the latest
// one, and list the snapshots with "Restore" and "Delete" on each. Restores and deletes ask
// first; one operation runs at a time.
class CloudBackupPage : public PushedPageFrame {
    Q_OBJECT
public:
    explicit CloudBackupPage(QWidget* parent = nullptr);

    QCoro::Task<> load();
    QCoro::Task<> createCloudBackup();
    QCoro::Task<> restoreLatestCloudBackup();
    QCoro::Task<> restoreSpecific(CloudBackupInfo backup);
    QCoro::Task<> deleteBackup(CloudBackupInfo backup);
    // "yyyy-MM-dd HH:mm" of the date-time's own fields.
    static QString fmt(const QDateTime& time);

    bool isLoading() const { return m_loading; }
    bool isBusy() const { return m_busy; }
    const QList<CloudBackupInfo>& backups() const { return m_backups; }
    BackupTile* createCard() const { return m_create; }
    BackupTile* restoreLatestCard() const { return m_restoreLatest; }
    EmptyState* emptyState() const { return m_empty; }
    // The backup cards shown now, in order.
    QList<QWidget*> backupCards() const;

signals:
    void loadFinished();
    void operationFinished();

private:
    void retranslate();
    void setBusy(bool busy);
    void showState();
    void showRestoreLatestTexts();
    void rebuildList();
    // Asks question while no operation runs; on yes the page turns busy and the answer is true.
    // False too when the page is gone.
    QCoro::Task<bool> askToStart(ConfirmDialog::Question question);
    // After question, restores the cloud backup backupId (the latest without one) and says how
    // it went: restored, the tables a partial restore left out, or failedPrefix and the failure.
    QCoro::Task<> restore(ConfirmDialog::Question question, std::optional<QJsonValue> backupId, Tx restored, Tx failedPrefix);

    bool m_loading = true;
    bool m_busy = false;
    bool m_listRead = false;  // a list has come back: only then may "no backups" be said
    QList<CloudBackupInfo> m_backups;
    QToolButton* m_refresh;
    ProgressCircle* m_busyCircle;
    SkeletonListPage* m_skeleton;
    QWidget* m_content;
    BackupTile* m_create;
    RestoreCutOffNote* m_cutOff;
    BarcodesGivenUpNote* m_givenUp;
    BackupTile* m_restoreLatest;
    QLabel* m_heading;
    QLabel* m_headingLine;
    EmptyState* m_empty;
    QWidget* m_list;
    QVBoxLayout* m_listLayout;
};
