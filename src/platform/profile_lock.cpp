/*
 * Guards a database with a lock file beside it and remembers the outcome of the last attempt in
 * m_state.
 */
#include "platform/profile_lock.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>

ProfileLock::ProfileLock(const QString& databasePath) : m_path(lockPathFor(databasePath)), m_file(std::make_unique<QLockFile>(m_path))
{
    // Zero stops age from making a lock stale; Qt's default is 30 seconds, less than a normal
    // session.
    m_file->setStaleLockTime(0);
}

ProfileLock::~ProfileLock() = default;

QString ProfileLock::lockPathFor(const QString& databasePath) { return databasePath + QStringLiteral(".lock"); }

ProfileLock::State ProfileLock::take()
{
    if (m_state == State::held)
        return m_state;
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    if (m_file->tryLock(0)) {
        m_state = State::held;
        return m_state;
    }
    m_state = m_file->error() == QLockFile::LockFailedError ? State::heldElsewhere : State::failed;
    return m_state;
}

qint64 ProfileLock::holderPid() const
{
    if (m_state != State::heldElsewhere)
        return 0;
    qint64 pid = 0;
    QString host;
    QString app;
    return m_file->getLockInfo(&pid, &host, &app) ? pid : 0;
}

void ProfileLock::release()
{
    // After heldElsewhere only the state is reset, as the lock belongs to another holder.
    if (m_state == State::held)
        m_file->unlock();
    m_state = State::free;
}
