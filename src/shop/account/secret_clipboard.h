#pragma once

#include <QString>

// Puts a secret (an authenticator key) on the system clipboard and takes it off again after a
// minute, unless something else was copied meanwhile. The clearing outlives the page that copied.
class SecretClipboard {
public:
    static constexpr int kClearAfterMs = 60 * 1000;

    static void copy(const QString& secret);
    // Tests shorten the minute; 0 or less restores it.
    static void setClearAfterMs(int ms);
    static int clearAfterMs();
};
