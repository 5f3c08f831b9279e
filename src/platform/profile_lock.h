#pragma once

#include <QString>

#include <memory>

class QLockFile;

// The lock that makes one process the running instance for a profile: a lock file beside the
// profile's local database, taken before the database is opened and held until the process
// ends (or the lock is destroyed). The system names the holder by its process id; a lock file
// left behind by a process that no longer runs is taken over. Age alone never makes a lock
// stale: an instance may run for weeks.
class ProfileLock {
public:
    enum class State { free, held, heldElsewhere, failed };

    explicit ProfileLock(const QString& databasePath);
    ~ProfileLock();
    ProfileLock(const ProfileLock&) = delete;
    ProfileLock& operator=(const ProfileLock&) = delete;

    static QString lockPathFor(const QString& databasePath);
    QString lockPath() const { return m_path; }

    // Takes the lock without waiting: held when this process has it now, heldElsewhere when a
    // running process has it, failed when the file cannot be made (a folder without rights).
    State take();
    State state() const { return m_state; }
    // The process that holds the lock while it is held elsewhere, else 0.
    qint64 holderPid() const;
    void release();

private:
    QString m_path;
    std::unique_ptr<QLockFile> m_file;
    State m_state = State::free;
};
