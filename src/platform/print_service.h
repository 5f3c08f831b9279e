#pragma once

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>

class QPrinter;
class QWidget;

// Printing a document the app lays out itself: the printer is set up for the document (its page
// size), the system print dialog lets the user pick a printer, and the same layout is then
// painted on the printer at the chosen paper's width. Tests install one that prints to a PDF
// file without a dialog.
class PrintService {
public:
    using Prepare = std::function<void(QPrinter&)>;
    using Paint = std::function<void(QPrinter&)>;

    virtual ~PrintService() = default;

    // True when printed, false when the user cancelled the dialog. Throws when painting fails.
    virtual QCoro::Task<bool> print(QWidget* parent, QString jobName, Prepare prepare, Paint paint) = 0;

    static PrintService& shared();
    static void setShared(std::unique_ptr<PrintService> service);
};

// The system print dialog.
class DialogPrintService : public PrintService {
public:
    QCoro::Task<bool> print(QWidget* parent, QString jobName, Prepare prepare, Paint paint) override;
};
