#pragma once

#include "l10n/tx.h"
#include "widgets/scan_burst.h"

#include <QDate>
#include <QList>
#include <QObject>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QStringList>

class QTimer;
class QWidget;
class ScanTarget;

// The one barcode scanner of the app. A wedge scanner is a keyboard that types fast: it types
// its code into whatever has the keyboard, then presses Enter. One filter on the application
// tells its keys from a person's by the times the system stamped on them (ScanBurst), wherever
// the keyboard is, and hands the code to the scan target of the page shown (ScanTarget).
//
// Nothing the code ran into keeps it: a text field holds again what it held before the code, a
// list, a drop-down or a calendar its current entry or date; the code's Enter presses, chooses
// or submits nothing. While a question is open (a yes/no dialog), the code waits and goes to the
// page once the question is gone; a page with no scan target says that it takes no scans. Keys a
// person types, and fields that hide what is typed (passwords, PINs), are left alone.
class AppScanner : public QObject {
    Q_OBJECT
public:
    // Installs the filter on the running application, once, ahead of the filters installed
    // before this call.
    static void install();
    // A field whose own work is to take a code (a barcode field, the barcode entry sheet): a
    // scan there is the field's, with its Enter, as typing is.
    static void takesCodes(QWidget* field);
    // A panel of a page's own that asks a question (as a confirmation does): a scan made while it
    // is open waits for its answer, as it waits for a confirmation's.
    static void asksAQuestion(QWidget* panel);
    // A page the app shows while it starts (the splash screen, the wait for the member's rights):
    // a scan made there is kept, and goes to the page that follows it once that one is shown.
    static void startsTheApp(QWidget* page);

    static const Tx kNoScansHere;
    static const Tx kScanWaits;
    static const Tx kScanWaitsForStart;
    // A page whose items are still being read keeps a scan for them (in these words).
    static const Tx kScanWaitsForItems;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using QObject::QObject;

    // What a widget the code ran into held before it.
    struct Before {
        QPointer<QObject> widget;
        QString text;
        int cursor = 0;
        int selectionStart = -1;
        int selectionLength = 0;
        int index = -1;
        QDate date;
        QPersistentModelIndex current;
    };
    struct Kept {
        QPointer<QWidget> page;
        QString code;
    };

    static void remember(QList<Before>& befores, QWidget* target);
    static void restore(const QList<Before>& befores);
    void hand(const QString& code, QWidget* at);
    void handKept();
    void questionGone();
    void waitFor(QObject* question);
    // Hands the codes kept while the app started to the page shown now, once no page of the start
    // is shown any more.
    void handStartKept();
    // The same, once the window shows no page of the start (or has gone).
    void handStartKeptOnceStarted();

    static QWidget* startPageOf(const QWidget* window);

    ScanBurst m_burst;
    // What the keys of the run ran into, as it was before the run began; and before the part
    // of it after a late key, while one came.
    QList<Before> m_before;
    QList<Before> m_beforePart;
    QList<Kept> m_kept;
    // Codes scanned while the app started, in order, and the window they were scanned in.
    QStringList m_startKept;
    QPointer<QWidget> m_startWindow;
    QTimer* m_startWatch = nullptr;
};
