/*
 * Keeps business writes in the SQL table _outbox until they are sent, in the order they were
 * queued. A write enters as pending at the end; the sender's side takes the first pending op and
 * then removes it, leaves it pending for another try or sets it aside as failed. Reading the queue
 * goes through the shop stored in the local database, so a change of shop changes what is visible
 * without touching the rows. A change that can alter the counts reads the op's state first, runs
 * its SQL and then moves the two observable counts by the difference, or recounts when that is not
 * possible.
 */
#include "data/outbox.h"

#include "data/local_db.h"
#include "data/sqlite_db.h"
#include "ground/failures.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUuid>

namespace {

// The outer brackets matter: callers put AND or NOT in front, which without them would bind to the
// first half only. It holds one placeholder, for the shop.
const QString kScopeClause = QStringLiteral("(shop_id IS NULL OR shop_id = ?)");

// The stored shop, or nothing (the outbox then reads as empty).
std::optional<QString> scopeShop()
{
    auto shop = LocalDb::instance().getMeta(QStringLiteral("shop_id"));
    // An empty stored shop counts as none; otherwise the queries would run and still return the
    // rows whose shop_id is NULL.
    if (shop && shop->isEmpty())
        return std::nullopt;
    return shop;
}

qint64 nowMs() { return QDateTime::currentMSecsSinceEpoch(); }

// Shared by setMakerSource(), which assigns through the reference, and enqueue(), which calls it.
// Being a local static, it is built on first use and so is ready whenever start-up sets it.
std::function<QString()>& outboxMakerSource()
{
    static std::function<QString()> source;
    return source;
}

int countWhere(SqliteDb& db, const QString& status, const QString& shop)
{
    // The values are bound in the order of the placeholders: the status first, then the shop
    // inside the scope clause.
    const SqlValue n = db.scalar(QStringLiteral("SELECT COUNT(*) FROM _outbox WHERE status = ? AND ") + kScopeClause,
                                 {status, shop});
    return std::holds_alternative<qint64>(n) ? int(std::get<qint64>(n)) : 0;
}

// What the counts were last read from: one opening of the database and the shop in scope. While
// both hold, a change to one op moves the counts by that op alone, without counting the queue
// again: a count reads every queued op, so recounting after each write would make every write
// slower than the one before.
struct OutboxCountsBasis {
    // Compared with LocalDb's openGeneration(); a different number means the counts came from an
    // earlier opening and cannot be moved by one op.
    quint64 generation = 0;
    QString shop;
};

// Empty until the first refreshCounts(), and again after a refresh that found no shop; both make
// the next change count in full.
std::optional<OutboxCountsBasis>& outboxCountsBasis()
{
    static std::optional<OutboxCountsBasis> basis;
    return basis;
}

// An op's status and shop, as far as the counts are concerned.
struct OutboxCountedOp {
    QString status;
    std::optional<QString> shop;
};

// Gives nothing when no such row exists. That is the state before a new op is inserted and after
// an op is deleted, so adding and removing need no case of their own in the counts.
std::optional<OutboxCountedOp> outboxCountedOp(const QString& opId)
{
    auto statement = LocalDb::instance()._database().cached(QStringLiteral("SELECT status, shop_id FROM _outbox WHERE id = ?"));
    statement->bind(1, opId);
    std::optional<OutboxCountedOp> op;
    if (statement->step())
        op = OutboxCountedOp{statement->columnText(0),
                             statement->isNull(1) ? std::nullopt : std::optional<QString>(statement->columnText(1))};
    // The columns are read before the reset, which ends the current row. The statement is cached
    // and used again, and SQLite refuses to bind a statement that is still in the middle of a run.
    statement->reset();
    return op;
}

// After a change to one op, whose state before it was before: moves the counts by that op alone
// while they were read from this opening of the database and for this shop; counts them again
// otherwise.
void outboxMoveCounts(const QString& opId, const std::optional<OutboxCountedOp>& before)
{
    const auto shop = scopeShop();
    const std::optional<OutboxCountsBasis>& basis = outboxCountsBasis();
    // The SQL change has already run at this point, so a full recount includes it and nothing may
    // be added afterwards.
    if (!shop || !basis || basis->generation != LocalDb::instance().openGeneration() || basis->shop != *shop) {
        Outbox::refreshCounts();
        return;
    }
    int pending = Outbox::pendingCount().value();
    int failed = Outbox::failedCount().value();
    // Takes the old state out and puts the new one in. With 3 pending and 1 failed, marking a
    // pending op failed gives 2 and 2; queuing a pending op again under its id gives -1 + 1, no
    // change.
    const auto count = [&](const std::optional<OutboxCountedOp>& op, int sign) {
        // Mirrors kScopeClause: an op without a shop counts under every shop, an op of another
        // shop under none but its own. The two must stay in step, or moved counts would drift from
        // recounted ones.
        if (!op || (op->shop && *op->shop != *shop))
            return;
        if (op->status == QLatin1String("pending"))
            pending += sign;
        else if (op->status == QLatin1String("failed"))
            failed += sign;
    };
    count(before, -1);
    count(outboxCountedOp(opId), +1);
    Outbox::pendingCount().set(pending);
    Outbox::failedCount().set(failed);
}

}  // namespace

Observable<int>& Outbox::pendingCount()
{
    static Observable<int> count(0);
    return count;
}

Observable<int>& Outbox::failedCount()
{
    static Observable<int> count(0);
    return count;
}

const QString& Outbox::noShopMessage()
{
    static const QString message = QStringLiteral(
        "This write was not saved: this device has not yet loaded the signed-in account's shop from the server. "
        "Connect to the internet once so that the shop loads, then try again.");
    return message;
}

QString Outbox::newOpId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

void Outbox::setMakerSource(std::function<QString()> source) { outboxMakerSource() = std::move(source); }

void Outbox::enqueue(OutboxKind kind, const QList<LocalRowRef>& localRows, bool applied, const QString& opId,
                     const QJsonObject& payload, const QString& shopId, const std::optional<QString>& remapTable,
                     const std::optional<QString>& remapLocalId)
{
    LocalDb& local = LocalDb::instance();
    // An applied write leaves before the checks below, so it needs neither a shop nor an operation
    // id here.
    if (applied) {
        QList<PendingDrop> drops;
        drops.reserve(localRows.size());
        for (const LocalRowRef& ref : localRows)
            drops.append(PendingDrop{ref.table, ref.pk});
        local.recordPendingDrops(drops);
        return;
    }
    // A write without a shop would be counted under every shop and could be sent under
    // another shop's session.
    if (shopId.trimmed().isEmpty())
        throw StateError(noShopMessage());
    if (opId.isEmpty())
        throw ArgumentError(QStringLiteral("A queued write needs an operation id"));

    QJsonObject stored = payload;
    QJsonArray rows;
    for (const LocalRowRef& ref : localRows)
        rows.append(ref.toJson());
    // Inserted into a copy of the payload after the caller's own keys, so a caller's key of the
    // same name would be replaced. OutboxOp::_fromRow() takes these keys out again.
    stored.insert(OutboxOp::kLocalRowsKey, rows);
    if (remapTable)
        stored.insert(OutboxOp::kRemapTableKey, *remapTable);
    if (remapLocalId)
        stored.insert(OutboxOp::kRemapLocalIdKey, *remapLocalId);
    // The maker goes with the write, so whoever is signed in when it is sent (another cashier
    // on a shared till, a member who retries it) sends it in the maker's name.
    if (const QString maker = outboxMakerSource() ? outboxMakerSource()() : QString(); !maker.isEmpty())
        stored.insert(OutboxOp::kMadeByKey, maker);

    // Must be read before the INSERT OR REPLACE, which overwrites a row with the same id. A failed
    // op queued again is then taken off the failed count as well as added to the pending one.
    const std::optional<OutboxCountedOp> before = outboxCountedOp(opId);
    // The order comes from seq and not from the clock, so setting the device time back cannot
    // reorder the queue. An empty table gives 0 + 1 = 1, a highest seq of 7 gives 8. An op queued
    // again also moves to the end and starts again at 0 attempts.
    local._database().exec(
        QStringLiteral("INSERT OR REPLACE INTO _outbox (id, kind, payload, created_at, status, attempts, shop_id, seq) "
                       "VALUES (?, ?, ?, ?, ?, ?, ?, (SELECT COALESCE(MAX(seq), 0) + 1 FROM _outbox))"),
        {opId, OutboxKindName::wire(kind), QString::fromUtf8(QJsonDocument(stored).toJson(QJsonDocument::Compact)),
         nowMs(), QStringLiteral("pending"), qint64(0), shopId});
    outboxMoveCounts(opId, before);
}

QList<OutboxOp> Outbox::all() { return _query(); }

QList<OutboxOp> Outbox::listed()
{
    const auto shop = scopeShop();
    if (!shop)
        return {};
    SqliteStatement statement = LocalDb::instance()._database().prepare(
        QStringLiteral("SELECT ") + OutboxOp::kListedColumns + QStringLiteral(" FROM _outbox WHERE ") + kScopeClause +
        QStringLiteral(" ORDER BY seq ASC, created_at ASC"));
    statement.bind(1, *shop);
    QList<OutboxOp> ops;
    while (statement.step())
        ops.append(OutboxOp::_fromListedRow(statement));
    return ops;
}

// Only the shop is bound, as parameter 1, so extraClause must not contain a placeholder. It is
// joined with AND without brackets, so a top-level OR in it would reach past the shop scope.
QList<OutboxOp> Outbox::_query(const QString& extraClause, int limit)
{
    const auto shop = scopeShop();
    if (!shop)
        return {};
    QString sql = QStringLiteral("SELECT ") + OutboxOp::kColumns + QStringLiteral(" FROM _outbox WHERE ");
    if (!extraClause.isEmpty())
        sql += extraClause + QStringLiteral(" AND ");
    sql += kScopeClause + QStringLiteral(" ORDER BY seq ASC, created_at ASC");
    if (limit > 0)
        sql += QStringLiteral(" LIMIT %1").arg(limit);
    SqliteStatement statement = LocalDb::instance()._database().prepare(sql);
    statement.bind(1, *shop);
    QList<OutboxOp> ops;
    while (statement.step())
        ops.append(OutboxOp::_fromRow(statement));
    return ops;
}

// Failed ops are passed over, so an op set aside does not hold up those queued after it.
std::optional<OutboxOp> Outbox::nextPending()
{
    const QList<OutboxOp> ops = _query(QStringLiteral("status = 'pending'"), 1);
    if (ops.isEmpty())
        return std::nullopt;
    return ops.first();
}

void Outbox::refreshCounts()
{
    const auto shop = scopeShop();
    if (!shop) {
        // Forgetting the basis makes the first change after a shop is stored count the queue,
        // instead of building on these zeros.
        outboxCountsBasis().reset();
        pendingCount().set(0);
        failedCount().set(0);
        return;
    }
    SqliteDb& db = LocalDb::instance()._database();
    pendingCount().set(countWhere(db, QStringLiteral("pending"), *shop));
    failedCount().set(countWhere(db, QStringLiteral("failed"), *shop));
    // Recorded after both counts are read, since it vouches for them in later moves.
    outboxCountsBasis() = OutboxCountsBasis{LocalDb::instance().openGeneration(), *shop};
}

int Outbox::outsideScopeCount()
{
    const auto shop = scopeShop();
    SqliteDb& db = LocalDb::instance()._database();
    const QString waiting = QStringLiteral("SELECT COUNT(*) FROM _outbox WHERE status IN ('pending', 'failed')");
    // With a shop stored, NOT leaves rows of other shops only: a NULL shop_id satisfies the scope
    // clause and so is never outside it. Without one, every waiting or failed row counts.
    const SqlValue n = shop ? db.scalar(waiting + QStringLiteral(" AND NOT ") + kScopeClause, {*shop}) : db.scalar(waiting);
    return std::holds_alternative<qint64>(n) ? int(std::get<qint64>(n)) : 0;
}

int Outbox::unsentCountOf(const QString& shopId)
{
    if (shopId.isEmpty())
        return 0;
    SqliteDb& db = LocalDb::instance()._database();
    // Uses the same clause as the scope counts, so rows without a shop are included.
    return countWhere(db, QStringLiteral("pending"), shopId) + countWhere(db, QStringLiteral("failed"), shopId);
}

// The status and seq stay as they are, so nextPending() offers the same op again before any later
// one.
void Outbox::markRetryable(const QString& opId, const QString& error, bool countAttempt)
{
    LocalDb::instance()._database().exec(
        QStringLiteral("UPDATE _outbox SET attempts = attempts + ?, last_error = ?, last_attempt_at = ? WHERE id = ?"),
        {qint64(countAttempt ? 1 : 0), error, nowMs(), opId});
}

void Outbox::markFailed(const QString& opId, const QString& error)
{
    const std::optional<OutboxCountedOp> before = outboxCountedOp(opId);
    LocalDb::instance()._database().exec(
        QStringLiteral("UPDATE _outbox SET status = 'failed', attempts = attempts + 1, last_error = ?, "
                       "last_attempt_at = ? WHERE id = ?"),
        {error, nowMs(), opId});
    outboxMoveCounts(opId, before);
}

void Outbox::remove(const QString& opId)
{
    const std::optional<OutboxCountedOp> before = outboxCountedOp(opId);
    LocalDb::instance()._database().exec(QStringLiteral("DELETE FROM _outbox WHERE id = ?"), {opId});
    outboxMoveCounts(opId, before);
}

// The op keeps its seq and returns to its old place: a retried op with seq 4 goes before a pending
// one with seq 9.
void Outbox::retry(const QString& opId)
{
    const std::optional<OutboxCountedOp> before = outboxCountedOp(opId);
    LocalDb::instance()._database().exec(QStringLiteral("UPDATE _outbox SET status = 'pending' WHERE id = ?"), {opId});
    outboxMoveCounts(opId, before);
}

int Outbox::retryAllFailed()
{
    const auto shop = scopeShop();
    if (!shop)
        return 0;
    SqliteDb& db = LocalDb::instance()._database();
    // Counted before the update, because afterwards no row in scope is failed any more.
    const int failed = countWhere(db, QStringLiteral("failed"), *shop);
    db.exec(QStringLiteral("UPDATE _outbox SET status = 'pending' WHERE status = 'failed' AND ") + kScopeClause, {*shop});
    // Many ops may have changed at once, so the counts are read anew instead of moved op by op.
    refreshCounts();
    return failed;
}

void Outbox::discard(const QString& opId)
{
    LocalDb& local = LocalDb::instance();
    // Goes through all() because listed() leaves out the local rows. The list of rows is stored in
    // the op itself, so it has to be read before remove() deletes it.
    for (const OutboxOp& op : all()) {
        if (op.id != opId)
            continue;
        for (const LocalRowRef& ref : op.localRows)
            local.deleteLocalRow(ref.table, ref.pk);  // a table without a local copy does nothing
        break;
    }
    remove(opId);
}
