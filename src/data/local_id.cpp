/*
 * Makes device ids by prefixing a fresh UUID, and recognises or strips that prefix again later.
 */
#include "data/local_id.h"

#include <QUuid>

QString LocalId::generate() { return kPrefix + QUuid::createUuid().toString(QUuid::WithoutBraces); }

bool LocalId::isLocal(const QString& id) { return id.startsWith(kPrefix); }

QString LocalId::clientUuidOf(const QString& id) { return isLocal(id) ? id.mid(kPrefix.size()) : id; }
