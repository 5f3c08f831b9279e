#pragma once

#include "core/services/item_photo_service.h"
#include "l10n/tx.h"
#include "shop/catalogue/item_photo_sync_progress.h"
#include "widgets/pushed_page_frame.h"

#include <QCoroTask>

class PercentProgressBar;
class QLabel;
class QProgressBar;
class QPushButton;

// The item photos page: where new photos go (this device or the cloud), what this device holds,
// and the bulk moves between the two (upload the waiting photos, copy the cloud photos here,
// delete them from this device). A bulk run goes on when the page is closed; coming back, the
// page shows its progress.
class PhotoStoragePage : public PushedPageFrame {
    Q_OBJECT
public:
    explicit PhotoStoragePage(QWidget* parent = nullptr);

    QCoro::Task<> _load();
    QCoro::Task<> _setLocation(PhotoStorageLocation location);
    QCoro::Task<> _upload();
    QCoro::Task<> _download();
    // Runs an upload or download walk, then reports its outcome (or its failure, under site).
    QCoro::Task<> _runWalk(QCoro::Task<ItemPhotoSyncProgress> walk, QString site, Tx failurePrefix);
    QCoro::Task<> _clear();
    // 1023 B, 1 KB, 1.0 MB.
    static QString _size(qint64 bytes);

    bool isLoading() const { return m_loading; }
    int localCount() const { return m_localCount; }
    qint64 localBytes() const { return m_localBytes; }
    int pendingCount() const { return m_pendingCount; }
    int downloadableCount() const { return m_downloadable; }
    QPushButton* deviceChip() const { return m_deviceChip; }
    QPushButton* cloudChip() const { return m_cloudChip; }
    QPushButton* uploadButton() const { return m_upload; }
    QPushButton* downloadButton() const { return m_download; }
    QPushButton* clearButton() const { return m_clear; }
    QPushButton* stopButton() const { return m_stop; }
    QLabel* usageLabel() const { return m_usage; }

signals:
    void loaded();
    void actionFinished();

private:
    void retranslate();
    void showLocation();
    void showFigures();
    void showProgress();

    bool m_loading = true;
    int m_localCount = 0;
    qint64 m_localBytes = 0;
    int m_pendingCount = 0;
    int m_downloadable = 0;

    QLabel* m_locationTitle;
    QLabel* m_locationLine;
    QPushButton* m_deviceChip;
    QPushButton* m_cloudChip;
    QLabel* m_locationText;
    QLabel* m_deviceTitle;
    QLabel* m_deviceLine;
    QProgressBar* m_loadingBar;
    QLabel* m_usage;
    QLabel* m_pending;
    QWidget* m_progressRow;
    PercentProgressBar* m_progressBar;
    QLabel* m_progressText;
    QPushButton* m_stop;
    QPushButton* m_upload;
    QPushButton* m_download;
    QPushButton* m_clear;
    QLabel* m_note;
};
