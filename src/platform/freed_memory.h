#pragma once

#include "ground/background_run.h"

#include <QThreadPool>

#include <memory>
#include <type_traits>
#include <utility>

// Memory the app has freed, handed back to the system. The C library keeps freed blocks for
// reuse; after a big shop's lists are built again (each on a worker thread, whose own pool of
// blocks then sits mostly empty), what it keeps can be as large as the lists themselves. Where
// the library can give free pages back (glibc), they are given back on a worker thread; elsewhere
// nothing is done.
//
// A hand-back walks every free block of the heap and holds the allocator's locks while it does:
// whatever allocates meanwhile, the UI thread above all, waits for it, on a big shop's heap for
// a long while. So the asks are gathered into one hand-back, made once none has come for
// kQuietMs (but never more than kLongestWaitMs after the first), at most one every kGapMs, and
// none while a Hold lives (a sale, a pull or a big list's load under way, whose screens allocate
// at once). A key, a click or a turn of the wheel puts it off until none has come for
// kInputQuietMs: a hand-back made while the cashier scans holds up the very next scan.
class FreedMemory {
public:
    static constexpr int kQuietMs = 1000;
    static constexpr int kGapMs = 5000;
    static constexpr int kLongestWaitMs = 20000;
    static constexpr int kInputQuietMs = 3000;

    // Asks for the free pages to be given back, from any thread; returns at once.
    static void returnToSystem();

    // Destroys a big value that was given up (a list, an index or a catalogue that a reload
    // replaced) on a thread of the pool, then asks for the freed pages to be given back: freeing
    // a big shop's rows on the UI thread held it for a few hundred milliseconds. The value must
    // be safe to destroy on another thread, as Qt's shared strings, lists and JSON values are.
    template <typename T>
    static void release(T&& value)
    {
        auto held = std::make_shared<std::remove_cvref_t<T>>(std::forward<T>(value));
        BackgroundRun::pool().start([held = std::move(held)]() mutable {
            held.reset();
            returnToSystem();
        });
    }

    // While one lives, nothing is given back; what was asked meanwhile is given back once the
    // last one has ended and the screens have had their quiet, as if asked for as it ended (a
    // long pull's asks do not come due at once as it ends, while the screens reload the list it
    // brought). Made and ended on the UI thread.
    class Hold {
    public:
        Hold();
        ~Hold();
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

    private:
        bool m_held = false;
    };

    // Hand-backs started so far, and whether an ask waits for one (tests watch them).
    static int handBacks();
    static bool pending();
    // Shorter pauses for tests; the defaults above otherwise.
    static void setPauses(int quietMs, int gapMs, int longestWaitMs = kLongestWaitMs, int inputQuietMs = kInputQuietMs);
};
