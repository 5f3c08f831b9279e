// The sync engine over a loopback socket: the first pull of 100,000 item rows into an empty
// mirror, twice: from the local stand-in backend (end to end), and from a minimal server that
// answers the very same pages (the stand-in's own headers and JSON, recorded before timing)
// from memory, so that figure is the app's own cost: HTTP, JSON, staging and apply. Then the
// push of 1,000 queued writes, once as fast as the stand-in answers and once with 40 ms added
// to every call, as a real network would. Prints rows (or writes) per second beside the aims, and
// how much of the pull from memory is the apply (the same pull's fetch and staging alone).
#include "bench_stand_in.h"
#include "data/local_db.h"
#include "data/outbox.h"
#include "data/sqlite_transaction.h"
#include "data/sync_engine.h"
#include "data/sync_tables.h"
#include "dev_backend.h"
#include "platform/backend/backend_client.h"
#include "platform/backend/http_transport.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <QCoroTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <functional>
#include <limits>
#include <memory>

namespace {

constexpr int kItems = 100000;
constexpr int kWrites = 1000;
constexpr int kDelayedWrites = 1000;
constexpr int kCallDelayMs = 40;

QString g_shop;
BackendClient* g_standInClient = nullptr;
BackendClient* g_memoryClient = nullptr;

double g_bestStandInRate = 0;
double g_bestMemoryRate = 0;
double g_bestMemoryStageRate = 0;
double g_pushMs = std::numeric_limits<double>::max();
double g_delayedPushMs = std::numeric_limits<double>::max();

// The request target ("/rest/v1/items_readable?select=*&...") of an address, as sent on the wire.
QByteArray targetOf(const QUrl& url) { return url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment); }

struct RecordedAnswer {
    int status = 0;
    QByteArray reason;
    HttpResponse::Headers headers;
    QByteArray body;
};

// Passes every request on and keeps a copy of each answer by its request target.
class RecordingTransport : public HttpTransport {
public:
    RecordingTransport(std::shared_ptr<HttpTransport> inner, QHash<QByteArray, RecordedAnswer>* answers)
        : m_inner(std::move(inner)), m_answers(answers)
    {
    }
    QCoro::Task<std::unique_ptr<HttpResponse>> send(HttpRequest request) override
    {
        const QByteArray target = targetOf(request.url);
        std::unique_ptr<HttpResponse> response = co_await m_inner->send(std::move(request));
        RecordedAnswer answer{response->status(), response->reasonPhrase(), response->headers(), {}};
        answer.body = co_await response->readAll();
        m_answers->insert(target, answer);
        co_return std::make_unique<HttpResponse>(response->url(), answer.status, answer.reason, answer.headers,
                                                 answer.body);
    }

private:
    std::shared_ptr<HttpTransport> m_inner;
    QHash<QByteArray, RecordedAnswer>* m_answers;
};

// Waits a fixed time before every call, as the round trip of a real network would.
class DelayingTransport : public HttpTransport {
public:
    DelayingTransport(std::shared_ptr<HttpTransport> inner, int delayMs) : m_inner(std::move(inner)), m_delayMs(delayMs) {}
    QCoro::Task<std::unique_ptr<HttpResponse>> send(HttpRequest request) override
    {
        co_await QCoro::sleepFor(std::chrono::milliseconds(m_delayMs));
        std::unique_ptr<HttpResponse> response = co_await m_inner->send(std::move(request));
        co_return response;
    }

private:
    std::shared_ptr<HttpTransport> m_inner;
    int m_delayMs;
};

// A minimal HTTP/1.1 server on 127.0.0.1 that answers recorded requests from memory, keeping
// connections alive. Answers are fully built before the first request.
class MemoryPageServer : public QObject {
public:
    explicit MemoryPageServer(QHash<QByteArray, RecordedAnswer> answers)
    {
        for (auto it = answers.begin(); it != answers.end(); ++it) {
            const RecordedAnswer& a = it.value();
            QByteArray wire = "HTTP/1.1 " + QByteArray::number(a.status) + ' ' + a.reason + "\r\n";
            for (const auto& [name, value] : a.headers) {
                const QByteArray lower = name.toLower();
                if (lower == "content-length" || lower == "transfer-encoding" || lower == "connection")
                    continue;
                wire += name + ": " + value + "\r\n";
            }
            wire += "Content-Length: " + QByteArray::number(a.body.size()) + "\r\n\r\n" + a.body;
            m_wire.insert(it.key(), wire);
        }
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                socket->setParent(this);
                QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        m_server.listen(QHostAddress::LocalHost, 0);
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }
    int misses() const { return m_misses; }

private:
    void serve(QTcpSocket* socket)
    {
        QByteArray& buffer = m_buffers[socket];
        buffer += socket->readAll();
        for (;;) {
            const qsizetype end = buffer.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            const QByteArray head = buffer.left(end);
            qsizetype bodyLength = 0;
            for (const QByteArray& line : head.split('\n')) {
                if (line.toLower().startsWith("content-length:"))
                    bodyLength = line.mid(15).trimmed().toLongLong();
            }
            if (buffer.size() < end + 4 + bodyLength)
                return;
            const QList<QByteArray> requestLine = head.left(head.indexOf('\r')).split(' ');
            buffer.remove(0, end + 4 + bodyLength);
            const QByteArray target = requestLine.size() > 1 ? targetOf(QUrl::fromEncoded(requestLine[1])) : QByteArray();
            const auto found = m_wire.constFind(target);
            if (found != m_wire.constEnd()) {
                socket->write(*found);
            } else {
                ++m_misses;
                socket->write("HTTP/1.1 404 Not Found\r\nContent-Type: application/json\r\nContent-Length: 2\r\n\r\n{}");
            }
        }
    }

    QTcpServer m_server;
    QHash<QByteArray, QByteArray> m_wire;
    QHash<QTcpSocket*, QByteArray> m_buffers;
    int m_misses = 0;
};

QCoro::Task<int> pullOnce()
{
    co_await SyncEngine::_pull();
    co_return 0;
}

// A fresh, empty local database for the shop.
std::unique_ptr<QTemporaryDir> freshMirror()
{
    auto dir = std::make_unique<QTemporaryDir>();
    LocalDb::instance().setPath(dir->filePath(QStringLiteral("bench.db")));
    LocalDb::instance().init();
    LocalDb::instance().setMeta(QStringLiteral("shop_id"), g_shop);
    return dir;
}

qint64 itemCount()
{
    const SqlValue n = LocalDb::instance()._database().scalar(QStringLiteral("SELECT COUNT(*) FROM items"));
    return std::holds_alternative<qint64>(n) ? std::get<qint64>(n) : 0;
}

// Times `once` on a fresh mirror per iteration; it answers the rows it brought, counted after the
// clock stopped, and every item must have arrived. The best rate goes to bestRate.
void timedPulls(benchmark::State& state, BackendClient* client, double* bestRate, const char* incomplete,
                const std::function<qint64()>& once)
{
    BackendClient::setShared(client);
    qint64 rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto dir = freshMirror();
        QElapsedTimer timer;
        timer.start();
        state.ResumeTiming();
        const qint64 n = once();
        state.PauseTiming();
        const double seconds = timer.nsecsElapsed() / 1e9;
        LocalDb::instance().close();
        state.ResumeTiming();
        if (n != kItems) {
            state.SkipWithError(incomplete);
            break;
        }
        *bestRate = std::max(*bestRate, n / seconds);
        rows += n;
    }
    BackendClient::setShared(g_standInClient);
    state.counters["rows_per_second"] = benchmark::Counter(double(rows), benchmark::Counter::kIsRate);
    state.SetItemsProcessed(rows);
}

void pullInto(benchmark::State& state, BackendClient* client, double* bestRate)
{
    timedPulls(state, client, bestRate, "the mirror did not receive every item", [] {
        QCoro::waitFor(pullOnce());
        return itemCount();
    });
}

void BM_InitialPullOfItems(benchmark::State& state) { pullInto(state, g_standInClient, &g_bestStandInRate); }
BENCHMARK(BM_InitialPullOfItems)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

void BM_InitialPullFromMemory(benchmark::State& state) { pullInto(state, g_memoryClient, &g_bestMemoryRate); }
BENCHMARK(BM_InitialPullFromMemory)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

QCoro::Task<int> fetchItemsOnce()
{
    const SyncEngine::FetchResult fetched = co_await SyncEngine::_fetchTable(*findSyncTable(u"items"), std::nullopt, true);
    co_return fetched.count;
}

// The same pull's items without the apply: the HTTP reads, the page reading and the staging. The
// pull's time less this one is the apply's.
void BM_FetchAndStageFromMemory(benchmark::State& state)
{
    timedPulls(state, g_memoryClient, &g_bestMemoryStageRate, "not every item was staged",
               [] { return qint64(QCoro::waitFor(fetchItemsOnce())); });
}
BENCHMARK(BM_FetchAndStageFromMemory)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void pushQueued(benchmark::State& state, int count, double* bestMs)
{
    qint64 writes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto dir = freshMirror();
        {
            SqliteTransaction tx(LocalDb::instance()._database());
            for (int i = 0; i < count; ++i)
                Outbox::enqueue(OutboxKind::expense, {}, false, Outbox::newOpId(),
                                QJsonObject{{"p_title", QStringLiteral("bench %1").arg(i)}, {"p_amount", i}}, g_shop);
            tx.commit();
        }
        QElapsedTimer timer;
        timer.start();
        state.ResumeTiming();
        const int sent = QCoro::waitFor(SyncEngine::_push());
        state.PauseTiming();
        *bestMs = std::min(*bestMs, timer.nsecsElapsed() / 1e6);
        LocalDb::instance().close();
        state.ResumeTiming();
        if (sent != count) {
            state.SkipWithError("not every queued write was sent");
            return;
        }
        writes += sent;
    }
    state.counters["writes_per_second"] = benchmark::Counter(double(writes), benchmark::Counter::kIsRate);
    state.SetItemsProcessed(writes);
}

void BM_PushQueuedWrites(benchmark::State& state) { pushQueued(state, kWrites, &g_pushMs); }
BENCHMARK(BM_PushQueuedWrites)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// One call per write, in queue order, each waiting 40 ms on the way: the floor is 40 s.
void BM_PushWithNetworkDelay(benchmark::State& state)
{
    const std::shared_ptr<HttpTransport> plain = g_standInClient->transport();
    g_standInClient->setTransport(std::make_shared<DelayingTransport>(plain, kCallDelayMs));
    pushQueued(state, kDelayedWrites, &g_delayedPushMs);
    g_standInClient->setTransport(plain);
}
BENCHMARK(BM_PushWithNetworkDelay)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    // Answers recorded from the stand-in, served from memory while the benchmarks run.
    static std::unique_ptr<MemoryPageServer> pages;
    static std::unique_ptr<BackendClient> memoryClient;
    return BenchStandIn::run(
        argc, argv,
        [](BenchStandIn& standIn) {
            // A bench stand-in for the expense write.
            standIn.backend.registerRpc(
                QStringLiteral("insert_expense_v2"),
                [](RpcContext& ctx, const QJsonObject& a) -> QJsonValue {
                    return ctx.insertRow(QStringLiteral("expenses"),
                                         QJsonObject{{"title", a.value(QStringLiteral("p_title"))},
                                                     {"amount", a.value(QStringLiteral("p_amount"))}});
                },
                true);
            g_shop = standIn.shop;
            QJsonArray rows;
            for (int i = 1; i <= kItems; ++i) {
                rows.append(QJsonObject{{"name_mm", QStringLiteral("Item %1").arg(i)},
                                        {"barcode", QStringLiteral("885%1").arg(i, 9, 10, QLatin1Char('0'))},
                                        {"category", i % 2 ? "Drinks" : "Snacks"},
                                        {"sale_price", (i % 97) * 250},
                                        {"is_deleted", false},
                                        {"is_active", true}});
            }
            standIn.backend.insertRows(g_shop, QStringLiteral("items"), rows);

            BackendClient& client = standIn.client;
            g_standInClient = &client;
            BackendClient::setShared(&client);

            // Records one whole pull from the stand-in, then serves the same answers from memory.
            QHash<QByteArray, RecordedAnswer> answers;
            {
                const std::shared_ptr<HttpTransport> plain = client.transport();
                client.setTransport(std::make_shared<RecordingTransport>(plain, &answers));
                auto dir = freshMirror();
                QCoro::waitFor(pullOnce());
                LocalDb::instance().close();
                client.setTransport(plain);
            }
            pages = std::make_unique<MemoryPageServer>(answers);
            memoryClient = std::make_unique<BackendClient>(pages->url(), standIn.backend.key());
            memoryClient->setAccessToken(standIn.backend.accessTokenFor(standIn.user));
            g_memoryClient = memoryClient.get();
        },
        [] {
            std::printf("\nBest of runs, first pull of %d items (rows/s) and push (ms):\n", kItems);
            if (g_bestStandInRate > 0)
                std::printf("  pull from the stand-in (end to end): %9.0f rows/s   aim >= 25,000\n", g_bestStandInRate);
            if (g_bestMemoryRate > 0)
                std::printf("  pull served from memory (app only):  %9.0f rows/s   aim >= 60,000\n", g_bestMemoryRate);
            if (g_bestMemoryStageRate > 0) {
                std::printf("    of which fetch and stage (no apply):   %9.0f rows/s\n", g_bestMemoryStageRate);
                if (g_bestMemoryRate > 0)
                    std::printf("    so the apply takes about %.0f%% of the pull (%.0f ms of %.0f ms)\n",
                                100.0 * (1.0 / g_bestMemoryRate - 1.0 / g_bestMemoryStageRate) * g_bestMemoryRate,
                                1000.0 * kItems * (1.0 / g_bestMemoryRate - 1.0 / g_bestMemoryStageRate),
                                1000.0 * kItems / g_bestMemoryRate);
            }
            if (pages && pages->misses() > 0)
                std::printf("  (the memory server missed %d requests)\n", pages->misses());
            if (g_pushMs < std::numeric_limits<double>::max())
                std::printf("  push of %d writes:                  %9.0f ms\n", kWrites, g_pushMs);
            if (g_delayedPushMs < std::numeric_limits<double>::max())
                std::printf("  push of %d writes, %d ms per call:  %9.0f ms   floor %d ms (one call per write, in order)\n",
                            kDelayedWrites, kCallDelayMs, g_delayedPushMs, kDelayedWrites * kCallDelayMs);
            memoryClient.reset();
            pages.reset();
        });
}
