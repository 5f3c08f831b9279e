#pragma once

#include "widgets/pushed_page_frame.h"

#include <QCoroTask>
#include <QString>

#include <functional>

class BackupTile;
class BarcodesGivenUpNote;
class QLabel;
class RestoreCutOffNote;

// The local backup page: "Backup Data" makes the backup archive (the shop's data and the item
// photos of this device) and saves it where the user says; "Restore Data" restores from a picked
// archive (.zip) or bare backup JSON file after asking. One operation at a time. The backup time
// is recorded only when a complete archive was saved.
class LocalBackupPage : public PushedPageFrame {
    Q_OBJECT
public:
    // Picks the file to restore; an empty text when cancelled.
    using FilePicker = std::function<QString(QWidget* parent)>;

    explicit LocalBackupPage(QWidget* parent = nullptr);

    QCoro::Task<> _backupData();
    QCoro::Task<> _restoreData();

    bool isBusy() const { return m_busy; }
    BackupTile* backupTile() const { return m_backup; }
    BackupTile* restoreTile() const { return m_restore; }
    BarcodesGivenUpNote* barcodesGivenUp() const { return m_givenUp; }

    // Tests: the file dialog's stand-in (an empty function restores the dialog).
    static void setFilePicker(FilePicker picker);

signals:
    void operationFinished();

private:
    void retranslate();
    void setBusy(bool busy);

    bool m_busy = false;
    BackupTile* m_backup;
    QLabel* m_note;
    RestoreCutOffNote* m_cutOff;
    BarcodesGivenUpNote* m_givenUp;
    BackupTile* m_restore;
};
