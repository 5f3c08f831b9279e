#include "widgets/scan_target.h"

#include "widgets/app_scanner.h"

namespace {

QList<ScanTarget*>& targets()
{
    static QList<ScanTarget*> list;
    return list;
}

}  // namespace

ScanTarget::ScanTarget()
{
    targets().append(this);
    // A page that takes scans listens for them, however it was opened.
    AppScanner::install();
}

ScanTarget::~ScanTarget() { targets().removeAll(this); }

const QList<ScanTarget*>& ScanTarget::enlisted() { return targets(); }
