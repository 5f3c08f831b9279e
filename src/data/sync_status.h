#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// What the sync engine is doing.
enum class SyncPhase { idle, pushing, pulling };

// The sync engine's published state (immutable value).
struct SyncStatus {
    SyncPhase phase = SyncPhase::idle;
    std::optional<QDateTime> lastSyncedAt;  // local time at which the last cycle completed
    std::optional<QString> lastError;       // the user wording of the last cycle's failure, kept until a cycle completes
    std::optional<double> progress;         // 0 to 1 while pulling
    bool needsSetup = false;                // the backend lacks the schema for offline sync

    // A field that is not given keeps its value. clearError also sets needsSetup false, whatever
    // needsSetup says; clearLastSynced and clearProgress empty their fields.
    SyncStatus copyWith(std::optional<SyncPhase> phase = std::nullopt,
                        std::optional<QDateTime> lastSyncedAt = std::nullopt,
                        std::optional<QString> lastError = std::nullopt, std::optional<double> progress = std::nullopt,
                        std::optional<bool> needsSetup = std::nullopt, bool clearError = false,
                        bool clearLastSynced = false, bool clearProgress = false) const;

    bool operator==(const SyncStatus& other) const;
    bool operator!=(const SyncStatus& other) const { return !(*this == other); }
};
