#pragma once

#include <QThreadPool>

#include <memory>
#include <type_traits>
#include <utility>

// Memory the app has freed, handed back to the system. The C library keeps freed blocks for
// reuse; after a big shop's lists are built again (each on a worker thread, whose own pool of
// blocks then sits mostly empty), what it keeps can be as large as the lists themselves. Where
// the library can give free pages back (glibc), they are given back on a worker thread; elsewhere
// nothing is done.
class FreedMemory {
public:
    // Asks for the free pages to be given back; calls made before that has run are one request.
    // Returns at once.
    static void returnToSystem();

    // Destroys a big value that was given up (a list, an index or a catalogue that a reload
    // replaced) on a thread of the pool, then gives the freed pages back: freeing a big shop's
    // rows on the UI thread held it for a few hundred milliseconds. The value must be safe to
    // destroy on another thread, as Qt's shared strings, lists and JSON values are.
    template <typename T>
    static void release(T&& value)
    {
        auto held = std::make_shared<std::remove_cvref_t<T>>(std::forward<T>(value));
        QThreadPool::globalInstance()->start([held = std::move(held)]() mutable {
            held.reset();
            returnToSystem();
        });
    }
};
