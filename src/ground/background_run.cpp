#include "ground/background_run.h"

#include <QCoreApplication>

namespace {

void backgroundRunWaitForWork() { BackgroundRun::pool().waitForDone(); }

}  // namespace

QThreadPool& BackgroundRun::pool()
{
    static QThreadPool* const work = [] {
        auto* made = new QThreadPool;
        made->setObjectName(QStringLiteral("tolvane-work"));
        // Work still running when the application object goes (a read whose page has closed)
        // ends first: what it touches (the database, the application's own objects) goes next.
        qAddPostRoutine(backgroundRunWaitForWork);
        return made;
    }();
    return *work;
}
