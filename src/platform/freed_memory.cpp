#include "platform/freed_memory.h"

#include <QThreadPool>

#include <atomic>

// Under AddressSanitizer the sanitizer's allocator hands out every block and glibc's is never used,
// so there is nothing of glibc's to trim. There malloc_trim is the first call that sets glibc's
// allocator up, which glibc does without a lock and ties to the calling thread: with worker threads
// trimming at once, glibc aborted a test process as its threads ended.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TOLVANE_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define TOLVANE_ASAN 1
#endif

#if defined(__GLIBC__) && !defined(TOLVANE_ASAN)
#define TOLVANE_TRIMS_GLIBC 1
#include <malloc.h>
#endif

void FreedMemory::returnToSystem()
{
#if defined(TOLVANE_TRIMS_GLIBC)
    static std::atomic_bool queued = false;
    if (queued.exchange(true))
        return;
    QThreadPool::globalInstance()->start([] {
        queued = false;
        malloc_trim(0);
    });
#endif
}
