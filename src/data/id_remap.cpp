/*
 * Renames a record from its device-made id to the server's across the local database, in one
 * transaction, so that a failure part-way leaves no mix of both ids.
 */
#include "data/id_remap.h"

#include "data/id_remap_storage.h"
#include "data/local_db.h"
#include "data/local_id.h"
#include "data/local_photo_store.h"
#include "data/sqlite_transaction.h"

void IdRemap::apply(const QString& localId, const QString& serverId, const QString& table)
{
    if (!LocalId::isLocal(localId) || localId == serverId)
        return;
    SqliteTransaction transaction(LocalDb::instance()._database());
    IdRemapStorage::recordIdMapping(table, localId, serverId);
    IdRemapStorage::remapOutboxPayloads(localId, serverId);
    IdRemapStorage::remapReferences(table, localId, serverId);
    IdRemapStorage::remapPrimaryKey(table, localId, serverId);
    transaction.commit();
    // After the commit: moving a photo entry may delete a superseded file, which no rollback
    // could bring back.
    if (table == QLatin1String("items"))
        LocalPhotoStore::remapItemId(localId, serverId);
}

QString IdRemap::resolve(const QString& id)
{
    if (!LocalId::isLocal(id))
        return id;
    // A device-made id without a mapping, such as one whose create is still queued, comes back as
    // it is.
    return IdRemapStorage::lookupIdMapping(id).value_or(id);
}
