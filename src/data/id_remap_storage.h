#pragma once

#include <QString>

#include <optional>

// The storage steps of the identifier remapping, on LocalDb::instance(). Synchronous; each
// step may be repeated harmlessly.
class IdRemapStorage {
public:
    // Insert or replace (local_id, table, server_id, now) into _id_map.
    static void recordIdMapping(const QString& table, const QString& localId, const QString& serverId);
    static std::optional<QString> lookupIdMapping(const QString& localId);
    // Replaces the JSON text of localId ("\"local:...\"") with that of serverId in every queued
    // payload, whatever its status and shop. Yields the number of payloads rewritten.
    static int remapOutboxPayloads(const QString& localId, const QString& serverId);
    // Rewrites every mirrored column that refers to table from localId to serverId (the rest of
    // each row, "_pending" included, stays). Yields the number of rows rewritten.
    static int remapReferences(const QString& table, const QString& localId, const QString& serverId);
    // Moves the mirrored row of table from localId to serverId, now confirmed (no "_pending").
    // Yields whether a row was moved.
    static bool remapPrimaryKey(const QString& table, const QString& localId, const QString& serverId);
};
