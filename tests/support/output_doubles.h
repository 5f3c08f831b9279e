#pragma once

#include "platform/print_service.h"
#include "platform/share_service.h"

#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QString>
#include <QStringList>

#include <vector>

// The share service of tests: "save as" writes into a folder without asking, the clipboard and
// the file manager are only recorded.
class FolderShareService : public ShareService {
public:
    explicit FolderShareService(QString folder) : m_folder(std::move(folder)) {}

    QCoro::Task<QString> saveAs(QWidget* parent, QByteArray bytes, QString fileName, QString mimeType) override;
    void copyPicture(const QImage& image) override { copied = image; }
    bool openContainingFolder(const QString& path) override
    {
        openedFolders << path;
        return true;
    }

    QImage copied;
    QStringList openedFolders;
    QStringList saved;

private:
    QString m_folder;
};

// A share service whose every hand-over fails, as a full disk or a vanished folder would.
class RefusingShareService : public ShareService {
public:
    QCoro::Task<QString> saveAs(QWidget* parent, QByteArray bytes, QString fileName, QString mimeType) override;
    void copyPicture(const QImage&) override {}
    bool openContainingFolder(const QString&) override { return true; }
};

// The print service of tests: the system dialog's print run without the dialog. In its place the
// printer is turned into one writing a PDF file (QPrinter::PdfFormat) in a folder, and its page is
// set to the printer's default paper as the system dialog does (Letter unless told otherwise).
class PdfFilePrintService : public DialogPrintService {
public:
    explicit PdfFilePrintService(QString folder) : m_folder(std::move(folder)) {}

    QStringList jobs;     // job names, in order
    QStringList outputs;  // the PDF files written
    bool cancel = false;  // answer as if the dialog were cancelled
    QPageSize::PageSizeId dialogPaper = QPageSize::Letter;
    std::vector<QPageLayout> dialogFound;  // the page each job had when the dialog opened

protected:
    bool runDialog(QPrinter& printer, QWidget* parent, const QString& jobName) override;

private:
    QString m_folder;
};
