#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QImage>
#include <QString>

#include <memory>

class QWidget;

// How a file the app made leaves it on a desktop: saved as a copy where the user says, a
// picture copied to the clipboard, or the folder holding the file opened in the file manager.
// The app's screens use the shared instance; tests install one that saves into a folder.
// (The Windows share UI is not used.)
class ShareService {
public:
    virtual ~ShareService() = default;

    // Asks where to save (suggesting fileName) and writes the bytes there; the path written,
    // or an empty text when the user cancelled. Throws when the file cannot be written.
    virtual QCoro::Task<QString> saveAs(QWidget* parent, QByteArray bytes, QString fileName, QString mimeType) = 0;
    // The same for a file already on disk (an archive that may be large): by default its bytes
    // go through saveAs; the desktop copies the file instead of reading it into memory.
    virtual QCoro::Task<QString> saveFileAs(QWidget* parent, QString sourcePath, QString fileName, QString mimeType);
    virtual void copyPicture(const QImage& image) = 0;
    // Shows the folder that holds path; false when the system could not open it.
    virtual bool openContainingFolder(const QString& path) = 0;

    static ShareService& shared();
    static void setShared(std::unique_ptr<ShareService> service);
};

// The desktop's own: a save dialog, the system clipboard, the file manager.
class DesktopShareService : public ShareService {
public:
    QCoro::Task<QString> saveAs(QWidget* parent, QByteArray bytes, QString fileName, QString mimeType) override;
    QCoro::Task<QString> saveFileAs(QWidget* parent, QString sourcePath, QString fileName, QString mimeType) override;
    void copyPicture(const QImage& image) override;
    bool openContainingFolder(const QString& path) override;

    // Writes bytes to path, flushed to disk; throws StateError on failure.
    static void writeFile(const QString& path, const QByteArray& bytes);
};
