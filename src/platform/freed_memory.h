#pragma once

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
};
