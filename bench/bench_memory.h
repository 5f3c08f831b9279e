#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

// The benchmark process's own memory figures (Linux /proc; 0 and no effect elsewhere).
namespace BenchMemory {

// A figure of /proc/self/status in MB: "VmHWM:" the peak, "VmRSS:" the present.
inline double statusMb(const char* key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(int(qstrlen(key))).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

inline double peakMb() { return statusMb("VmHWM:"); }
inline double residentMb() { return statusMb("VmRSS:"); }

// Hands the memory freed so far back to the system now (glibc keeps it otherwise), before a
// peak is forgotten: the app's own hand-back runs later on a worker, after the peak was taken.
inline void returnFreedNow()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

// Forgets the peak so far, so that the next peak read is that of what follows.
inline void resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

}  // namespace BenchMemory
