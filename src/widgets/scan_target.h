#pragma once

#include <QList>
#include <QString>

class QWidget;

// A page that takes a barcode scanner's codes: the app's scanner (AppScanner) hands it each code
// scanned while the page is shown, wherever the keyboard was. A page names its target by
// deriving from this; it is enlisted while it lives.
class ScanTarget {
public:
    ScanTarget();
    virtual ~ScanTarget();
    ScanTarget(const ScanTarget&) = delete;
    ScanTarget& operator=(const ScanTarget&) = delete;

    // The page the codes are for: they go to it while it is shown.
    virtual QWidget* scanPage() = 0;
    // A code scanned while the page is shown, already taken out of the field it ran into.
    virtual void takeScan(const QString& code) = 0;

    // Every target alive, in the order they were made.
    static const QList<ScanTarget*>& enlisted();
};
