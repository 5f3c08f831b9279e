#pragma once

#include <QString>

// Puts the server's identifier in place of a device-made one ("local:<uuid>") everywhere on the
// device once its queued create was accepted, and keeps the map from one to the other for good.
class IdRemap {
public:
    // In one transaction: records the mapping, rewrites queued payloads, referencing local rows
    // and the record's own key; then (for "items") moves the local photo entry. Does nothing when
    // localId is not device-made or equals serverId. Safe to repeat after a failure.
    static void apply(const QString& localId, const QString& serverId, const QString& table);
    // The server identifier of a device-made id that was already remapped; otherwise id itself.
    static QString resolve(const QString& id);
};
