/*
 * Drives the device's queue of unsent writes directly against a real SQLite file, with no backend
 * and no sending. Each test queues operations through Outbox, changes their state, then checks the
 * outcome both through the Outbox calls and by SQL on the _outbox table, which also shows rows of
 * other shops. LocalDb and Outbox are shared by the whole process, so init gives each test a new
 * database and shop before anything is queued, and cleanup closes it. The shop stored in the
 * database's meta decides which rows the Outbox calls list and count.
 */
#include "data/local_db.h"
#include "data/outbox.h"
#include "data/sqlite_db.h"
#include "data/sqlite_transaction.h"
#include "ground/failures.h"
#include "support/test_support.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <sqlite3.h>

namespace {

// Stored as the current shop by init, so writes queued under it are in scope; those under kOther
// share the table but are out of scope.
const QString kShop = QStringLiteral("shop-A");
const QString kOther = QStringLiteral("shop-B");

SqliteDb& db() { return LocalDb::instance()._database(); }

// Reads the payload column as it lies in the table, with the underscore keys that Outbox::all()
// takes out. The id must exist: std::get throws if the value is not text.
QJsonObject storedPayload(const QString& id)
{
    const SqlValue v = db().scalar(QStringLiteral("SELECT payload FROM _outbox WHERE id = ?"), {id});
    return QJsonDocument::fromJson(std::get<QString>(v).toUtf8()).object();
}

// Gives -1 for NULL or any other non-integer value, so a missing value fails a comparison instead
// of throwing. A COUNT can never be -1.
qint64 intOf(const QString& sql, const QList<SqlValue>& params = {})
{
    const SqlValue v = db().scalar(sql, params);
    return std::holds_alternative<qint64>(v) ? std::get<qint64>(v) : -1;
}

QStringList ids(const QList<OutboxOp>& ops)
{
    QStringList out;
    for (const OutboxOp& op : ops)
        out << op.id;
    return out;
}

// The false argument makes enqueue keep a queued row; with true it only records local rows to
// drop, as appliedEnqueueRecordsDropsOnly shows.
void queue(const QString& id, const QString& shop, OutboxKind kind = OutboxKind::expense, QList<LocalRowRef> rows = {})
{
    Outbox::enqueue(kind, rows, false, id, QJsonObject{{"p_amount", 5}}, shop);
}

}  // namespace

class TestOutbox : public QObject {
    Q_OBJECT

private:
    // Held as a member because the directory is deleted with its object, and the database file in
    // it must last until cleanup has closed it.
    std::unique_ptr<QTemporaryDir> m_dir;

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        // The path has to be set before init opens the database, and the shop can be stored only
        // once it is open.
        LocalDb::instance().setPath(m_dir->filePath(QStringLiteral("local.db")));
        LocalDb::instance().init();
        LocalDb::instance().setMeta(QStringLiteral("shop_id"), kShop);
        // The counts are held outside the database file, so they are read again here; otherwise a
        // test could start with the numbers of the one before.
        Outbox::refreshCounts();
    }
    void cleanup() { LocalDb::instance().close(); }

    void wireNamesRoundTrip()
    {
        // Visits the values 0 to kCount - 2, leaving out the last one; each must survive the trip
        // to its wire name and back and name a server function.
        for (int i = 0; i < OutboxKindName::kCount - 1; ++i) {
            const auto kind = OutboxKind(i);
            QCOMPARE(OutboxKindName::fromWire(OutboxKindName::wire(kind)), kind);
            QVERIFY(!OutboxKindName::function(kind).isEmpty());
        }
        QCOMPARE(OutboxKindName::wire(OutboxKind::supplierCreditTxn), QStringLiteral("supplier_credit_txn"));
        QCOMPARE(OutboxKindName::function(OutboxKind::supplierCreditTxn), QStringLiteral("record_supplier_credit_txn_v3"));
        QCOMPARE(OutboxKindName::function(OutboxKind::expense), QStringLiteral("insert_expense_v2"));
        QCOMPARE(OutboxKindName::text(OutboxKind::stockIn), QStringLiteral("OutboxKind.stockIn"));
        // Wire names match exactly: a capital letter or a stray space is enough to make the kind
        // unknown, and so is an empty name.
        for (const char* odd : {"Checkout", " checkout", "checkout ", "unknown", ""})
            QCOMPARE(OutboxKindName::fromWire(QString::fromLatin1(odd)), OutboxKind::unknown);
    }

    void queuedPayloadCarriesBookkeepingAndReadsBack()
    {
        const QString id = Outbox::newOpId();
        QCOMPARE(id.size(), 36);
        Outbox::enqueue(OutboxKind::createCustomer, {{"customers", "local:c1"}, {"credit_payments", "local:p1"}}, false, id,
                        QJsonObject{{"p_name", "Ma Hla"}}, kShop, QStringLiteral("customers"), QStringLiteral("local:c1"));
        // The local rows and the remap target travel inside the stored payload under underscore
        // keys, next to the function's own parameters.
        const QJsonObject stored = storedPayload(id);
        QCOMPARE(stored.value("_local_rows").toArray().size(), 2);
        QCOMPARE(stored.value("_remap_table").toString(), QStringLiteral("customers"));

        const QList<OutboxOp> ops = Outbox::all();
        QCOMPARE(ops.size(), 1);
        const OutboxOp& op = ops.first();
        QCOMPARE(op.kind, OutboxKind::createCustomer);
        // Reading back moves the bookkeeping into the op's own fields, so the payload is again
        // exactly what was queued.
        QCOMPARE(op.payload, (QJsonObject{{"p_name", "Ma Hla"}}));
        QCOMPARE(op.localRows, (QList<LocalRowRef>{{"customers", "local:c1"}, {"credit_payments", "local:p1"}}));
        QCOMPARE(op.remapLocalId, std::optional<QString>("local:c1"));
        QCOMPARE(op.status, QStringLiteral("pending"));
        QCOMPARE(op.attempts, 0);
        QVERIFY(!op.lastError);

        // Without remap values and rows the payload still lists an empty array and nothing else.
        queue(QStringLiteral("plain"), kShop);
        const QJsonObject plain = storedPayload(QStringLiteral("plain"));
        QCOMPARE(plain.value("_local_rows").toArray().size(), 0);
        QVERIFY(!plain.contains("_remap_table") && !plain.contains("_remap_local_id"));
    }

    void scopeOrderAndCounts()
    {
        QSignalSpy pendingSpy(&Outbox::pendingCount(), &ObservableBase::changed);
        queue("a", kShop);
        queue("x", kOther);
        queue("b", kShop);
        // Inserted past Outbox, which leaves shop and status to the column defaults and the counts
        // untouched; hence the refreshCounts call that follows.
        db().exec(QStringLiteral("INSERT INTO _outbox (id, kind, payload, created_at, seq) VALUES ('legacy', 'expense', '{}', 1, 0)"));
        Outbox::refreshCounts();
        // The legacy row (NULL shop, seq 0) is in every scope and first; the other shop's is not listed.
        QCOMPARE(ids(Outbox::all()), (QStringList{"legacy", "a", "b"}));
        QCOMPARE(Outbox::pendingCount().value(), 3);
        // The spy needs only one signal, since how many times the count is announced along the way
        // is not fixed here.
        QVERIFY(pendingSpy.count() >= 1);
        // Sequence numbers run over the whole table, other shops included.
        QCOMPARE(intOf("SELECT seq FROM _outbox WHERE id = 'b'"), 3);

        // Moves one write from pending to failed: the pending count goes from 3 to 2, leaving
        // legacy and b.
        Outbox::markFailed("a", "refused");
        QCOMPARE(Outbox::pendingCount().value(), 2);
        QCOMPARE(Outbox::failedCount().value(), 1);
        QCOMPARE(Outbox::nextPending()->id, QStringLiteral("legacy"));

        // Without a stored shop the outbox reads as empty.
        LocalDb::instance().setMeta(QStringLiteral("shop_id"), std::nullopt);
        Outbox::refreshCounts();
        QVERIFY(Outbox::all().isEmpty());
        QCOMPARE(Outbox::pendingCount().value(), 0);
        QCOMPARE(Outbox::failedCount().value(), 0);
        QVERIFY(!Outbox::nextPending());
    }

    // Finding the next write to send costs the same however long the queue behind it: with
    // 4,000 writes waiting it does no more work than with 400 (counted in SQLite's steps).
    void nextPendingCostsTheSameForAnyQueue()
    {
        const auto stepsOfNextPending = [] {
            int steps = 0;
            // SQLite calls the handler once per 100 virtual machine instructions. The lambda adds
            // one and returns 0, because a non-zero result would interrupt the query.
            sqlite3_progress_handler(db().handle(), 100, [](void* n) { return ++*static_cast<int*>(n), 0; }, &steps);
            const auto next = Outbox::nextPending();
            // The handler holds a pointer to the local counter, so it is removed before the lambda
            // returns.
            sqlite3_progress_handler(db().handle(), 0, nullptr, nullptr);
            return next ? steps : -1;
        };
        int queued = 0;
        // The counter is captured by reference, so the second call adds only op-400 to op-3999.
        // One transaction around the loop spares a commit for each row.
        const auto queueUpTo = [&queued](int n) {
            SqliteTransaction tx(db());
            for (; queued < n; ++queued)
                queue(QStringLiteral("op-%1").arg(queued), kShop);
            tx.commit();
        };
        queueUpTo(400);
        const int small = stepsOfNextPending();
        queueUpTo(4000);
        const int big = stepsOfNextPending();
        QVERIFY(small >= 0);
        // The margin of 2 allows about 200 more instructions, far below what a scan of 3,600
        // further rows would take.
        QVERIFY2(big <= small + 2, qPrintable(QStringLiteral("%1 steps of 100 with 400 waiting, %2 with 4000").arg(small).arg(big)));
        QCOMPARE(Outbox::nextPending()->id, QStringLiteral("op-0"));
    }

    void requeueMovesToEnd()
    {
        queue("a", kShop);
        queue("b", kShop);
        Outbox::markRetryable("a", "timeout", true);
        // Queuing an id that is already there replaces its row: it gets a new place behind b, and
        // the attempt counted by markRetryable is gone.
        queue("a", kShop);
        QCOMPARE(ids(Outbox::all()), (QStringList{"b", "a"}));
        QCOMPARE(Outbox::all().last().attempts, 0);
    }

    void retryAndAttempts()
    {
        queue("a", kShop);
        // The last argument says whether the try counts. With false the error and the time are
        // stored but attempts stays 0; the timeout below makes it 1 and markFailed makes it 2.
        Outbox::markRetryable("a", "offline", false);
        QCOMPARE(Outbox::all().first().attempts, 0);
        QCOMPARE(Outbox::all().first().lastError, std::optional<QString>("offline"));
        QVERIFY(intOf("SELECT last_attempt_at FROM _outbox WHERE id = 'a'") > 0);
        Outbox::markRetryable("a", "timeout", true);
        Outbox::markFailed("a", "bad input");
        OutboxOp op = Outbox::all().first();
        QVERIFY(op.isFailed());
        QCOMPARE(op.attempts, 2);
        // Retry changes only the status, so the history of 2 attempts and the last error stays
        // readable while the write waits again.
        Outbox::retry("a");
        op = Outbox::all().first();
        QVERIFY(!op.isFailed());
        QCOMPARE(op.attempts, 2);
        QCOMPARE(op.lastError, std::optional<QString>("bad input"));
        QCOMPARE(Outbox::pendingCount().value(), 1);
        QCOMPARE(Outbox::failedCount().value(), 0);
    }

    // Retry all wakes the failed writes of the current shop only, keeping their attempts and
    // errors; another shop's failed write on the device stays as it is.
    void retryAllFailedStaysInScope()
    {
        for (const char* id : {"a", "b", "other"})
            queue(id, id == QLatin1String("other") ? kOther : kShop);
        queue("waiting", kShop);
        for (const char* id : {"a", "b", "other"})
            Outbox::markFailed(id, "refused");
        QCOMPARE(Outbox::failedCount().value(), 2);
        QCOMPARE(Outbox::retryAllFailed(), 2);
        QCOMPARE(Outbox::failedCount().value(), 0);
        // The two woken writes and the one that was waiting all along.
        QCOMPARE(Outbox::pendingCount().value(), 3);
        QCOMPARE(Outbox::all().first().attempts, 1);
        QCOMPARE(Outbox::all().first().lastError, std::optional<QString>("refused"));
        // Asked of the table itself, since Outbox::all() does not list another shop's writes.
        QCOMPARE(intOf("SELECT COUNT(*) FROM _outbox WHERE id = 'other' AND status = 'failed'"), 1);
    }

    void discardDeletesListedRowsInScopeOnly()
    {
        LocalDb& local = LocalDb::instance();
        local.upsertRows("expenses", {Row{{"id", "local:e1"}, {"_pending", true}}, Row{{"id", "local:e2"}, {"_pending", true}}});
        // The second reference names a table that does not exist; discard must pass over it and
        // still delete the expense row.
        queue("mine", kShop, OutboxKind::expense, {{"expenses", "local:e1"}, {"no_such_table", "z"}});
        queue("theirs", kOther, OutboxKind::expense, {{"expenses", "local:e2"}});
        Outbox::discard("mine");
        // The queued row goes even though it belongs to another shop, which is why the table ends
        // up empty; only the deletion of local rows depends on the scope.
        Outbox::discard("theirs");
        QVERIFY(!local.readRow("expenses", "local:e1"));
        QVERIFY(local.readRow("expenses", "local:e2"));  // not in scope: its rows stay
        QCOMPARE(intOf("SELECT COUNT(*) FROM _outbox"), 0);
        QCOMPARE(Outbox::pendingCount().value(), 0);
    }

    void appliedEnqueueRecordsDropsOnly()
    {
        Outbox::enqueue(OutboxKind::checkout, {}, true, "op", {}, kShop);
        // With no local rows listed there is nothing to drop later, so nothing is recorded.
        QCOMPARE(LocalDb::instance().pendingDropCount(), 0);
        // An empty shop is accepted here because no row is queued; compare queuedWriteNeedsShop.
        // The two listed rows give the two pending drops, and the remap values add none.
        Outbox::enqueue(OutboxKind::checkout, {{"sales_receipts", "r1"}, {"stock_movements", "m1"}}, true, "op", {}, QString(),
                        QStringLiteral("customers"), QStringLiteral("local:c"));
        QCOMPARE(LocalDb::instance().pendingDropCount(), 2);
        QCOMPARE(intOf("SELECT COUNT(*) FROM _outbox"), 0);
    }

    void queuedWriteNeedsShop()
    {
        // A shop of spaces alone counts as no shop. The check comes before any write, so the table
        // is still empty at the end.
        const auto error = failureOf([] { queue("a", QStringLiteral("  ")); });
        QVERIFY(error);
        try {
            std::rethrow_exception(error);
        } catch (const StateError& e) {
            QCOMPARE(e.message(), Outbox::noShopMessage());
        }
        QCOMPARE(intOf("SELECT COUNT(*) FROM _outbox"), 0);
    }

    // A write keeps its local rows and its queued op in one transaction of its own.
    void enqueueJoinsCallersTransaction()
    {
        LocalDb& local = LocalDb::instance();
        {
            // Leaving the block without commit rolls back all three: the customer row, the queued
            // write and the recorded drop.
            SqliteTransaction tx(db());
            local.upsertRows("customers", {Row{{"id", "local:c"}, {"name", "A"}}});
            queue("a", kShop);
            Outbox::enqueue(OutboxKind::checkout, {{"sales_receipts", "r1"}}, true, "b", {}, kShop);
            // Dropped with the transaction.
        }
        // The rollback undoes rows but not the counts held in memory, so they are read again
        // before the second half.
        Outbox::refreshCounts();
        QCOMPARE(intOf("SELECT COUNT(*) FROM _outbox"), 0);
        QCOMPARE(local.pendingDropCount(), 0);
        QVERIFY(!local.readRow("customers", "local:c"));
        {
            SqliteTransaction tx(db());
            local.upsertRows("customers", {Row{{"id", "local:c"}, {"name", "A"}}});
            queue("a", kShop);
            tx.commit();
        }
        // The count is right after the commit with no refreshCounts call from the test.
        QCOMPARE(Outbox::pendingCount().value(), 1);
        QVERIFY(local.readRow("customers", "local:c"));
    }
};

TOLVANE_TEST_MAIN(TestOutbox)
#include "tst_outbox.moc"
