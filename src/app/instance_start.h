#pragma once

#include "platform/deep_link_channel.h"

#include <QString>
#include <QStringList>

class ProfileLock;

// What a start of the program does about an instance already running for the same profile. The
// profile lock decides who runs: the start that takes it runs for the rest of its life; a start
// that finds it held by a running process hands over its link (or its wish for the window) on
// the local socket and ends without touching the local database. The socket only brings the
// window forward; it never decides who runs.
class InstanceStart {
public:
    enum class Outcome {
        first,         // this start holds the lock and runs
        handedOver,    // the running instance took the link or raised its window
        noAnswer,      // the running instance holds the lock but did not answer
        lockUnusable,  // the lock file cannot be made: the start runs without it
    };
    struct Result {
        Outcome outcome = Outcome::first;
        // The one line the start prints before it ends (empty when it runs).
        QString line;
        // The process's exit status when it ends here.
        int exitCode = 0;
        bool endsHere() const { return outcome == Outcome::handedOver || outcome == Outcome::noAnswer; }
    };

    static Result claim(ProfileLock& lock, const QStringList& arguments,
                        const QString& serverName = DeepLinkChannel::defaultServerName());
};
