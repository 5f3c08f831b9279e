// The sync engine against the stand-in backend over a loopback socket: push order, refusals and
// the retry policy, dropped connections mid-push and mid-pull with exactly-once delivery and a
// converging mirror, keyset paging over equal stamps, throttling, single flight and realtime.
#include "core/services/error_reporting.h"
#include "data/connectivity_service.h"
#include "data/local_db.h"
#include "data/outbox.h"
#include "data/sqlite_db.h"
#include "data/sqlite_transaction.h"
#include "data/sync_engine.h"
#include "data/sync_retry.h"
#include "data/sync_tables.h"
#include "dev_backend.h"
#include "dev_store.h"
#include "ground/failures.h"
#include "platform/backend/backend_client.h"
#include "support/full_disk_vfs.h"
#include "support/loopback_http_server.h"
#include "support/test_support.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>

#include <algorithm>
#include <memory>

Q_DECLARE_METATYPE(std::exception_ptr)

namespace {

SqliteDb& db() { return LocalDb::instance()._database(); }

qint64 localCount(const QString& table)
{
    return std::get<qint64>(db().scalar(QStringLiteral("SELECT COUNT(*) FROM ") + table));
}

QSet<QString> localIds(const QString& table)
{
    QSet<QString> ids;
    SqliteStatement s = db().prepare(QStringLiteral("SELECT id FROM ") + table);
    while (s.step())
        ids.insert(s.columnText(0));
    return ids;
}

QSet<QString> idsOf(const QJsonArray& rows)
{
    QSet<QString> ids;
    for (const QJsonValue& row : rows) {
        const QJsonValue id = row.toObject().value(QStringLiteral("id"));
        ids.insert(id.isString() ? id.toString() : QString::number(id.toInteger()));
    }
    return ids;
}

void queueExpense(const QString& id, const QString& shop, double amount, const QString& title = {})
{
    Outbox::enqueue(OutboxKind::expense, {}, false, id, QJsonObject{{"p_title", title.isEmpty() ? id : title}, {"p_amount", amount}},
                    shop);
}

std::exception_ptr refusal(int status, const QString& code, const QString& message = QStringLiteral("x"))
{
    return std::make_exception_ptr(BackendRefusal(status, code, message));
}

OutboxOp opWithAttempts(int attempts)
{
    OutboxOp op;
    op.attempts = attempts;
    return op;
}

}  // namespace

class TestSyncEngine : public QObject {
    Q_OBJECT

private:
    // A new member of the shop, signed in on the client, and another shop (elsewhere) with an
    // item of its own; answers the member's user id.
    QString signedInMemberWithAnotherShop(QString& elsewhere)
    {
        const QString member = m_backend->createUser(QUuid::createUuid().toString(QUuid::WithoutBraces) + "@example.com",
                                                     QStringLiteral("pw-member-1"));
        m_backend->addMember(m_shop, member);
        elsewhere = m_backend->createShop(QStringLiteral("Elsewhere"), m_admin);
        m_backend->insertRows(elsewhere, QStringLiteral("items"), QJsonArray{QJsonObject{{"name_mm", "elsewhere's item"}, {"sale_price", 5}}});
        m_client->setAccessToken(m_backend->accessTokenFor(member));
        return member;
    }

    std::unique_ptr<DevBackend> m_backend;
    std::unique_ptr<BackendClient> m_client;
    QTemporaryDir m_disk;  // the local copies' disk, which fills up when a test says so
    std::unique_ptr<QTemporaryDir> m_dir;
    LoopbackHttpServer m_reports;  // stands in for the error-report service
    QString m_admin;
    QString m_shop;

    void makeShop()
    {
        m_shop = m_backend->createShop(QStringLiteral("Shop ") + QUuid::createUuid().toString(), m_admin);
        LocalDb::instance().setMeta(QStringLiteral("shop_id"), m_shop);
        SyncEngine::_setMemberShop(m_shop);
    }

    QJsonArray server(const QString& table) { return m_backend->rows(table, m_shop); }

    // The error reports received so far whose envelope names the site.
    int reportsFor(const QByteArray& site) const
    {
        int n = 0;
        for (const auto& request : m_reports.requests())
            n += request.body.contains("\"" + site + "\"") ? 1 : 0;
        return n;
    }

    // Seeds n items; all of them share one updated_at when sameStamp is set.
    void seedItems(int n, bool sameStamp)
    {
        QJsonArray rows;
        for (int i = 0; i < n; ++i)
            rows.append(QJsonObject{{"name_mm", QStringLiteral("item %1").arg(i)}, {"sale_price", i}});
        m_backend->insertRows(m_shop, QStringLiteral("items"), rows);
        if (sameStamp) {
            const QString stamp = QStringLiteral("2026-01-02T03:04:05.123456+00:00");
            m_backend->store().exec(QStringLiteral("UPDATE \"t_items\" SET doc = json_set(doc, '$.updated_at', ?), "
                                                   "updated_at = pg_ts(?) WHERE shop_id = ?"),
                                    {stamp, stamp, m_shop});
        }
    }

private slots:
    void initTestCase()
    {
        FullDiskVfs::install(m_disk.path());
        m_backend = std::make_unique<DevBackend>(DevBackend::Options{});
        QVERIFY2(m_backend->start(), qPrintable(m_backend->errorText()));
        m_admin = m_backend->createUser(QStringLiteral("owner@example.com"), QStringLiteral("pw-owner-1"));
        // A test stand-in for the expense write: refuses negative amounts for good.
        m_backend->registerRpc(
            QStringLiteral("insert_expense_v2"),
            [](RpcContext& ctx, const QJsonObject& a) -> QJsonValue {
                if (a.value(QStringLiteral("p_amount")).toDouble() < 0)
                    ctx.refuse(400, QStringLiteral("P0001"), QStringLiteral("An expense cannot be negative"));
                return ctx.insertRow(QStringLiteral("expenses"),
                                     QJsonObject{{"title", a.value(QStringLiteral("p_title"))},
                                                 {"amount", a.value(QStringLiteral("p_amount"))},
                                                 {"is_deleted", false}});
            },
            true);
        LoopbackHttpServer::Response accepted;
        accepted.body = "{}";
        m_reports.respond("/api/42/envelope/", accepted);
        ErrorReporting::start(QStringLiteral("http://pubkey@127.0.0.1:%1/42").arg(m_reports.port()));
        m_client = std::make_unique<BackendClient>(m_backend->url(), m_backend->key());
        m_client->setAccessToken(m_backend->accessTokenFor(m_admin));
        BackendClient::setShared(m_client.get());
    }

    void cleanupTestCase() { BackendClient::setShared(nullptr); }

    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>(m_disk.filePath(QStringLiteral("copy-XXXXXX")));
        LocalDb::instance().setPath(m_dir->filePath(QStringLiteral("local.db")));
        LocalDb::instance().init();
        SyncEngine::_reset();
        ConnectivityService::setWorkOffline(false);
        ConnectivityService::reportSuccess();
        m_backend->clearFaults();
        m_backend->clearRequests();
        m_client->setAccessToken(m_backend->accessTokenFor(m_admin));
        makeShop();
        Outbox::refreshCounts();
    }

    void cleanup()
    {
        SyncEngine::_reset();
        LocalDb::instance().close();
    }

    // ---- the retry policy ----

    void retryPolicy_data()
    {
        QTest::addColumn<std::exception_ptr>("error");
        QTest::addColumn<int>("attempts");
        QTest::addColumn<bool>("transient");
        QTest::addColumn<bool>("stuck");
        QTest::newRow("network") << std::make_exception_ptr(NetworkFailure("Connection refused")) << 99 << true << false;
        QTest::newRow("timeout, 23 attempts") << refusal(504, "504") << 23 << true << false;
        QTest::newRow("timeout, 24 attempts") << refusal(500, "57014", "canceling statement") << 24 << true << true;
        QTest::newRow("status only") << refusal(503, QString()) << 0 << true << false;
        QTest::newRow("08 class") << refusal(500, "08006") << 0 << true << false;
        QTest::newRow("jwt expired, many attempts") << refusal(401, "PGRST303", "JWT expired") << 50 << true << false;
        QTest::newRow("auth failure") << std::make_exception_ptr(AuthFailure("Invalid Refresh Token")) << 50 << true << false;
        QTest::newRow("text: deadlock") << refusal(400, "P0001", "Deadlock detected") << 24 << true << true;
        QTest::newRow("permanent") << refusal(400, "P0001", "An expense cannot be negative") << 0 << false << true;
        QTest::newRow("unknown kind") << std::make_exception_ptr(StateError(SyncEngine::unknownKindMessage())) << 0 << false << true;
    }
    void retryPolicy()
    {
        QFETCH(std::exception_ptr, error);
        QFETCH(int, attempts);
        QFETCH(bool, transient);
        QFETCH(bool, stuck);
        QCOMPARE(SyncRetry::isTransient(error), transient);
        if (transient)
            QCOMPARE(SyncRetry::isStuck(opWithAttempts(attempts), error), stuck);
    }

    void helpers()
    {
        QCOMPARE(SyncEngine::_withOverlap("2026-01-02T03:04:05.123456+00:00"), QStringLiteral("2026-01-02T03:03:35.123456Z"));
        QCOMPARE(SyncEngine::_withOverlap("2026-01-02T09:30:00+06:30"), QStringLiteral("2026-01-02T02:59:30.000Z"));
        QCOMPARE(SyncEngine::_withOverlap("yesterday"), QStringLiteral("yesterday"));
        QVERIFY(SyncEngine::_looksLikeBadFilter(refusal(400, "PGRST100")));
        QVERIFY(SyncEngine::_looksLikeBadFilter(refusal(500, "XX000", "Unexpected token")));
        QVERIFY(!SyncEngine::_looksLikeBadFilter(refusal(404, "42P01")));
        QVERIFY(!SyncEngine::_looksLikeBadFilter(std::make_exception_ptr(NetworkFailure("failed to parse"))));
        QCOMPARE(SyncEngine::_serverIdOf(QJsonObject{{"id", 42}}), std::optional<QString>("42"));
        QVERIFY(!SyncEngine::_serverIdOf(QJsonArray{}));

        SyncStatus s;
        s.lastError = "x";
        s.needsSetup = true;
        const SyncStatus cleared = s.copyWith(SyncPhase::pushing, std::nullopt, std::nullopt, std::nullopt, true, true);
        QVERIFY(!cleared.lastError && !cleared.needsSetup);
        QCOMPARE(cleared.phase, SyncPhase::pushing);
    }

    // ---- push ----

    // A, B, C where B is refused for good: A and C are sent, B is set aside, counts follow.
    void pushSkipsRefusedOp()
    {
        queueExpense("op-a", m_shop, 10);
        queueExpense("op-b", m_shop, -5);
        queueExpense("op-c", m_shop, 30);
        QCOMPARE(Outbox::pendingCount().value(), 3);
        const int reportsBefore = reportsFor("sync.opRejected.expense");
        runTask(SyncEngine::syncNow());
        QTRY_COMPARE(reportsFor("sync.opRejected.expense"), reportsBefore + 1);

        const QList<OutboxOp> left = Outbox::all();
        QCOMPARE(left.size(), 1);
        QCOMPARE(left.first().id, QStringLiteral("op-b"));
        QVERIFY(left.first().isFailed());
        QCOMPARE(left.first().attempts, 1);
        QVERIFY(left.first().lastError->contains("cannot be negative"));
        QCOMPARE(Outbox::pendingCount().value(), 0);
        QCOMPARE(Outbox::failedCount().value(), 1);
        QStringList titles;
        for (const QJsonValue& row : server("expenses"))
            titles << row["title"].toString();
        QCOMPARE(titles, (QStringList{"op-a", "op-c"}));
        // The cycle went on to pull them into the mirror.
        QCOMPARE(localIds("expenses"), idsOf(server("expenses")));
        QCOMPARE(SyncEngine::status().value().phase, SyncPhase::idle);
        QVERIFY(SyncEngine::status().value().lastSyncedAt);
        QVERIFY(!SyncEngine::status().value().lastError);
    }

    // A, B, C where B is refused for want of privilege (403 / 42501, as a row-level policy
    // refuses one row): the member's standing, read again at once, tells a write of its own
    // (set aside and reported, the rest sent and pulled) from a member who is not an active
    // member of the shop now (B and C wait, nothing set aside, no pull). Read after another
    // member signed in on the till (a shared till), the standing is not the sender's: an active
    // member's standing then proves nothing about the refusal, and B and C wait.
    void aPrivilegeRefusalWaitsOnlyForAMemberWhoLeft_data()
    {
        QTest::addColumn<bool>("active");
        QTest::addColumn<bool>("switched");  // another member signs in before the refusal's read answers
        QTest::newRow("active member: the row's own refusal") << true << false;
        QTest::newRow("suspended member: waits") << false << false;
        QTest::newRow("another member's active standing: waits") << true << true;
    }
    void aPrivilegeRefusalWaitsOnlyForAMemberWhoLeft()
    {
        QFETCH(bool, active);
        QFETCH(bool, switched);
        const MemberStanding standing{m_shop, active};
        int reads = 0;
        BackendClient* client = m_client.get();
        const QString next = switched ? m_backend->accessTokenFor(m_backend->createUser(
                                            QUuid::createUuid().toString(QUuid::WithoutBraces) + "@example.com", QStringLiteral("pw-next-1")))
                                      : QString();
        SyncEngine::setStandingReader([standing, &reads, client, next]() -> QCoro::Task<std::optional<MemberStanding>> {
            if (++reads == 4 && !next.isEmpty())
                client->setAccessToken(next);
            co_return standing;
        });
        queueExpense("op-a", m_shop, 10);
        queueExpense("op-b", m_shop, 20);
        queueExpense("op-c", m_shop, 30);
        m_backend->store().refuseRows(QStringLiteral("expenses"), QStringLiteral("title"), QStringLiteral("op-b"));
        const int reportsBefore = reportsFor("sync.opRejected.expense");
        runTask(SyncEngine::syncNow());
        m_backend->store().clearRowRefusals();
        SyncEngine::setStandingReader({});

        QStringList titles;
        for (const QJsonValue& row : server("expenses"))
            titles << row["title"].toString();
        // Before the push, before each write sent (the stand-in takes the published form), after
        // the refusal (the fourth), and after the pull's reads when a pull ran.
        QCOMPARE(reads, active && !switched ? 6 : 4);
        const QList<OutboxOp> left = Outbox::all();
        if (active && !switched) {
            QCOMPARE(titles, (QStringList{"op-a", "op-c"}));
            QCOMPARE(left.size(), 1);
            QVERIFY(left.first().isFailed());
            QVERIFY2(left.first().lastError->contains("row-level security policy"), qPrintable(*left.first().lastError));
            QTRY_COMPARE(reportsFor("sync.opRejected.expense"), reportsBefore + 1);
            QCOMPARE(localIds("expenses"), idsOf(server("expenses")));  // the pull ran
            QVERIFY(SyncEngine::status().value().lastSyncedAt);
        } else {
            QCOMPARE(titles, QStringList{"op-a"});
            QCOMPARE(left.size(), 2);
            QVERIFY(!left[0].isFailed() && !left[1].isFailed());
            QCOMPARE(left[0].lastError, std::optional<QString>(SyncEngine::membershipWaitMessage()));
            QCOMPARE(left[0].attempts, 0);
            QCOMPARE(m_backend->requestCount("/rest/v1/items_readable"), 0);  // no pull
            QCOMPARE(reportsFor("sync.opRejected.expense"), reportsBefore);
        }
    }

    // The server names another shop (or none) as the member's than the copy's: the cycle sends
    // nothing and pulls nothing, says why, and tells the app once.
    void aMemberElsewhereSendsAndPullsNothing_data()
    {
        QTest::addColumn<bool>("removed");
        QTest::newRow("moved to another shop") << false;
        QTest::newRow("in no shop") << true;
    }
    void aMemberElsewhereSendsAndPullsNothing()
    {
        QFETCH(bool, removed);
        const QString elsewhere = m_backend->createShop(QStringLiteral("Elsewhere"), m_admin);
        const MemberStanding standing = removed ? MemberStanding{} : MemberStanding{elsewhere, true};
        SyncEngine::setStandingReader([standing]() -> QCoro::Task<std::optional<MemberStanding>> { co_return standing; });
        int told = 0;
        SyncEngine::setShopMovedListener([&told] { ++told; });
        queueExpense("op-a", m_shop, 10);
        runTask(SyncEngine::syncNow());
        SyncEngine::setStandingReader({});
        SyncEngine::setShopMovedListener({});

        QCOMPARE(told, 1);
        QCOMPARE(m_backend->requestCount("/rest/v1/rpc/"), 0);
        QCOMPARE(m_backend->requestCount("/rest/v1/items_readable"), 0);
        QCOMPARE(Outbox::all().size(), 1);
        QVERIFY(!Outbox::all().first().isFailed());
        QCOMPARE(SyncEngine::status().value().lastError, std::optional<QString>(SyncEngine::shopMovedMessage()));
        QVERIFY(!SyncEngine::status().value().lastSyncedAt);
    }

    // A member of another shop signs in while the disk is full: the copy cannot be emptied for
    // their shop and keeps the one it holds. The engine keeps that shop too, so its next cycle,
    // once the disk has room, finds the member elsewhere and tells the app (which turns the copy
    // then), sending and pulling nothing meanwhile.
    void aCopyThatCouldNotTurnTellsTheMoveAtTheNextCycle()
    {
        seedItems(400, false);
        runTask(SyncEngine::syncNow());
        QCOMPARE(localCount(QStringLiteral("items")), 400);
        const QString elsewhere = m_backend->createShop(QStringLiteral("Elsewhere"), m_admin);
        FullDiskVfs::setFull(true);
        bool failed = false;
        try {
            SyncEngine::onShopChanged(elsewhere);
        } catch (...) {
            failed = true;
        }
        FullDiskVfs::setFull(false);
        QVERIFY(failed);
        QCOMPARE(LocalDb::instance().getMeta(QStringLiteral("shop_id")), std::optional<QString>(m_shop));

        const MemberStanding standing{elsewhere, true};
        SyncEngine::setStandingReader([standing]() -> QCoro::Task<std::optional<MemberStanding>> { co_return standing; });
        int told = 0;
        SyncEngine::setShopMovedListener([&told] { ++told; });
        queueExpense("op-a", m_shop, 10);
        m_backend->clearRequests();
        runTask(SyncEngine::syncNow());
        SyncEngine::setStandingReader({});
        SyncEngine::setShopMovedListener({});

        QCOMPARE(told, 1);
        QCOMPARE(m_backend->requestCount("/rest/v1/rpc/"), 0);
        QCOMPARE(SyncEngine::status().value().lastError, std::optional<QString>(SyncEngine::shopMovedMessage()));
        QVERIFY(m_backend->rows(QStringLiteral("expenses"), elsewhere).isEmpty());
    }

    // The member is moved to another shop on another device while a cycle reads the tables:
    // the pages read since come from the other shop. The standing read again after the last
    // page names that shop, so nothing read is applied; the app is told, as when the move is
    // found before the push. The copy holds none of the other shop's rows.
    void aMoveWhileTheTablesAreReadAppliesNothing()
    {
        QString elsewhere;
        const QString member = signedInMemberWithAnotherShop(elsewhere);
        DevBackend* backend = m_backend.get();
        const QString shop = m_shop;
        int reads = 0;
        // Read before anything is sent: the member's own shop; then moved, before the pull.
        SyncEngine::setStandingReader([&reads, backend, shop, elsewhere, member]() -> QCoro::Task<std::optional<MemberStanding>> {
            if (++reads == 1) {
                backend->addMember(elsewhere, member);
                co_return MemberStanding{shop, true};
            }
            co_return MemberStanding{elsewhere, true};
        });
        int told = 0;
        SyncEngine::setShopMovedListener([&told] { ++told; });
        runTask(SyncEngine::syncNow());
        SyncEngine::setStandingReader({});
        SyncEngine::setShopMovedListener({});

        QVERIFY(localIds(QStringLiteral("items")).intersect(idsOf(m_backend->rows(QStringLiteral("items"), elsewhere))).isEmpty());
        QCOMPARE(reads, 2);
        QCOMPARE(told, 1);
        QCOMPARE(SyncEngine::status().value().lastError, std::optional<QString>(SyncEngine::shopMovedMessage()));
        QVERIFY(!SyncEngine::status().value().lastSyncedAt);
    }

    // Moved to another shop on another device as the cycle began, and back before the pull's
    // last standing read: both reads name the copy's shop, but the pages came from the other
    // shop. None of its rows goes into the copy; the pull fails and the next one reads the
    // shop's rows.
    void movedAwayAndBackWhileTheTablesAreReadAppliesNothing()
    {
        QString elsewhere;
        const QString member = signedInMemberWithAnotherShop(elsewhere);
        m_backend->insertRows(m_shop, QStringLiteral("items"), QJsonArray{QJsonObject{{"name_mm", "the shop's item"}, {"sale_price", 7}}});
        DevBackend* backend = m_backend.get();
        const QString shop = m_shop;
        int reads = 0;
        SyncEngine::setStandingReader([&reads, backend, shop, elsewhere, member]() -> QCoro::Task<std::optional<MemberStanding>> {
            ++reads;
            backend->addMember(reads == 1 ? elsewhere : shop, member);
            co_return MemberStanding{shop, true};
        });
        int told = 0;
        SyncEngine::setShopMovedListener([&told] { ++told; });
        runTask(SyncEngine::syncNow());

        QVERIFY(localIds(QStringLiteral("items")).intersect(idsOf(m_backend->rows(QStringLiteral("items"), elsewhere))).isEmpty());
        QCOMPARE(reads, 2);
        QCOMPARE(told, 0);
        QCOMPARE(SyncEngine::status().value().lastError, std::optional<QString>(SyncEngine::otherShopReadMessage()));
        QVERIFY(!SyncEngine::status().value().lastSyncedAt);

        // The member stays: the next sync brings the shop's own rows.
        runTask(SyncEngine::syncNow());
        SyncEngine::setStandingReader({});
        SyncEngine::setShopMovedListener({});
        QVERIFY(SyncEngine::status().value().lastSyncedAt);
        QCOMPARE(localIds(QStringLiteral("items")), idsOf(m_backend->rows(QStringLiteral("items"), m_shop)));
    }

    // The session ends while a cycle waits on the member's standing (a sign-out, or another
    // cashier signing in on a shared till): the cycle sends nothing under what stands now, sets
    // nothing aside and pulls nothing; the writes go once a member of their shop is signed in.
    void aSessionEndedMidCycleSendsNothing_data()
    {
        QTest::addColumn<bool>("anotherMember");
        QTest::newRow("signed out") << false;
        QTest::newRow("another member signed in") << true;
    }
    void aSessionEndedMidCycleSendsNothing()
    {
        QFETCH(bool, anotherMember);
        QString otherShop;
        QString next;  // the token that stands once the standing has been read
        if (anotherMember) {
            const QString other = m_backend->createUser(QUuid::createUuid().toString(QUuid::WithoutBraces) + "@example.com",
                                                        QStringLiteral("pw-other-1"));
            otherShop = m_backend->createShop(QStringLiteral("Other shop"), other);
            next = m_backend->accessTokenFor(other);
        }
        BackendClient* client = m_client.get();
        const QString shop = m_shop;
        SyncEngine::setStandingReader([client, shop, next]() -> QCoro::Task<std::optional<MemberStanding>> {
            const MemberStanding standing{shop, true};  // read under the session the cycle began with
            client->setAccessToken(next);
            co_return standing;
        });
        queueExpense("op-a", m_shop, 10);
        queueExpense("op-b", m_shop, 20);
        m_backend->clearRequests();
        runTask(SyncEngine::syncNow());
        SyncEngine::setStandingReader({});

        QCOMPARE(m_backend->requestCount("/rest/v1/rpc/"), 0);
        QCOMPARE(m_backend->requestCount("/rest/v1/items_readable"), 0);
        const QList<OutboxOp> left = Outbox::all();
        QCOMPARE(left.size(), 2);
        for (const OutboxOp& op : left) {
            QVERIFY2(!op.isFailed(), qPrintable(op.lastError.value_or(QString())));
            QCOMPARE(op.attempts, 0);
        }
        QVERIFY(server("expenses").isEmpty());
        if (anotherMember)
            QVERIFY(m_backend->rows(QStringLiteral("expenses"), otherShop).isEmpty());
        QVERIFY(!SyncEngine::status().value().lastError);

        // A member of the shop signed in again: both go.
        m_client->setAccessToken(m_backend->accessTokenFor(m_admin));
        runTask(SyncEngine::syncNow());
        QCOMPARE(server("expenses").size(), 2);
        QVERIFY(Outbox::all().isEmpty());
    }

    // The server refuses the session a write goes under (no member's token, an invalid or
    // expired one, a bare 401): nothing ran, so the write is never set aside. It and the ones
    // behind it wait, uncounted, and go once the session is good again.
    void aRefusedSessionSetsNothingAside_data()
    {
        QTest::addColumn<QString>("token");  // "<key>", "<expired>", or a text sent as it is
        QTest::addColumn<int>("status");     // a refusal injected in place of the server's own (0: none)
        QTest::newRow("no member's token (PGRST302)") << "<key>" << 0;
        QTest::newRow("invalid token (PGRST301)") << "abc.def.ghi" << 0;
        QTest::newRow("expired token (PGRST303)") << "<expired>" << 0;
        QTest::newRow("401 without a code") << QString() << 401;
    }
    void aRefusedSessionSetsNothingAside()
    {
        QFETCH(QString, token);
        QFETCH(int, status);
        if (token == u"<key>")
            m_client->setAccessToken(m_backend->key());
        else if (token == u"<expired>")
            m_client->setAccessToken(m_backend->accessTokenFor(m_admin, QStringLiteral("aal1"), -10));
        else if (!token.isEmpty())
            m_client->setAccessToken(token);
        if (status)
            m_backend->injectFault("/rest/v1/rpc/insert_expense_v2", DevBackend::Fault{1, status, QString(), "Unauthorized"});
        queueExpense("op-a", m_shop, 10);
        queueExpense("op-b", m_shop, 20);
        db().exec(QStringLiteral("UPDATE _outbox SET attempts = 24"));  // a counted refusal would set it aside
        const int reportsBefore = reportsFor("sync.opRejected.expense");
        runTask(SyncEngine::syncNow());

        const QList<OutboxOp> left = Outbox::all();
        QCOMPARE(left.size(), 2);
        for (const OutboxOp& op : left) {
            QVERIFY2(!op.isFailed(), qPrintable(op.lastError.value_or(QString())));
            QCOMPARE(op.attempts, 24);
        }
        QCOMPARE(left.first().lastError, std::optional<QString>(SyncEngine::sessionWaitMessage()));
        QVERIFY(server("expenses").isEmpty());
        QCOMPARE(reportsFor("sync.opRejected.expense"), reportsBefore);

        m_client->setAccessToken(m_backend->accessTokenFor(m_admin));
        runTask(SyncEngine::syncNow());
        QCOMPARE(server("expenses").size(), 2);
        QVERIFY(Outbox::all().isEmpty());
    }

    // Ops of an unknown kind, and ops without a shop, cannot be sent: failed with a clear error.
    void unsendableOpsFail()
    {
        db().exec(QStringLiteral("INSERT INTO _outbox (id, kind, payload, created_at, shop_id, seq) VALUES "
                                 "('newer', 'frobnicate', '{}', 1, ?, 1), ('orphan', 'expense', '{\"p_amount\":1}', 1, NULL, 2)"),
                  {m_shop});
        queueExpense("fine", m_shop, 1);
        runTask(SyncEngine::syncNow());
        const QList<OutboxOp> left = Outbox::all();
        QCOMPARE(left.size(), 2);
        QCOMPARE(left[0].kind, OutboxKind::unknown);
        QCOMPARE(left[0].lastError, std::optional<QString>(SyncEngine::unknownKindMessage()));
        QCOMPARE(left[1].lastError, std::optional<QString>(SyncEngine::noShopMessage()));
        QVERIFY(left[0].isFailed() && left[1].isFailed());
        QCOMPARE(server("expenses").size(), 1);
    }

    // A server timeout counts an attempt and stops the cycle before the pull; at 24 counted
    // attempts the next timeout sets the op aside. A network error counts nothing.
    void transientFailuresAndStuckOps()
    {
        queueExpense("slow", m_shop, 1);
        db().exec(QStringLiteral("UPDATE _outbox SET attempts = 23"));
        m_backend->injectFault("/rest/v1/rpc/insert_expense_v2", DevBackend::Fault{1, 504, "504", "Gateway Timeout"});
        runTask(SyncEngine::syncNow());
        QCOMPARE(Outbox::all().first().attempts, 24);
        QVERIFY(!Outbox::all().first().isFailed());
        QCOMPARE(m_backend->requestCount("/rest/v1/items_readable"), 0);  // no pull in that cycle
        QVERIFY(SyncEngine::status().value().lastError);
        QVERIFY(ConnectivityService::isOnline());

        DevBackend::Fault drop;
        drop.dropConnection = true;
        m_backend->injectFault("/rest/v1/rpc/insert_expense_v2", drop);
        runTask(SyncEngine::syncNow());
        QCOMPARE(Outbox::all().first().attempts, 24);
        QVERIFY(!ConnectivityService::isOnline());  // the server is marked unreachable
        ConnectivityService::reportSuccess();

        m_backend->injectFault("/rest/v1/rpc/insert_expense_v2", DevBackend::Fault{1, 504, "504", "Gateway Timeout"});
        runTask(SyncEngine::syncNow());
        QVERIFY(Outbox::all().first().isFailed());
        QCOMPARE(Outbox::all().first().attempts, 25);
    }

    // The connection drops after the server applied the third write: the resend under the same
    // op id is answered from the server's record, so every write lands exactly once.
    void droppedConnectionMidPush()
    {
        for (int i = 1; i <= 5; ++i)
            queueExpense(QStringLiteral("op-%1").arg(i), m_shop, i);
        DevBackend::Fault pass;
        pass.count = 2;
        pass.delayMs = 1;
        DevBackend::Fault drop;
        drop.dropConnection = true;
        drop.applyBeforeDrop = true;
        m_backend->injectFault("/rest/v1/rpc/insert_expense_v2", pass);
        m_backend->injectFault("/rest/v1/rpc/insert_expense_v2", drop);
        runTask(SyncEngine::syncNow());
        QCOMPARE(server("expenses").size(), 3);
        QCOMPARE(Outbox::pendingCount().value(), 3);
        QCOMPARE(Outbox::all().first().id, QStringLiteral("op-3"));
        QCOMPARE(Outbox::all().first().attempts, 0);
        QVERIFY(!ConnectivityService::isOnline());

        ConnectivityService::reportSuccess();
        runTask(SyncEngine::syncNow());
        QCOMPARE(Outbox::pendingCount().value(), 0);
        QStringList titles;
        for (const QJsonValue& row : server("expenses"))
            titles << row["title"].toString();
        QCOMPARE(titles, (QStringList{"op-1", "op-2", "op-3", "op-4", "op-5"}));
        QCOMPARE(localIds("expenses"), idsOf(server("expenses")));
    }

    void thousandWritesDrainInOrder()
    {
        {
            SqliteTransaction tx(db());
            for (int i = 0; i < 1000; ++i)
                queueExpense(Outbox::newOpId(), m_shop, i, QString::number(i));
            tx.commit();
        }
        runTask(SyncEngine::syncNow());
        QCOMPARE(Outbox::pendingCount().value(), 0);
        const QJsonArray rows = server("expenses");
        QCOMPARE(rows.size(), 1000);
        QList<std::pair<qint64, int>> byId;
        for (const QJsonValue& row : rows)
            byId.append({row["id"].toInteger(), row["title"].toString().toInt()});
        std::sort(byId.begin(), byId.end());
        for (int i = 0; i < 1000; ++i)
            QCOMPARE(byId[i].second, i);
        QCOMPARE(localCount("expenses"), 1000);
    }

    // A create answered with its server id remaps the device-made id before the next op goes.
    void createRemapsBeforeNextOp()
    {
        const QString local = QStringLiteral("local:") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        LocalDb::instance().upsertRows("customers", {Row{{"id", local}, {"name", "Daw Mya"}, {"_pending", true}}});
        Outbox::enqueue(OutboxKind::createCustomer, {{"customers", local}}, false, Outbox::newOpId(),
                        QJsonObject{{"p_name", "Daw Mya"}}, m_shop, QStringLiteral("customers"), local);
        queueExpense("after", m_shop, 1, local);  // its title names the device-made id
        runTask(SyncEngine::syncNow());
        const QJsonArray customers = server("customers");
        QCOMPARE(customers.size(), 1);
        const QString serverId = QString::number(customers.first()["id"].toInteger());
        QCOMPARE(server("expenses").first()["title"].toString(), serverId);
        QCOMPARE(localIds("customers"), QSet<QString>{serverId});
    }

    // ---- pull ----

    // The connection drops in the middle of a paged read: nothing is applied and no watermark
    // moves; the next cycle brings the mirror to the server's rows.
    void droppedConnectionMidPull()
    {
        seedItems(2500, false);
        DevBackend::Fault pass;
        pass.delayMs = 1;
        DevBackend::Fault drop;
        drop.dropConnection = true;
        m_backend->injectFault("/rest/v1/items_readable", pass);
        m_backend->injectFault("/rest/v1/items_readable", drop);
        m_backend->insertRows(m_shop, "categories", QJsonArray{QJsonObject{{"name", "Drinks"}}});
        runTask(SyncEngine::syncNow());
        QVERIFY(SyncEngine::status().value().lastError);
        QCOMPARE(localCount("items"), 0);
        QCOMPARE(localCount("categories"), 0);  // fetched before the drop, never applied
        QVERIFY(!LocalDb::instance().getMeta("last_sync.categories"));

        ConnectivityService::reportSuccess();
        runTask(SyncEngine::syncNow());
        QCOMPARE(localIds("items"), idsOf(server("items")));
        QCOMPARE(localCount("items"), 2500);
        QCOMPARE(localCount("categories"), 1);
        QVERIFY(LocalDb::instance().getMeta("last_sync.items"));
    }

    // 1,500 rows with one and the same updated_at: keyset pages continue by key, so none is
    // skipped or read twice; a later pull reads only what changed (with the overlap).
    void equalStampsAcrossPageBoundary()
    {
        seedItems(1500, true);
        const int before = SyncEngine::dataChanged().value();
        runTask(SyncEngine::syncNow());
        QCOMPARE(localCount("items"), 1500);
        QCOMPARE(localIds("items"), idsOf(server("items")));
        QCOMPARE(m_backend->requestCount("/rest/v1/items_readable"), 2);
        bool sawKeyset = false;
        for (const auto& r : m_backend->requests()) {
            if (r.path == "/rest/v1/items_readable" && QByteArray::fromPercentEncoding(r.query).contains("and(updated_at.eq."))
                sawKeyset = true;
        }
        QVERIFY(sawKeyset);
        QCOMPARE(SyncEngine::dataChanged().value(), before + 1);
        QCOMPARE(LocalDb::instance().getMeta("last_sync.items"), std::optional<QString>("2026-01-02T03:04:05.123456+00:00"));
    }

    // The backend refuses the keyset filter: one offset-paged read of that table instead.
    void keysetRejectedFallsBackToOffset()
    {
        seedItems(1200, false);
        m_backend->injectFault("/rest/v1/items_readable", DevBackend::Fault{1, 400, "PGRST100", "failed to parse logic tree"});
        // The first page has no keyset filter; make the refusal hit it anyway (a backend that
        // cannot read the order), then the offset reads follow.
        runTask(SyncEngine::syncNow());
        QCOMPARE(localCount("items"), 1200);
        QStringList offsets;
        for (const auto& r : m_backend->requests()) {
            if (r.path == "/rest/v1/items_readable" && r.query.contains("offset="))
                offsets << QString::fromUtf8(r.query.mid(r.query.indexOf("offset=") + 7)).section('&', 0, 0);
        }
        QCOMPARE(offsets, (QStringList{"0", "1000"}));
    }

    // A drop recorded by a write accepted while the pull fetched stays for the next pull; one
    // recorded before the fetch is applied.
    void dropsRecordedDuringFetchWait()
    {
        LocalDb& local = LocalDb::instance();
        local.upsertRows("sales_receipts", {Row{{"id", "old"}, {"_op_id", "x"}}});
        local.recordPendingDrops({{"sales_receipts", "old"}});
        DevBackend::Fault slow;
        slow.delayMs = 300;
        m_backend->injectFault("/rest/v1/stock_movements_readable", slow);
        QTimer::singleShot(100, [&local] {
            local.upsertRows("sales_receipts", {Row{{"id", "confirmed"}, {"_op_id", "y"}}});
            local.recordPendingDrops({{"sales_receipts", "confirmed"}});
        });
        runTask(SyncEngine::syncNow());
        QVERIFY(!local.readRow("sales_receipts", "old"));
        QVERIFY(local.readRow("sales_receipts", "confirmed"));
        QCOMPARE(local.pendingDropCount(), 1);
    }

    // The shop changes while the pull fetches: nothing of the old shop reaches the emptied copy.
    void shopChangeDuringPullAppliesNothing()
    {
        m_backend->insertRows(m_shop, "categories", QJsonArray{QJsonObject{{"name", "Snacks"}}});
        DevBackend::Fault slow;
        slow.delayMs = 300;
        m_backend->injectFault("/rest/v1/items_readable", slow);
        const int generation = SyncEngine::_mirrorGeneration();
        QTimer::singleShot(100, [] { SyncEngine::onShopChanged(QStringLiteral("another-shop")); });
        runTask(SyncEngine::syncNow());
        QCOMPARE(SyncEngine::_mirrorGeneration(), generation + 1);
        QCOMPARE(localCount("categories"), 0);
        QVERIFY(!LocalDb::instance().getMeta("last_sync.categories"));
        QCOMPARE(LocalDb::instance().getMeta("shop_id"), std::optional<QString>("another-shop"));
    }

    // ---- triggers ----

    void singleFlightAndThrottle()
    {
        // Two calls in a row: one cycle now and exactly one rerun after it.
        auto first = SyncEngine::syncNow();
        auto second = SyncEngine::syncNow();
        QTRY_COMPARE(SyncEngine::_cycleCount(), 2);
        QTRY_VERIFY(!SyncEngine::isRunning());
        QTest::qWait(50);
        QCOMPARE(SyncEngine::_cycleCount(), 2);

        QDateTime clock = QDateTime::currentDateTime();
        SyncEngine::_setClock([&clock] { return clock; });
        runTask(SyncEngine::requestSync());
        QCOMPARE(SyncEngine::_cycleCount(), 3);
        clock = clock.addSecs(60);
        runTask(SyncEngine::requestSync());
        QCOMPARE(SyncEngine::_cycleCount(), 3);
        clock = clock.addSecs(70);
        runTask(SyncEngine::requestSync());
        QCOMPARE(SyncEngine::_cycleCount(), 4);
    }

    // A sync asked for while a cycle runs ("Sync now" pressed during one, a realtime change that
    // came in meanwhile) is done only when a cycle has run for it: the running one read the items
    // before the change came, so answering at its end would leave the change out.
    void syncAskedDuringACycleEndsWithItsOwn()
    {
        seedItems(2, false);
        DevBackend::Fault slow;
        slow.delayMs = 400;
        m_backend->injectFault(QStringLiteral("/rest/v1/items"), slow);
        auto first = SyncEngine::syncNow();
        QTRY_VERIFY(m_backend->requestCount(QStringLiteral("/rest/v1/items")) >= 1);
        m_backend->insertRows(m_shop, QStringLiteral("items"), QJsonArray{QJsonObject{{"name_mm", "came during the sync"}}});
        QVERIFY(SyncEngine::isRunning());
        runTask(SyncEngine::syncNow());
        QCOMPARE(localCount("items"), 3);
        QCOMPARE(SyncEngine::_cycleCount(), 2);
    }

    // The periodic tick, shortened: online with nothing waiting it leaves the last sync time as
    // it is; a write waiting, or the server marked unreachable, is synced by the next tick, and
    // the last sync time moves on.
    void periodicTickSyncsWhatWaits()
    {
        SyncEngine::setTiming({150, 120000, 50});
        SyncEngine::start();
        QTRY_VERIFY(SyncEngine::_cycleCount() >= 1 && !SyncEngine::isRunning());
        const int quiet = SyncEngine::_cycleCount();
        const std::optional<QDateTime> first = SyncEngine::status().value().lastSyncedAt;
        QVERIFY(first);
        QTest::qWait(600);
        QCOMPARE(SyncEngine::_cycleCount(), quiet);

        queueExpense(QStringLiteral("tick-1"), m_shop, 5);
        Outbox::refreshCounts();
        QTRY_COMPARE_WITH_TIMEOUT(server(QStringLiteral("expenses")).size(), 1, 3000);
        QTRY_VERIFY(!SyncEngine::isRunning() && SyncEngine::status().value().lastSyncedAt > first);
        QCOMPARE(Outbox::pendingCount().value(), 0);

        const int beforeUnreachable = SyncEngine::_cycleCount();
        ConnectivityService::reportFailure(std::make_exception_ptr(NetworkFailure("Connection refused")));
        QTRY_VERIFY_WITH_TIMEOUT(SyncEngine::_cycleCount() > beforeUnreachable, 3000);

        // A pull the server refused once, with nothing waiting and the server answering: the copy
        // is behind, so the next tick tries again, and its success clears the failure.
        QTRY_VERIFY(!SyncEngine::isRunning() && ConnectivityService::isOnline());
        DevBackend::Fault refused;
        refused.status = 400;
        refused.code = QStringLiteral("PGRST100");
        refused.message = QStringLiteral("failed to parse filter");
        refused.count = 2;  // the read and its fallback without the keyset
        m_backend->injectFault(QStringLiteral("/rest/v1/items"), refused);
        runTask(SyncEngine::syncNow());
        QVERIFY(SyncEngine::status().value().lastError.has_value());
        QVERIFY(ConnectivityService::isOnline());
        QTRY_VERIFY_WITH_TIMEOUT(!SyncEngine::status().value().lastError.has_value(), 3000);
    }

    void noSessionDoesNothing()
    {
        m_client->setAccessToken(QString());
        runTask(SyncEngine::syncNow());
        QCOMPARE(SyncEngine::_cycleCount(), 0);
        QCOMPARE(m_backend->requests().size(), 0);
    }

    // A burst of realtime changes gives one cycle, 400 ms after the last; the data-changed
    // counter rises even when that pull finds nothing new.
    void realtimeBurstGivesOneCycle()
    {
        SyncEngine::onShopChanged(m_shop);  // the stored shop: opens the channel only
        QTRY_COMPARE_WITH_TIMEOUT(m_backend->realtimeChannelCount(), 1, 5000);
        const int before = SyncEngine::dataChanged().value();
        BackendClient other(m_backend->url(), m_backend->key());
        other.setAccessToken(m_backend->accessTokenFor(m_admin));
        for (int i = 0; i < 10; ++i)
            runTask(other.restInsert(QStringLiteral("categories"), QJsonObject{{"name", QStringLiteral("c%1").arg(i)}}));
        QTRY_COMPARE_WITH_TIMEOUT(SyncEngine::_cycleCount(), 1, 5000);
        QTRY_VERIFY(!SyncEngine::isRunning());
        QTest::qWait(SyncEngine::timing().debounceMs + 200);
        QCOMPARE(SyncEngine::_cycleCount(), 1);
        QCOMPARE(localCount("categories"), 10);
        QVERIFY(SyncEngine::dataChanged().value() > before);

        // Nothing new: still one rise.
        const int quiet = SyncEngine::dataChanged().value();
        runTask(SyncEngine::pullForRealtime());
        QCOMPARE(SyncEngine::dataChanged().value(), quiet + 1);

        SyncEngine::onSignedOut();
        QTRY_COMPARE_WITH_TIMEOUT(m_backend->realtimeChannelCount(), 0, 5000);
        QCOMPARE(localCount("categories"), 0);
        QCOMPARE(LocalDb::instance().getMeta("shop_id"), std::optional<QString>(m_shop));
    }

    // "Work offline" on: nothing reaches the server, whatever asks for a cycle (another device's
    // change, a sync, a throttled request, a resume), and the realtime channel is closed. Turned
    // off, the channel opens again and a cycle sends what waited and pulls what changed. The
    // sign-out question's sync is the one that sends with the switch on.
    void workOfflineSendsAndPullsNothing()
    {
        SyncEngine::setTiming({300000, 120000, 50});
        SyncEngine::start();
        SyncEngine::onShopChanged(m_shop);
        QTRY_COMPARE_WITH_TIMEOUT(m_backend->realtimeChannelCount(), 1, 5000);
        QTRY_VERIFY(!SyncEngine::isRunning());

        ConnectivityService::setWorkOffline(true);
        queueExpense(QStringLiteral("held"), m_shop, 7);
        const int cycles = SyncEngine::_cycleCount();
        BackendClient other(m_backend->url(), m_backend->key());
        other.setAccessToken(m_backend->accessTokenFor(m_admin));
        runTask(other.restInsert(QStringLiteral("categories"), QJsonObject{{"name", "From the other device"}}));
        QTest::qWait(SyncEngine::timing().debounceMs + 400);
        QCOMPARE(SyncEngine::_cycleCount(), cycles);
        QVERIFY(server(QStringLiteral("expenses")).isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(m_backend->realtimeChannelCount(), 0, 5000);
        runTask(SyncEngine::syncNow());
        runTask(SyncEngine::requestSync());
        SyncEngine::onResumed();
        QTest::qWait(100);
        QCOMPARE(SyncEngine::_cycleCount(), cycles);
        QVERIFY(server(QStringLiteral("expenses")).isEmpty());
        QCOMPARE(localCount("categories"), 0);

        ConnectivityService::setWorkOffline(false);
        QTRY_COMPARE_WITH_TIMEOUT(server(QStringLiteral("expenses")).size(), 1, 5000);
        QTRY_VERIFY(!SyncEngine::isRunning());
        QCOMPARE(localCount("categories"), 1);
        QTRY_COMPARE_WITH_TIMEOUT(m_backend->realtimeChannelCount(), 1, 5000);

        ConnectivityService::setWorkOffline(true);
        queueExpense(QStringLiteral("asked for"), m_shop, 9);
        runTask(SyncEngine::syncEvenWorkingOffline());
        QCOMPARE(server(QStringLiteral("expenses")).size(), 2);
        QVERIFY(ConnectivityService::workOffline());
        ConnectivityService::setWorkOffline(false);
    }

    // What customers owe and what the shop owes its suppliers reaches this device through the
    // realtime channel as catalogue changes do: another device adds a customer or a supplier,
    // or takes a payment, and this device's copy follows within the debounce.
    void realtimeCarriesCreditChanges_data()
    {
        QTest::addColumn<QString>("function");  // empty: a plain insert into the table
        QTest::addColumn<QJsonObject>("args");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("party");  // the row whose debt the change moved, if any
        QTest::newRow("customer added") << QString() << QJsonObject{{"name", "Daw Hla"}} << "customers" << QString();
        QTest::newRow("customer pays") << "record_customer_credit_txn_v2"
                                       << QJsonObject{{"p_amount", 1500}, {"p_kind", "PAY"}}
                                       << "credit_payments" << "customers";
        QTest::newRow("supplier added") << QString() << QJsonObject{{"name", "Ko Aung"}} << "suppliers" << QString();
        QTest::newRow("supplier paid") << "record_supplier_credit_txn_v3"
                                       << QJsonObject{{"p_amount", 1500}, {"p_kind", "PAY"}}
                                       << "supplier_credit_payments" << "suppliers";
    }
    void realtimeCarriesCreditChanges()
    {
        QFETCH(QString, function);
        QFETCH(QJsonObject, args);
        QFETCH(QString, table);
        QFETCH(QString, party);
        m_backend->insertRows(m_shop, QStringLiteral("customers"), QJsonArray{QJsonObject{{"name", "U Tun Tun"}, {"debt", 2000}}});
        m_backend->insertRows(m_shop, QStringLiteral("suppliers"), QJsonArray{QJsonObject{{"name", "Golden Rice"}, {"debt", 2000}}});
        QString partyId;
        if (!party.isEmpty()) {
            partyId = *idsOf(server(party)).begin();
            args.insert(party == u"customers" ? QStringLiteral("p_customer_id_text") : QStringLiteral("p_supplier_id_text"), partyId);
            args.insert(QStringLiteral("p_client_op_id"), Outbox::newOpId());
        }
        runTask(SyncEngine::syncNow());
        SyncEngine::onShopChanged(m_shop);
        QTRY_COMPARE_WITH_TIMEOUT(m_backend->realtimeChannelCount(), 1, 5000);
        const int cycles = SyncEngine::_cycleCount();

        BackendClient other(m_backend->url(), m_backend->key());
        other.setAccessToken(m_backend->accessTokenFor(m_admin));
        if (function.isEmpty())
            runTask(other.restInsert(table, args));
        else
            runTask(other.rpc(function, args));
        QTRY_VERIFY_WITH_TIMEOUT(SyncEngine::_cycleCount() > cycles, 5000);
        QTRY_VERIFY(!SyncEngine::isRunning());
        QVERIFY(!localIds(table).isEmpty());
        QCOMPARE(localIds(table), idsOf(server(table)));
        if (!party.isEmpty())
            QCOMPARE(LocalDb::instance().readRow(party, partyId).value_or(Row{}).value(QStringLiteral("debt")).toDouble(), 500.0);
    }

    // Sign out, then in again in the same run: the emptied copy is full again at once, without
    // waiting for a write, the timer or a restart.
    void signInAgainPullsEverything()
    {
        m_backend->insertRows(m_shop, QStringLiteral("categories"),
                              QJsonArray{QJsonObject{{"name", "Drinks"}}, QJsonObject{{"name", "Snacks"}}});
        seedItems(30, false);
        runTask(SyncEngine::syncNow());
        QCOMPARE(localCount("items"), 30);
        SyncEngine::onShopChanged(m_shop);  // the home shell's profile load: the same shop
        SyncEngine::onSignedOut();
        QCOMPARE(localCount("items"), 0);
        QCOMPARE(localCount("categories"), 0);

        const int before = SyncEngine::_cycleCount();
        SyncEngine::onSignedIn();
        SyncEngine::onShopChanged(m_shop);  // the profile loads again after the sign-in
        QTRY_VERIFY(!SyncEngine::isRunning());
        QCOMPARE(localCount("items"), 30);
        QCOMPARE(localCount("categories"), 2);
        QVERIFY(SyncEngine::_cycleCount() > before);
        QVERIFY(SyncEngine::status().value().lastSyncedAt.has_value());
    }

    // A restore's mark that still stands goes with the local copy at a sign-out or a change of
    // shop, and so does the line that the copy is being reloaded after a restore; the same
    // shop named again keeps both.
    void restoreFlagFollowsTheMark_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("kept");
        QTest::newRow("sign-out") << QStringLiteral("signOut") << false;
        QTest::newRow("another shop") << QStringLiteral("otherShop") << false;
        QTest::newRow("the same shop") << QStringLiteral("sameShop") << true;
    }
    void restoreFlagFollowsTheMark()
    {
        QFETCH(QString, change);
        QFETCH(bool, kept);
        // Working offline: the sync the restore's end asks for does not run, so the mark stands.
        ConnectivityService::setWorkOffline(true);
        SyncEngine::beginRestore();
        SyncEngine::endRestore();
        QVERIFY(LocalDb::instance().getMeta(QStringLiteral("restore_under_way")).has_value());
        QVERIFY(SyncEngine::reloadingAfterRestore().value());
        if (change == QLatin1String("signOut"))
            SyncEngine::onSignedOut();
        else
            SyncEngine::onShopChanged(change == QLatin1String("sameShop") ? m_shop : QUuid::createUuid().toString(QUuid::WithoutBraces));
        QCOMPARE(LocalDb::instance().getMeta(QStringLiteral("restore_under_way")).has_value(), kept);
        QCOMPARE(SyncEngine::reloadingAfterRestore().value(), kept);
    }
};

TOLVANE_TEST_MAIN(TestSyncEngine)
#include "tst_sync_engine.moc"
