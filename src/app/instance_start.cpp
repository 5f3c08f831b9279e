/*
 * Turns the state of the profile lock into a Result that tells the caller to run or to end, with a
 * line to print and an exit status. The socket is tried only when the lock is held elsewhere.
 */
#include "app/instance_start.h"

#include "ground/build_config.h"
#include "platform/profile_lock.h"

InstanceStart::Result InstanceStart::claim(ProfileLock& lock, const QStringList& arguments, const QString& serverName)
{
    Result result;
    switch (lock.take()) {
    case ProfileLock::State::held:
    case ProfileLock::State::free:
        result.outcome = Outcome::first;
        return result;
    case ProfileLock::State::failed:
        result.outcome = Outcome::lockUnusable;
        // This outcome carries a line although the start goes on, since endsHere() is false for
        // it.
        result.line = QStringLiteral("%1: cannot create %2; starting without the single-instance lock.")
                          .arg(BuildConfig::kAppName, lock.lockPath());
        return result;
    case ProfileLock::State::heldElsewhere:
        break;
    }
    // Only picks the wording below; the handover gets the full arguments.
    const bool link = DeepLinkChannel::linkFromArguments(arguments).has_value();
    if (DeepLinkChannel::handOverToRunningInstance(arguments, serverName)) {
        result.outcome = Outcome::handedOver;
        result.line = link ? QStringLiteral("%1 is already running; the link was handed to its window.")
                           : QStringLiteral("%1 is already running; its window was brought to the front.");
        result.line = result.line.arg(BuildConfig::kAppName);
        return result;
    }
    result.outcome = Outcome::noAnswer;
    // The one outcome with a failing status; a handover ends with 0.
    result.exitCode = 1;
    result.line = QStringLiteral("%1 is already running (process %2) but did not answer; try again in a moment.")
                      .arg(BuildConfig::kAppName)
                      .arg(lock.holderPid());
    return result;
}
