/*
 * Shields tests from midnight, unfinished background work and settings left by other tests, and
 * gives their screenshots a place on disk. The two waiting functions keep events running while
 * they wait. saveScreenshot() gets its folder from testOutputDir(), which creates it on demand.
 */
#include "support/test_support.h"

#include "data/sync_engine.h"
#include "platform/preferences.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

void waitClearOfMidnight(int withinMs)
{
    const QDateTime now = QDateTime::currentDateTime();
    const qint64 toNextDay = now.msecsTo(now.date().addDays(1).startOfDay());
    // With withinMs at 5000, a call at 23:59:58 waits about three seconds and resumes a second
    // into the new day.
    if (toNextDay < withinMs)
        QTest::qWait(int(toNextDay) + 1000);
    else if (now.date().startOfDay().msecsTo(now) < 1000)
        QTest::qWait(1000);
}

void settleBeforeExit()
{
    QAbstractEventDispatcher* dispatcher = QCoreApplication::eventDispatcher();
    if (!dispatcher)
        return;
    constexpr qint64 kQuietMs = 150;
    constexpr qint64 kLongestMs = 5000;
    QElapsedTimer since;
    since.start();
    QElapsedTimer quiet;
    quiet.start();
    // Ends after 150 ms without events once the sync engine is idle, or after five seconds
    // regardless.
    while (since.elapsed() < kLongestMs) {
        // Sent explicitly because processEvents() outside a running event loop leaves deferred
        // deletions pending.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (dispatcher->processEvents(QEventLoop::AllEvents))
            quiet.restart();
        else if (quiet.elapsed() >= kQuietMs && !SyncEngine::isRunning())
            break;
        else
            QThread::msleep(2);
    }
}

QString testOutputDir()
{
    // CTest names the folder; run by hand, a test writes next to its build folder.
    QString dir = qEnvironmentVariable("TOLVANE_TEST_OUTPUT_DIR");
    if (dir.isEmpty())
        dir = QCoreApplication::applicationDirPath() + QStringLiteral("/../test-output");
    dir = QDir::cleanPath(dir);
    QDir().mkpath(dir);
    return dir;
}

QString saveScreenshot(QWidget* widget, const QString& name)
{
    // Names may come from data tags; keep them to characters every file system takes.
    QString safe = name;
    // For example, "a/b c" becomes "a_b_c", so a tag cannot add a folder to the path.
    for (QChar& c : safe) {
        if (!c.isLetterOrNumber() && c != u'_' && c != u'-' && c != u'.')
            c = u'_';
    }
    const QString path = testOutputDir() + QLatin1Char('/') + safe + QStringLiteral(".png");
    widget->grab().save(path);
    return path;
}

void useFreshPreferences(const QTemporaryDir& dir)
{
    Preferences::setStore(std::make_unique<QSettings>(dir.filePath(QStringLiteral("prefs.ini")), QSettings::IniFormat));
    // Removes values an earlier call with the same folder left in prefs.ini.
    Preferences::store().clear();
}
