#pragma once

#include "ground/row.h"

#include <QDateTime>
#include <QJsonValue>
#include <QString>

// One cloud backup as list_backup_snapshots lists it.
struct CloudBackupInfo {
    QJsonValue id;  // passed back unchanged to restore and delete
    QString label;
    QDateTime createdAt;  // UTC for a text with a zone suffix, local time without one
    int itemCount = 0;
    int customerCount = 0;
    int movementCount = 0;

    // "Backup" without a label; the current local time when created_at is missing or unreadable;
    // counts truncated, 0 when missing.
    static CloudBackupInfo fromRow(const Row& row);
};
