#pragma once

#include "data/outbox_op.h"
#include "widgets/pushed_page_frame.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>

#include <optional>

class CardListView;
class PremiumCard;
class ProgressCircle;
class SyncWritesModel;
class QCheckBox;
class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;

// The offline and sync page: whether the device is online and when the shop last synchronised,
// "Sync now", the "Work offline" switch, and the writes still queued in the outbox, the refused
// ones first with "Retry" and "Discard". It also explains the two fault states: the backend
// lacks the schema offline work needs, and the local database could not be opened. Any signed-in
// member may open it. The queue is read on opening, on refresh (button or F5), after the page's
// own sync, after a discard and whenever a sync ends.
class SyncPage : public PushedPageFrame {
    Q_OBJECT
public:
    explicit SyncPage(QWidget* parent = nullptr);

    // Reads the queued writes again.
    void reload();
    // "Sync now" and the sync after "Retry".
    QCoro::Task<> runSync();
    void retry(const QString& opId);
    // "Retry all": every failed write back to waiting, then the page's sync.
    void retryAll();
    QCoro::Task<> discard(QString opId);

    bool isLoading() const { return m_loading; }
    const QList<OutboxOp>& writes() const { return m_writes; }
    std::optional<QString> loadError() const { return m_loadError; }
    QPushButton* syncButton() const { return m_syncButton; }
    QCheckBox* workOfflineSwitch() const { return m_workOffline; }
    QLabel* onlineLabel() const { return m_onlineText; }
    QLabel* lastSyncedLabel() const { return m_lastSynced; }
    // The last sync's failure, kept until a sync gets through; hidden when none.
    QLabel* lastFailureLabel() const { return m_lastFailure; }
    // Shown while the local copy is reloaded in full after a restore.
    QLabel* reloadingLabel() const { return m_reloading; }
    // Names the customers a sync brought back to the customer list (hidden when none).
    QLabel* broughtBackLabel() const { return m_broughtBack; }
    QWidget* setupWarning() const { return m_setupCard; }
    QWidget* storageFailure() const { return m_storageCard; }
    QLabel* allSyncedLabel() const { return m_allSynced; }
    QLabel* damagedLabel() const { return m_damaged; }
    // Says how many writes of another shop wait on this device; hidden when none.
    QLabel* elsewhereLabel() const { return m_elsewhereNote; }
    // The queued writes shown now, failed ones first, each under its heading: one painted card
    // per write (SyncWritesModel, op id in SyncWritesModel::OpIdRole); a refused write's card
    // has the row buttons "Retry" and "Discard", also in its context menu.
    CardListView* writeList() const { return m_list; }
    SyncWritesModel* writesModel() const { return m_model; }
    // "Retry all" above the list: shown while two or more writes failed.
    QPushButton* retryAllButton() const { return m_retryAll; }

signals:
    void loaded();
    void syncFinished();

private:
    void retranslate();
    void showStatus();
    void rebuildWrites();
    // "Everything is synced" only while no write waits here or elsewhere and the last sync got
    // through.
    void showAllSynced();
    // The list as tall as its rows, up to the height of the page's view: a long queue scrolls
    // inside the list, below the status card.
    void fitWriteList();
    bool eventFilter(QObject* watched, QEvent* event) override;

    QList<OutboxOp> m_writes;
    bool m_loading = true;
    std::optional<QString> m_loadError;
    int m_elsewhere = 0;  // waiting or failed writes of another shop

    QToolButton* m_refresh;
    ProgressCircle* m_spinner;
    QWidget* m_content;
    QLabel* m_onlineIcon;
    QLabel* m_onlineText;
    QLabel* m_lastSynced;
    QLabel* m_lastFailure;
    QLabel* m_reloading;
    QLabel* m_broughtBack;
    QPushButton* m_syncButton;
    QCheckBox* m_workOffline;
    QLabel* m_workOfflineLine;
    QWidget* m_storageCard;
    QLabel* m_storageTitle;
    QLabel* m_storageText;
    QLabel* m_storageError;
    QPushButton* m_tryAgain;
    QWidget* m_setupCard;
    QLabel* m_setupTitle;
    QLabel* m_setupText;
    QLabel* m_setupFiles;
    QLabel* m_setupRun;
    QLabel* m_damaged = nullptr;
    QLabel* m_allSynced;
    QLabel* m_elsewhereNote;
    CardListView* m_list;
    SyncWritesModel* m_model;
    QPushButton* m_retryAll;
};
