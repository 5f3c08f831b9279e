#pragma once

#include "data/local_row_ref.h"
#include "data/outbox_kind.h"
#include "data/outbox_op.h"
#include "ground/observable.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

// The durable queue of business writes that were applied to the local copy but not yet
// accepted by the backend (the private table _outbox of LocalDb::instance()). Static service:
// everything is class-level and runs synchronously on the UI thread. Its rows survive sign-out,
// a shop change and a restart.
//
// The shop scope: the current shop is the "shop_id" meta value of the local database. Without
// one the outbox reads and counts as empty; with one, an op is in scope when its shop_id is NULL
// (rows queued before the column existed) or equals that shop.
//
// Transactions: every operation runs on the one LocalDb connection and composes with a
// transaction the caller already holds there. enqueue() in particular opens no transaction of
// its own (a queued write is one INSERT; an applied write's pending drops are written as a
// savepoint of the caller's transaction), so a write can put its local rows and its outbox row
// into one SqliteTransaction and commit them together:
//
//     SqliteTransaction tx(LocalDb::instance()._database());
//     LocalDb::instance().upsertRows("customers", {row});
//     Outbox::enqueue(OutboxKind::createCustomer, {{"customers", id}}, false, opId, payload, shopId,
//                     "customers", id);
//     tx.commit();
//
// The counts are refreshed inside the call and so already include the uncommitted row; a caller
// that rolls its transaction back afterwards should call refreshCounts().
class Outbox {
public:
    // The number of "pending" and "failed" ops of the current shop scope; set by refreshCounts(),
    // and moved by the operations below where they change one op's status or membership (they
    // count the queue again when the database was opened anew or the shop changed since).
    static Observable<int>& pendingCount();
    static Observable<int>& failedCount();

    // A new client operation id: a random version-4 UUID, 36 characters.
    static QString newOpId();

    // Who makes the writes queued from now on: the signed-in member's user id (start-up points it
    // at the member session), stored with each queued write as its maker; none until set, and an
    // empty id stores none.
    static void setMakerSource(std::function<QString()> source);

    // applied true (the backend already accepted the write): records localRows as pending drops
    // for the next pull and nothing else. applied false: queues the op as "pending" at the end
    // of the queue (the payload gets "_local_rows" always, "_remap_table"/"_remap_local_id" when
    // given, "_made_by" when the maker is known) and refreshes the counts. Re-queuing an op id
    // replaces that row whole.
    // A queued write needs a shop: an empty shopId fails with StateError and writes nothing.
    static void enqueue(OutboxKind kind, const QList<LocalRowRef>& localRows, bool applied, const QString& opId,
                        const QJsonObject& payload, const QString& shopId,
                        const std::optional<QString>& remapTable = std::nullopt,
                        const std::optional<QString>& remapLocalId = std::nullopt);

    // Every op of the scope, whatever its status, by seq then created_at.
    static QList<OutboxOp> all();
    // The same ops in the same order, read without their payloads (no payload, local rows,
    // remap or shop): what a list of the queue shows, cheap to read and to hold for a long queue.
    static QList<OutboxOp> listed();
    // The ops of the scope that also match extraClause (fixed SQL of the program's own, e.g.
    // "status = 'pending'"), by seq then created_at; limit 0 means all.
    static QList<OutboxOp> _query(const QString& extraClause = {}, int limit = 0);
    // The first pending op of the scope, if any.
    static std::optional<OutboxOp> nextPending();

    static void refreshCounts();
    // The waiting and failed ops that the current scope leaves out: another shop's, or every
    // one when no shop is stored. They stay queued until their shop is the current one again.
    static int outsideScopeCount();
    // The "pending" and "failed" ops of the given shop, whatever the current scope (a shop the
    // member has just left).
    static int unsentCountOf(const QString& shopId);

    // A failed attempt that will be retried: attempts + (countAttempt ? 1 : 0), the error text and
    // the time; the status stays pending and the counts stay.
    static void markRetryable(const QString& opId, const QString& error, bool countAttempt);
    // Sets the op aside as failed (attempts + 1), then refreshes the counts.
    static void markFailed(const QString& opId, const QString& error);
    // Deletes the op (accepted by the backend), then refreshes the counts.
    static void remove(const QString& opId);
    // A failed op becomes pending again (attempts and last error kept), then refreshes the counts.
    static void retry(const QString& opId);
    // Every failed op of the scope becomes pending again (attempts and last errors kept), in one
    // statement; then refreshes the counts. Answers how many.
    static int retryAllFailed();
    // Drops the op and deletes the optimistic local rows it lists (only when the op is in the
    // current scope), then refreshes the counts.
    static void discard(const QString& opId);

    // The error text an empty shop id gets from enqueue().
    static const QString& noShopMessage();
};
