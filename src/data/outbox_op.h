#pragma once

#include "data/local_row_ref.h"
#include "data/outbox_kind.h"
#include "ground/row.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

class SqliteStatement;

// One queued operation as read back from _outbox.
struct OutboxOp {
    QString id;  // the client operation id, sent as "p_client_op_id"
    OutboxKind kind = OutboxKind::unknown;
    QJsonObject payload;  // without "_local_rows", "_remap_table", "_remap_local_id" and "_made_by"
    QDateTime createdAt;  // UTC
    QString status;       // "pending" or "failed"
    int attempts = 0;
    std::optional<QString> lastError;
    QList<LocalRowRef> localRows;
    std::optional<QString> remapTable;
    std::optional<QString> remapLocalId;
    std::optional<QString> shopId;  // the shop it was queued for; none for rows older than the column
    // The member who made the write (signed in when it was queued), sent as "p_made_by" whoever
    // sends it; none for rows queued before the outbox kept it.
    std::optional<QString> madeBy;

    bool isFailed() const { return status == QLatin1String("failed"); }

    // The bookkeeping keys that the outbox adds to a stored payload.
    static inline const QString kLocalRowsKey = QStringLiteral("_local_rows");
    static inline const QString kRemapTableKey = QStringLiteral("_remap_table");
    static inline const QString kRemapLocalIdKey = QStringLiteral("_remap_local_id");
    static inline const QString kMadeByKey = QStringLiteral("_made_by");

    // The columns _fromRow reads, in order.
    static inline const QString kColumns =
        QStringLiteral("id, kind, payload, created_at, status, attempts, last_error, shop_id");
    // Builds an op from a statement positioned on a row of kColumns.
    static OutboxOp _fromRow(const SqliteStatement& row);

    // The columns _fromListedRow reads, in order: kColumns without the payload and the shop.
    static inline const QString kListedColumns = QStringLiteral("id, kind, created_at, status, attempts, last_error");
    // An op from a row of kListedColumns: payload, local rows, remap, shop and maker stay empty. The
    // two status texts are shared by every op read.
    static OutboxOp _fromListedRow(const SqliteStatement& row);
};
