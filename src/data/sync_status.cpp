/*
 * Derives the next sync state from the current one without altering it, and compares two states
 * field by field.
 */
#include "data/sync_status.h"

SyncStatus SyncStatus::copyWith(std::optional<SyncPhase> newPhase, std::optional<QDateTime> newLastSyncedAt,
                                std::optional<QString> newLastError, std::optional<double> newProgress,
                                std::optional<bool> newNeedsSetup, bool clearError, bool clearLastSynced,
                                bool clearProgress) const
{
    SyncStatus next = *this;
    if (newPhase)
        next.phase = *newPhase;
    // An absent argument means "keep", so an optional field can be emptied only through its clear
    // flag.
    if (newLastSyncedAt)
        next.lastSyncedAt = newLastSyncedAt;
    if (newLastError)
        next.lastError = newLastError;
    if (newProgress)
        next.progress = newProgress;
    if (newNeedsSetup)
        next.needsSetup = *newNeedsSetup;
    // The clears run after the sets and win: a call giving both newProgress and clearProgress ends
    // with no progress.
    if (clearLastSynced)
        next.lastSyncedAt.reset();
    if (clearProgress)
        next.progress.reset();
    if (clearError) {
        next.lastError.reset();
        next.needsSetup = false;
    }
    return next;
}

bool SyncStatus::operator==(const SyncStatus& other) const
{
    return phase == other.phase && lastSyncedAt == other.lastSyncedAt && lastError == other.lastError
           && progress == other.progress && needsSetup == other.needsSetup;
}
