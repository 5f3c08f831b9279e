#pragma once

// The push of a long queue: what a large offline import leaves waiting. Shared by the benchmarks
// that print it (bench_outbox_push, bench_big_shop).
//
// Needs the application object, a BackendClient::shared() signed in as userId, a member of shopId,
// on a backend that serves create_supplier_v1 (the stand-in does), and a free LocalDb::instance():
// the measure points it at a fresh database of its own and closes it afterwards. The member's
// standing is read from the profiles the way the app reads it (before a write goes out in the
// published form, each time).

#include "data/local_db.h"
#include "data/local_id.h"
#include "data/member_standing.h"
#include "data/outbox.h"
#include "data/sqlite_transaction.h"
#include "data/sync_engine.h"
#include "ground/iso_time.h"
#include "platform/backend/backend_client.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QJsonArray>
#include <QObject>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <QCoroTask>

#include <cstdio>

namespace BenchOutboxPush {

struct Figures {
    int waiting = 0;        // writes queued before the push
    int slice = 0;          // writes in each timed slice
    int sent = 0;           // writes the push sent
    double firstMs = 0;     // the first slice's writes, sent
    double lastMs = 0;      // the last slice's writes, sent
    double totalMs = 0;

    // How much longer the last slice took than the first: 1 when a write costs the same however
    // long the queue behind it.
    double ratio() const { return firstMs > 0 ? lastMs / firstMs : 0; }
};

// The queue length to push: TOLVANE_BENCH_PUSH_WRITES when set (5 or more), else 50,000.
inline int queueLength()
{
    bool ok = false;
    const int given = qEnvironmentVariableIntValue("TOLVANE_BENCH_PUSH_WRITES", &ok);
    return ok && given >= 5 ? given : 50000;
}

// Queues `waiting` offline supplier creations (each a device-made id the backend's answer
// replaces, as an import's new suppliers are), then pushes them all through the sync engine,
// timing the first and the last `slice` writes.
inline Figures measure(const QString& shopId, const QString& userId, int waiting, int slice)
{
    SyncEngine::setStandingReader([userId]() -> QCoro::Task<std::optional<MemberStanding>> {
        const BackendClient::Params params{{QStringLiteral("select"), QStringLiteral("shop_id,is_active")},
                                           {QStringLiteral("id"), QStringLiteral("eq.") + userId},
                                           {QStringLiteral("limit"), QStringLiteral("1")}};
        const QJsonValue answer = co_await BackendClient::shared()->restGet(QStringLiteral("profiles"), params);
        const QJsonObject row = answer.toArray().first().toObject();
        co_return MemberStanding{row.value(QStringLiteral("shop_id")).toString(), true};
    });
    const auto noReader = qScopeGuard([] { SyncEngine::setStandingReader({}); });
    Figures f;
    f.waiting = waiting;
    f.slice = slice;
    QTemporaryDir dir;
    LocalDb& local = LocalDb::instance();
    local.setPath(dir.filePath(QStringLiteral("push.db")));
    local.init();
    local.setMeta(QStringLiteral("shop_id"), shopId);
    {
        SqliteTransaction tx(local._database());
        const QString at = IsoTime::now();
        for (int i = 0; i < waiting; ++i) {
            const QString id = LocalId::generate();
            const QString name = QStringLiteral("Supplier %1").arg(i);
            local.insertLocalRow(QStringLiteral("suppliers"),
                                 Row{{"id", id}, {"name", name}, {"debt", 0}, {"is_deleted", false}, {"_pending", true}});
            Outbox::enqueue(OutboxKind::createSupplier, {}, false, Outbox::newOpId(),
                            QJsonObject{{"p_name", name}, {"p_client_uuid", LocalId::clientUuidOf(id)}, {"p_created_at", at}},
                            shopId, QStringLiteral("suppliers"), id);
        }
        tx.commit();
    }
    Outbox::refreshCounts();

    QElapsedTimer clock;
    double firstDoneAt = -1;
    double lastStartAt = -1;
    QObject watcher;
    Outbox::pendingCount().listen(&watcher, [&](int pending) {
        const double now = clock.nsecsElapsed() / 1e6;
        if (firstDoneAt < 0 && pending <= waiting - slice)
            firstDoneAt = now;
        if (lastStartAt < 0 && pending <= slice)
            lastStartAt = now;
    });
    clock.start();
    f.sent = QCoro::waitFor(SyncEngine::_push());
    f.totalMs = clock.nsecsElapsed() / 1e6;
    f.firstMs = firstDoneAt;
    f.lastMs = lastStartAt >= 0 ? f.totalMs - lastStartAt : 0;
    local.close();
    return f;
}

// The figures in two lines, each led by indent: the ratio beside its aim, then the times.
inline void print(const Figures& f, const char* indent)
{
    std::printf("%spush of %d waiting writes, last %d vs first %d: %.2f x (aim <= 1.3)\n", indent, f.waiting, f.slice, f.slice,
                f.ratio());
    std::printf("%s  first %d in %.0f ms, last %d in %.0f ms, all in %.0f ms (%.0f writes/s)\n", indent, f.slice, f.firstMs,
                f.slice, f.lastMs, f.totalMs, f.totalMs > 0 ? 1000.0 * f.sent / f.totalMs : 0.0);
}

}  // namespace BenchOutboxPush
