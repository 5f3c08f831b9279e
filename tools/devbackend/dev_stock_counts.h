#pragma once

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>

class RpcContext;

// A count stands as of its own time. Each stock-take line that carries its count's time
// ("counted_at"; a count sent without one carries none and is left as it was recorded) owns one ADJUSTMENT movement dated at that time whose quantity makes the item's
// stock at that time equal the counted quantity: the counted quantity less every movement of the
// item dated at or before it (the count saw those pieces on the shelf, or saw them gone). Movements
// dated after it keep their effect on top of the count, in whatever order they reach the backend.
//
// When a movement arrives late, dated at or before a count that is already recorded, the count's
// adjustment is worked out again, so the late movement leaves the stock where the count put it.
// A count that arrives late, dated before a later count, is settled first and the later count
// after it. The adjustment row is changed in place (direction and quantity; a quantity of 0 when
// the count turned out to change nothing), never deleted, so every device's pull sees the change.
class DevStockCounts {
public:
    // Works out again, oldest first, the adjustment of every count of the item dated at or after
    // sinceMicros (epoch microseconds). Ties of time: a movement dated exactly at a count's time
    // was seen by it; of two counts at the same time, the one recorded later saw the other.
    // Reads the item's own movements and count lines only. Answers, for each take whose lines it
    // changed, by how much the number of its lines that move a piece changed (see addAdjusted).
    static QHash<QString, int> settleFrom(RpcContext& ctx, const QString& itemId, qint64 sinceMicros);

    // Moves each take's lines_adjusted by its change, reading nothing of the take's other lines.
    static void addAdjusted(RpcContext& ctx, const QHash<QString, int>& changes);

    // After a movement of the item dated movedAt (time text) was written: settles the counts
    // dated at or after it and moves their takes' lines_adjusted. A movement without a readable
    // time changes no count.
    static void afterMovement(RpcContext& ctx, const QString& itemId, const QString& movedAt);

    // After movements were written, changed or deleted other than through a function (a restore's
    // REST upserts): settles, once per item, the counts dated at or after the earliest of its
    // movements, as a trigger on the table would. A movement is dated by its moved_at, else its
    // created_at; one with neither was seen by every count.
    static void afterMovementsWritten(RpcContext& ctx, const QList<QJsonObject>& movements);

    // Brings the take's lines_adjusted in line with its lines' adjustments (those that move a
    // piece) and answers it.
    static int recountAdjusted(RpcContext& ctx, const QString& takeId);
};
