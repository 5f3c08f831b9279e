/*
 * Passes news of a damaged database file from whichever thread met it to one listener on the
 * application's thread. noteFailure filters the failure, copies the listener under the lock and
 * queues the call, so the failing code does not wait for it. The listener is shared by all
 * threads, while the quiet depth belongs to each thread.
 */
#include "data/sqlite_damage.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <sqlite3.h>

#include <mutex>

namespace {

std::mutex& damageListenerLock()
{
    static std::mutex lock;
    return lock;
}

std::function<void(const QString&)>& damageListener()
{
    static std::function<void(const QString&)> listener;
    return listener;
}

thread_local int quietDepth = 0;

}  // namespace

bool SqliteDamage::isDamage(int resultCode)
{
    // The low byte of an extended code is its primary code: SQLITE_CORRUPT_VTAB is 267, and 267 &
    // 0xff is 11, SQLITE_CORRUPT.
    const int primary = resultCode & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

void SqliteDamage::noteFailure(sqlite3* handle, int resultCode)
{
    if (!handle || quietDepth > 0 || !isDamage(resultCode))
        return;
    const char* file = sqlite3_db_filename(handle, "main");
    if (!file || !*file)
        return;  // an in-memory or temporary database
    // Copied because the name belongs to the connection, which may be closed before the queued
    // call runs.
    const QString path = QString::fromUtf8(file);
    std::function<void(const QString&)> listener;
    {
        const std::lock_guard<std::mutex> hold(damageListenerLock());
        // Copied out so the lock is not held during the call; a call already queued keeps this
        // listener even if setListener replaces it.
        listener = damageListener();
    }
    QCoreApplication* app = QCoreApplication::instance();
    if (!listener || !app)
        return;
    QMetaObject::invokeMethod(
        app,
        [listener, path] {
            try {
                listener(path);
            } catch (...) {
                // the listener reports its own failures; none may leave the event loop's call
            }
        },
        Qt::QueuedConnection);
}

void SqliteDamage::setListener(std::function<void(const QString& path)> listener)
{
    const std::lock_guard<std::mutex> hold(damageListenerLock());
    damageListener() = std::move(listener);
}

// A depth rather than a flag, so nested Quiet objects work: telling resumes when the outermost one
// ends. Each must be destroyed on the thread that made it.
SqliteDamage::Quiet::Quiet() { ++quietDepth; }
SqliteDamage::Quiet::~Quiet() { --quietDepth; }
