#include "platform/freed_memory.h"

#include <QThreadPool>

#include <atomic>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void FreedMemory::returnToSystem()
{
#if defined(__GLIBC__)
    static std::atomic_bool queued = false;
    if (queued.exchange(true))
        return;
    QThreadPool::globalInstance()->start([] {
        queued = false;
        malloc_trim(0);
    });
#endif
}
