#pragma once

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>

class QPrinter;
class QWidget;

// Printing a document the app lays out itself: the printer is set up for the document (its page
// size), the system print dialog lets the user pick a printer, and the same layout is then
// painted on the printer. The job carries the document's own page (a 40 x 30 mm label, a roll
// as wide as the receipt paper), not the paper the dialog chose: the dialog sets the page to the
// chosen printer's default paper (often Letter or A4), so the document's page is set again once
// it is accepted. Tests install one that prints to a PDF file without a dialog.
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

protected:
    // Shows the dialog for printer; true when the user accepted it.
    virtual bool runDialog(QPrinter& printer, QWidget* parent, const QString& jobName);
};
