#pragma once

#include "ground/row.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QString>

// A change written straight to one backend row (a supplier's details on its page, an expense's
// edit and delete): online only (working offline it fails at once), never queued. The identifier is put through the id map first,
// so a record made on this device that the server has since numbered is found; one that is
// still device-made is refused, since no backend row bears that identifier. The backend's
// answer must hold the changed row: an answer without one means the row is gone (or not the
// member's to change) and is a failure. After success the same changes are merged into the
// local copy, so offline readers see them at once, and a sync is requested.
class DirectRowUpdate {
public:
    // Answers the changed row as the backend answered it.
    static QCoro::Task<Row> apply(QString table, QString id, QJsonObject changes);
    // True while id is device-made and the id map knows no server identifier for it.
    static bool isStillLocal(const QString& id);
};
