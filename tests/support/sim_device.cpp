#include "support/sim_device.h"

#include "support/full_disk_vfs.h"
#include "support/local_rows.h"

#include "app/app_wiring.h"
#include "app/auth_gate.h"
#include "app/auth_gate_services.h"
#include "core/services/member_session.h"
#include "core/services/shop_profile_service.h"
#include "core/services/shop_service.h"
#include "data/connectivity_service.h"
#include "data/db.h"
#include "data/direct_row_update.h"
#include "data/local_db.h"
#include "data/local_ledger.h"
#include "data/local_query.h"
#include "data/member_standing.h"
#include "data/offline_setup.h"
#include "data/offline_writes.h"
#include "data/outbox.h"
#include "data/sqlite_db.h"
#include "data/sync_engine.h"
#include "data/sync_tables.h"
#include "ground/failures.h"
#include "ground/row_value.h"
#include "platform/atomic_file.h"
#include "platform/backend/auth_client.h"
#include "platform/backend/auth_session.h"
#include "platform/backend/backend_client.h"
#include "platform/backend/realtime_channel.h"
#include "platform/backend/realtime_client.h"
#include "platform/preferences.h"
#include "platform/secure/memory_secure_store.h"
#include "shop/returns/sale_line_writes.h"
#include "shop/sales/receipt_number.h"
#include "shop/shifts/day_close_service.h"
#include "support/test_support.h"
#include "widgets/ui_guard.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSettings>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QElapsedTimer>

#include <QCoroTimer>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>
#include <tuple>

namespace {

constexpr int kAnswerTimeoutMs = 120000;

// Runs the event loop until done() or the limit, answering each event as it comes (QTest's
// waits sleep between their checks, which holds up every request to the stand-in).
template <typename F>
bool simWaitFor(F done, int limitMs)
{
    QElapsedTimer clock;
    clock.start();
    QTimer tick;
    tick.start(2);
    while (!done()) {
        if (clock.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

QString simKeyText(const QJsonValue& v)
{
    if (v.isDouble())
        return QString::number(qint64(v.toDouble()));
    return v.toString();
}

}  // namespace

// ---- the parent's side ----

SimDevice::SimDevice(QString program, QString dir, QString url, QString key)
    : m_program(std::move(program)), m_dir(std::move(dir)), m_url(std::move(url)), m_key(std::move(key))
{
}

SimDevice::~SimDevice() { kill(); }

bool SimDevice::start()
{
    kill();
    QDir().mkpath(m_dir);
    m_process = std::make_unique<QProcess>();
    m_process->setProgram(m_program);
    m_process->setArguments({QStringLiteral("--sim-device"), m_dir, m_url, m_key});
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Everything the device keeps on disk lives under its folder.
    env.insert(QStringLiteral("HOME"), m_dir);
    env.insert(QStringLiteral("XDG_DATA_HOME"), m_dir + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), m_dir + QStringLiteral("/cache"));
    m_process->setProcessEnvironment(env);
    m_process->setStandardErrorFile(m_dir + QStringLiteral("/stderr.txt"), QIODevice::Append);
    m_process->start();
    const QJsonObject ready = call(QJsonObject{{"op", "hello"}});
    return !ready.contains(QStringLiteral("error"));
}

void SimDevice::kill()
{
    if (!m_process)
        return;
    if (m_process->state() != QProcess::NotRunning) {
        m_process->kill();
        m_process->waitForFinished(10000);
    }
    m_process.reset();
}

QString SimDevice::quit()
{
    if (m_process && m_process->state() == QProcess::Running) {
        m_process->write(QByteArrayLiteral("{\"op\":\"quit\"}\n"));
        simWaitFor([this] { return m_process->state() == QProcess::NotRunning; }, kAnswerTimeoutMs);
    }
    kill();
    QFile file(m_dir + QStringLiteral("/stderr.txt"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

bool SimDevice::running() const { return m_process && m_process->state() == QProcess::Running; }

QJsonObject SimDevice::call(const QJsonObject& command)
{
    if (!m_process)
        return QJsonObject{{"error", "the device is not running"}};
    if (command.value(QStringLiteral("op")).toString() != u"hello")
        m_process->write(QJsonDocument(command).toJson(QJsonDocument::Compact) + '\n');
    // The stand-in lives in this process: wait with its events running.
    const bool answered = simWaitFor([this] { return m_process->canReadLine() || m_process->state() == QProcess::NotRunning; },
                                          kAnswerTimeoutMs);
    if (!answered || !m_process->canReadLine()) {
        // An ended till says how, with the last of its error output.
        QString how = QStringLiteral("hangs");
        if (m_process->state() == QProcess::NotRunning) {
            QFile file(m_dir + QStringLiteral("/stderr.txt"));
            const QString errors = file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).right(600) : QString();
            how = QStringLiteral("ended with %1, %2; its last error output: %3")
                      .arg(m_process->exitStatus() == QProcess::CrashExit ? QStringLiteral("a crash") : QStringLiteral("an exit"))
                      .arg(m_process->exitCode())
                      .arg(errors);
        }
        m_error = QStringLiteral("no answer to %1 (the device %2)")
                      .arg(QString::fromUtf8(QJsonDocument(command).toJson(QJsonDocument::Compact)).left(120), how);
        return QJsonObject{{"error", m_error}};
    }
    return QJsonDocument::fromJson(m_process->readLine()).object();
}

std::optional<QJsonObject> SimDevice::callCutOff(const QJsonObject& command, int afterMs)
{
    if (!m_process)
        return QJsonObject{{"error", "the device is not running"}};
    m_process->write(QJsonDocument(command).toJson(QJsonDocument::Compact) + '\n');
    simWaitFor([this] { return m_process->canReadLine() || m_process->state() == QProcess::NotRunning; }, afterMs);
    if (m_process->canReadLine())
        return QJsonDocument::fromJson(m_process->readLine()).object();
    kill();
    return std::nullopt;
}

std::optional<QJsonObject> SimDevice::callKilledWhen(const QJsonObject& command, const std::function<bool()>& when, int limitMs)
{
    if (!m_process)
        return QJsonObject{{"error", "the device is not running"}};
    m_process->write(QJsonDocument(command).toJson(QJsonDocument::Compact) + '\n');
    simWaitFor([this, &when] { return m_process->canReadLine() || m_process->state() == QProcess::NotRunning || when(); },
               limitMs);
    if (m_process->canReadLine())
        return QJsonDocument::fromJson(m_process->readLine()).object();
    kill();
    return std::nullopt;
}

QJsonObject SimDevice::callActing(const QJsonObject& command, const std::function<bool()>& when, const std::function<void()>& act)
{
    if (!m_process)
        return QJsonObject{{"error", "the device is not running"}};
    m_process->write(QJsonDocument(command).toJson(QJsonDocument::Compact) + '\n');
    bool acted = false;
    simWaitFor([&] {
        if (!acted && when()) {
            acted = true;
            act();
        }
        return m_process->canReadLine() || m_process->state() == QProcess::NotRunning;
    }, kAnswerTimeoutMs);
    if (!m_process->canReadLine()) {
        m_error = QStringLiteral("no answer to %1").arg(QString::fromUtf8(QJsonDocument(command).toJson(QJsonDocument::Compact)).left(120));
        return QJsonObject{{"error", m_error}};
    }
    return QJsonDocument::fromJson(m_process->readLine()).object();
}

// ---- the child's side ----

namespace {

// What the gate shows last, by the page builders it called.
QString& shownPage()
{
    static QString page;
    return page;
}

QWidget* stubPage(const char* name)
{
    shownPage() = QLatin1String(name);
    return new QWidget;
}

// A device that applies its pulls slowly (a slow disk under a big shop): while it is on, the
// pull's connection rests a little every few steps of its apply, for the first windowMs of the
// first apply. seen tells that an apply has begun, table which table of
// the catalogue it stands at (its index, -1 before any).
struct SlowApply {
    std::atomic<bool> seen{false};
    std::atomic<qint64> firstMs{-1};
    std::atomic<qint64> windowMs{600};
    std::atomic<int> table{-1};
};
SlowApply& slowApply()
{
    static SlowApply slow;
    return slow;
}
// The table of the catalogue a statement of the apply reads the stage of, by its bound name.
int stagedTableOf(sqlite3* db)
{
    for (sqlite3_stmt* st = sqlite3_next_stmt(db, nullptr); st; st = sqlite3_next_stmt(db, st)) {
        const char* sql = sqlite3_sql(st);
        if (!sqlite3_stmt_busy(st) || !sql || !std::strstr(sql, "_pull_stage WHERE table_name"))
            continue;
        char* expanded = sqlite3_expanded_sql(st);
        const QString text = QString::fromUtf8(expanded ? expanded : "");
        sqlite3_free(expanded);
        const qsizetype at = text.indexOf(QLatin1String("table_name = '"));
        if (at < 0)
            continue;
        const QString name = text.mid(at + 14).section(QLatin1Char('\''), 0, 0);
        for (int i = 0; i < int(kSyncTables.size()); ++i) {
            if (kSyncTables[i].name == name)
                return i;
        }
    }
    return -1;
}
int slowApplyStep(void* db)
{
    if (QThread::currentThread() == QCoreApplication::instance()->thread())
        return 0;  // only the apply is slow
    SlowApply& slow = slowApply();
    const qint64 now =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
    const qint64 began = slow.firstMs.load();
    if (began >= 0 && now - began >= slow.windowMs.load())
        return 0;  // past the window: the rest at the device's own pace
    // The pull's connection also stages the pages and looks through the stage on a worker, before
    // the apply: only a step of the apply, which reads the stage table by table, counts.
    const int table = stagedTableOf(static_cast<sqlite3*>(db));
    if (table < 0)
        return 0;
    slow.seen.store(true);
    qint64 first = -1;
    slow.firstMs.compare_exchange_strong(first, now);
    slow.table.store(table);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return 0;
}
void setSlowApply(bool on, qint64 windowMs = 600)
{
    slowApply().seen.store(false);
    slowApply().firstMs.store(-1);
    slowApply().table.store(-1);
    slowApply().windowMs.store(windowMs);
    LocalDb::instance()._onPullConnection([on](SqliteDb& db) {
        sqlite3_progress_handler(db.handle(), on ? 50 : 0, on ? &slowApplyStep : nullptr, on ? db.handle() : nullptr);
    });
}

// The index of a table in the catalogue.
int syncTableIndex(const QString& name)
{
    for (int i = 0; i < int(kSyncTables.size()); ++i) {
        if (kSyncTables[i].name == name)
            return i;
    }
    return -1;
}

// Whether the app's realtime channel is joined.
bool realtimeJoined()
{
    for (const RealtimeClient* client : QCoreApplication::instance()->findChildren<RealtimeClient*>()) {
        for (const RealtimeChannel* channel : client->channels()) {
            if (channel->state() == RealtimeChannel::State::Joined)
                return true;
        }
    }
    return false;
}

// The rows of a mirrored table, ordered by key.
Rows simLocalRows(const QString& table)
{
    Rows out = localRowsOf(table);
    // Items by name (their keys are random, made on the device), the rest by their whole-number
    // keys: a seed picks the same rows on every run.
    const auto order = [](const Row& r) {
        const QString name = r.value(QStringLiteral("name_mm")).toString();
        const QString key = simKeyText(r.value(QStringLiteral("id")));
        return name.isEmpty() ? key.rightJustified(20, QLatin1Char('0')) : name + QLatin1Char('|') + r.value(QStringLiteral("barcode")).toString() + key;
    };
    std::sort(out.begin(), out.end(), [&order](const Row& a, const Row& b) { return order(a) < order(b); });
    return out;
}

// The names of the command's list that no category holds now.
QStringList freeNames(const QJsonObject& c, const Rows& categories)
{
    QStringList free;
    for (const QJsonValue& v : c.value(QStringLiteral("names")).toArray())
        free << v.toString();
    for (const Row& r : categories)
        free.removeAll(r.value(QStringLiteral("name")).toString());
    return free;
}

Rows activeRows(const QString& table)
{
    Rows out;
    for (const Row& r : simLocalRows(table)) {
        if (!r.value(QStringLiteral("is_deleted")).toBool() && r.value(QStringLiteral("is_active")).toBool(true))
            out << r;
    }
    return out;
}

void settleEngine()
{
    simWaitFor([] { return !SyncEngine::isRunning(); }, kAnswerTimeoutMs);
    // Work the engine and the gate start after a cycle (a recheck, a rerun) gets its turn.
    simWaitFor([] { return false; }, 30);
    simWaitFor([] { return !SyncEngine::isRunning(); }, kAnswerTimeoutMs);
}

QJsonObject writeOutcome(const std::function<WriteResult()>& write)
{
    try {
        const WriteResult r = write();
        return QJsonObject{{"status", r.queued ? "queued" : "applied"}};
    } catch (const UnsettledWrite& e) {
        // Kept nowhere here and told as possibly saved on the server.
        return QJsonObject{{"status", "unsettled"}, {"reason", e.message()}};
    } catch (...) {
        return QJsonObject{{"status", "refused"}, {"reason", failureText(std::current_exception())}};
    }
}

QJsonObject dump(AuthClient& auth)
{
    QJsonObject tables;
    for (const QString& table : {QStringLiteral("items"), QStringLiteral("categories"), QStringLiteral("customers"),
                                 QStringLiteral("expenses"), QStringLiteral("sales_receipts"),
                                 QStringLiteral("stock_movements"), QStringLiteral("shift_sessions")}) {
        QJsonObject rows;
        for (const Row& r : simLocalRows(table))
            rows.insert(simKeyText(r.value(QStringLiteral("id"))), r);
        tables.insert(table, rows);
    }
    QJsonArray outbox;
    SqliteStatement s = LocalDb::instance()._database().prepare(
        QStringLiteral("SELECT id, kind, status, last_error, shop_id, payload FROM _outbox ORDER BY seq, created_at"));
    while (s.step()) {
        outbox.append(QJsonObject{{"id", s.columnText(0)},
                                  {"kind", s.columnText(1)},
                                  {"status", s.columnText(2)},
                                  {"last_error", s.columnText(3)},
                                  {"shop_id", s.columnText(4)},
                                  {"payload", s.columnText(5)}});
    }
    const std::optional<AuthSession>& session = auth.currentSession();
    return QJsonObject{{"tables", tables},
                       {"outbox", outbox},
                       {"shop", LocalDb::instance().getMeta(QStringLiteral("shop_id")).value_or(QString())},
                       {"user", session ? session->userId() : QString()},
                       {"page", shownPage()}};
}

// The session kept over a kill, as the app keeps it in the system's store.
QString& sessionFile()
{
    static QString path;
    return path;
}

// Waits for the gate to settle on a page, and reads the shop's profile as the home page does.
void awaitGate()
{
    simWaitFor([] { return shownPage() == u"home" || shownPage() == u"suspended" || shownPage() == u"onboarding"; },
                    20000);
    if (shownPage() == u"home") {
        try {
            runTask(ShopProfileService::load());
        } catch (...) {
        }
    }
    settleEngine();
}

// A sale of one or two of the copy's items, cash or on credit, as the sale screen makes it.
QJsonObject sell(const QJsonObject& c, const Rows& items)
{
    const int pick = c.value(QStringLiteral("pick")).toInt();
    if (items.isEmpty())
        return QJsonObject{{"status", "skipped"}};
    OfflineWrites::CheckoutInput sale;
    sale.createdAt = QDateTime::currentDateTime();
    // A number that cannot be drawn (the counters' disk full) fails the sale before anything
    // is sent, as the sale screen tells it.
    try {
        sale.receiptNo = ReceiptNumber::takeNext(sale.createdAt);
    } catch (...) {
        return QJsonObject{{"status", "refused"}, {"reason", failureText(std::current_exception())}};
    }
    const bool credit = c.value(QStringLiteral("credit")).toBool();
    const Rows customers = activeRows(QStringLiteral("customers"));
    if (credit && !customers.isEmpty()) {
        const Row& customer = customers[pick % customers.size()];
        sale.paymentType = QStringLiteral("CREDIT");
        sale.customerId = customer.value(QStringLiteral("id"));
        sale.customerName = customer.value(QStringLiteral("name")).toString();
        sale.dueDate = QDate::currentDate().addDays(30);
    } else {
        sale.paymentType = QStringLiteral("CASH");
        sale.tender = QStringLiteral("CASH");
        sale.customerName = QStringLiteral("Walk-in");
    }
    const int lines = 1 + pick % 2;
    for (int i = 0; i < lines; ++i) {
        const Row& item = items[(pick + i * 7) % items.size()];
        CheckoutLine line;
        line.itemId = simKeyText(item.value(QStringLiteral("id")));
        line.name = item.value(QStringLiteral("name_mm")).toString();
        line.qty = 1;
        line.salePrice = 100 * (1 + (pick + i) % 5);
        line.lineTotal = line.salePrice;
        sale.lines << line;
        sale.subtotal += line.lineTotal;
    }
    sale.total = sale.subtotal;
    sale.amountPaid = credit ? 0 : sale.total;
    QJsonObject out = writeOutcome([&] { return runTask(OfflineWrites::checkout(sale)); });
    out.insert(QStringLiteral("marker"), sale.receiptNo);
    return out;
}

QJsonObject handleCommand(const QJsonObject& c, AuthClient& auth);

// The member's standing as the app reads it.
QCoro::Task<std::optional<MemberStanding>> appStandingReader()
{
    if (MemberSession::userId().isEmpty())
        co_return std::nullopt;
    const MemberStanding standing = co_await ShopService::readStanding();
    co_return standing;
}

// A sync's reads of the member's standing, the second held back once answered until released
// (at most 5 s).
struct HeldStanding {
    int reads = 0;
    bool held = false;
    bool release = false;
};

QCoro::Task<std::optional<MemberStanding>> standingHeldAtSecondRead(std::shared_ptr<HeldStanding> check)
{
    const std::optional<MemberStanding> standing = co_await appStandingReader();
    if (++check->reads == 2) {
        check->held = true;
        QElapsedTimer clock;
        clock.start();
        while (!check->release && clock.elapsed() < 5000)
            co_await QCoro::sleepFor(std::chrono::milliseconds(2));
    }
    co_return standing;
}

// The member signs out (the session kept for the next start goes with it), and the till waits
// until it shows the sign-in page.
void signOutToTheGate(AuthClient& auth)
{
    QFile::remove(sessionFile());
    runTask(auth.signOut());
    simWaitFor([] { return shownPage() == u"signin"; }, 20000);
}

// The member signs out and another signs in at once, as on a shared till; the session kept for
// the next start is the new one (stored, as the command gave it).
void switchSession(AuthClient& auth, const AuthSession& session, const QJsonObject& stored)
{
    QFile::remove(sessionFile());
    runTask(auth.signOut());
    shownPage().clear();
    runTask(auth.adoptSession(session, AuthEvent::SignedIn));
    QFile file(sessionFile());
    if (file.open(QIODevice::WriteOnly))
        file.write(QJsonDocument(stored).toJson());
}

// A command, with the till's own sync running beside it when the command says so, as the app
// syncs in the background while the counter works.
QJsonObject handle(const QJsonObject& c, AuthClient& auth)
{
    if (!c.value(QStringLiteral("alongside")).toBool())
        return handleCommand(c, auth);
    QCoro::Task<> sync = SyncEngine::syncNow();
    const QJsonObject out = handleCommand(c, auth);
    runTask(std::move(sync));
    settleEngine();
    return out;
}

QJsonObject handleCommand(const QJsonObject& c, AuthClient& auth)
{
    const QString op = c.value(QStringLiteral("op")).toString();
    const int pick = c.value(QStringLiteral("pick")).toInt();
    if (op == u"signin") {
        const std::optional<AuthSession> session = AuthSession::fromJson(c.value(QStringLiteral("session")).toObject());
        if (!session)
            return QJsonObject{{"error", "no session"}};
        shownPage().clear();
        runTask(auth.adoptSession(*session, AuthEvent::SignedIn));
        QFile file(sessionFile());
        if (file.open(QIODevice::WriteOnly))
            file.write(QJsonDocument(c.value(QStringLiteral("session")).toObject()).toJson());
        file.close();
        awaitGate();
        return QJsonObject{{"page", shownPage()}};
    }
    if (op == u"switch_in_sync") {
        // A sync starts, and while it runs the member signs out and another signs in, as on a
        // shared till: the cycle must send nothing under a session that is not its own.
        const std::optional<AuthSession> session = AuthSession::fromJson(c.value(QStringLiteral("session")).toObject());
        if (!session)
            return QJsonObject{{"error", "no session"}};
        // Or the line comes back (Work offline off), which starts the sync.
        if (c.value(QStringLiteral("online")).toBool())
            ConnectivityService::setWorkOffline(false);
        QCoro::Task<> sync = SyncEngine::syncNow();
        simWaitFor([] { return false; }, c.value(QStringLiteral("after")).toInt());
        switchSession(auth, *session, c.value(QStringLiteral("session")).toObject());
        runTask(std::move(sync));
        awaitGate();
        return QJsonObject{{"page", shownPage()}};
    }
    if (op == u"switch_in_check") {
        // The line comes back and a sync starts; the member's standing is read for the cycle, then
        // read again (on the published form, before the first queued write goes out), and before
        // that read's answer is handed on the member signs out and another signs in, as on a
        // shared till: the answer is the first member's, the session now the other's. Nothing may
        // go out in the new member's name on the strength of it. Answers how many reads the sync
        // made, and whether the sign-in fell inside the second.
        const std::optional<AuthSession> session = AuthSession::fromJson(c.value(QStringLiteral("session")).toObject());
        if (!session)
            return QJsonObject{{"error", "no session"}};
        const auto check = std::make_shared<HeldStanding>();
        SyncEngine::setStandingReader([check] { return standingHeldAtSecondRead(check); });
        ConnectivityService::setWorkOffline(false);
        QCoro::Task<> sync = SyncEngine::syncNow();
        simWaitFor([&check] { return check->held || !SyncEngine::isRunning(); }, 10000);
        const bool inCheck = check->held;
        switchSession(auth, *session, c.value(QStringLiteral("session")).toObject());
        check->release = true;
        runTask(std::move(sync));
        SyncEngine::setStandingReader(appStandingReader);
        awaitGate();
        return QJsonObject{{"page", shownPage()}, {"reads", check->reads}, {"in_check", inCheck}};
    }
    if (op == u"signin_out_in_apply") {
        // A member signs in, and signs out again while the first pull of their shop is applied
        // (a wrong account, noticed as the till loads): the copy the sign-out empties must stay
        // empty. The till applies slowly, so the sign-out falls inside the apply.
        const std::optional<AuthSession> session = AuthSession::fromJson(c.value(QStringLiteral("session")).toObject());
        if (!session)
            return QJsonObject{{"error", "no session"}};
        if (auth.currentSession())
            signOutToTheGate(auth);
        setSlowApply(true);
        shownPage().clear();
        runTask(auth.adoptSession(*session, AuthEvent::SignedIn));
        QElapsedTimer clock;
        clock.start();
        simWaitFor([&clock] {
            return slowApply().seen.load()
                   || (clock.elapsed() > 2000 && shownPage() == u"home" && !SyncEngine::isRunning());
        }, 10000);
        const bool inApply = slowApply().seen.load();
        runTask(auth.signOut());
        simWaitFor([] { return shownPage() == u"signin"; }, 20000);
        settleEngine();
        setSlowApply(false);
        return QJsonObject{{"page", shownPage()}, {"in_apply", inApply}};
    }
    if (op == u"signin_sell_in_apply") {
        // A member signs in and works the counter at once, while the first pull of their shop is
        // applied (slowly): an expense lets the apply's rows so far through (the items among
        // them), then a sale draws its number before the receipts are in the copy.
        const std::optional<AuthSession> session = AuthSession::fromJson(c.value(QStringLiteral("session")).toObject());
        if (!session)
            return QJsonObject{{"error", "no session"}};
        if (auth.currentSession())
            signOutToTheGate(auth);
        const int items = syncTableIndex(QStringLiteral("items"));
        const int receipts = syncTableIndex(QStringLiteral("sales_receipts"));
        setSlowApply(true, 5000);
        shownPage().clear();
        runTask(auth.adoptSession(*session, AuthEvent::SignedIn));
        QFile file(sessionFile());
        if (file.open(QIODevice::WriteOnly))
            file.write(QJsonDocument(c.value(QStringLiteral("session")).toObject()).toJson());
        file.close();
        QElapsedTimer clock;
        clock.start();
        simWaitFor([&] {
            const int at = slowApply().table.load();
            return at >= items || (clock.elapsed() > 2000 && shownPage() == u"home" && !SyncEngine::isRunning());
        }, 10000);
        const int at = slowApply().table.load();
        QJsonObject out{{"stage", at >= 0 ? kSyncTables[at].name : QString()}, {"between", at >= items && at < receipts}};
        const QString title = c.value(QStringLiteral("expense")).toString();
        out.insert(QStringLiteral("expense"), writeOutcome([&] {
            return runTask(OfflineWrites::addExpense(title, 500, QStringLiteral("General"), std::nullopt,
                                                     QDateTime::currentDateTime(), QStringLiteral("CASH")));
        }));
        out.insert(QStringLiteral("sale"), sell(c, activeRows(QStringLiteral("items"))));
        slowApply().windowMs.store(0);  // the rest of the apply at the device's own pace
        settleEngine();
        setSlowApply(false);
        awaitGate();
        out.insert(QStringLiteral("page"), shownPage());
        return out;
    }
    if (op == u"front") {
        // The app goes to the background and comes back to the front, where the gate reads the
        // member's standing again: the page it settles on (the one expected, when it comes), and
        // on the shop's page whether the realtime channel is joined again.
        const QString expect = c.value(QStringLiteral("expect")).toString();
        QMetaObject::invokeMethod(qGuiApp, "applicationStateChanged", Qt::DirectConnection,
                                  Q_ARG(Qt::ApplicationState, Qt::ApplicationInactive));
        QMetaObject::invokeMethod(qGuiApp, "applicationStateChanged", Qt::DirectConnection,
                                  Q_ARG(Qt::ApplicationState, Qt::ApplicationActive));
        simWaitFor([&expect] { return shownPage() == expect; }, 5000);
        settleEngine();
        if (shownPage() == u"home")
            simWaitFor([] { return realtimeJoined(); }, 3000);
        return QJsonObject{{"page", shownPage()}, {"joined", realtimeJoined()}};
    }
    if (op == u"await_price") {
        // Waits, as the till stands open, for its copy to hold the item at the price given.
        const QString id = c.value(QStringLiteral("id")).toString();
        const double price = c.value(QStringLiteral("price")).toDouble();
        const auto holds = [&id, price] {
            for (const Row& r : localRowsOf(QStringLiteral("items"))) {
                if (simKeyText(r.value(QStringLiteral("id"))) == id)
                    return r.value(QStringLiteral("sale_price")).toDouble() == price;
            }
            return false;
        };
        QElapsedTimer clock;
        clock.start();
        const bool seen = simWaitFor(holds, c.value(QStringLiteral("ms")).toInt());
        double now = 0;
        for (const Row& r : localRowsOf(QStringLiteral("items"))) {
            if (simKeyText(r.value(QStringLiteral("id"))) == id)
                now = r.value(QStringLiteral("sale_price")).toDouble();
        }
        return QJsonObject{{"seen", seen}, {"ms", qint64(clock.elapsed())}, {"price", now}};
    }
    if (op == u"signout") {
        signOutToTheGate(auth);
        simWaitFor([] { return false; }, 30);
        return QJsonObject{{"page", shownPage()}};
    }
    if (op == u"offline") {
        ConnectivityService::setWorkOffline(c.value(QStringLiteral("on")).toBool());
        settleEngine();
        return {};
    }
    if (op == u"sync") {
        runTask(SyncEngine::syncNow());
        settleEngine();
        return QJsonObject{{"error_text", SyncEngine::status().value().lastError.value_or(QString())}};
    }
    if (op == u"dump")
        return dump(auth);
    if (op == u"deadline") {
        // A shorter deadline for the requests to come (0: the app's own), as a slow line would
        // make one write's answer come too late.
        static const BackendClient::Limits own = BackendClient::shared()->limits();
        BackendClient::Limits limits = own;
        if (const int ms = c.value(QStringLiteral("ms")).toInt(); ms > 0)
            limits.requestDeadline = std::chrono::milliseconds(ms);
        BackendClient::shared()->setLimits(limits);
        return {};
    }
    if (op == u"disk") {
        // The device's disk fills up or has room again: its database and its small files alike.
        const bool full = c.value(QStringLiteral("full")).toBool();
        FullDiskVfs::setFull(full);
        AtomicFile::setWriteFaultForTest(full ? std::optional<QFileDevice::FileError>(QFileDevice::ResourceError) : std::nullopt);
        return {};
    }
    if (op == u"counters") {
        // The receipt counters' file is damaged (half of it written over) or removed, as a disk
        // or a hand can do.
        const QString path = ReceiptNumber::countersPath();
        if (c.value(QStringLiteral("how")).toString() == u"remove") {
            QFile::remove(path);
        } else {
            QFile file(path);
            if (file.open(QIODevice::ReadWrite)) {
                const qint64 size = file.size();
                file.seek(size / 2);
                file.write(QByteArray(int(std::max<qint64>(1, size - size / 2)), '\x7f'));
            }
        }
        return {};
    }
    if (op == u"shop")
        return QJsonObject{{"shop", LocalDb::instance().getMeta(QStringLiteral("shop_id")).value_or(QString())}};

    // The writes pick their rows from the local copy, in key order.
    const Rows items = activeRows(QStringLiteral("items"));
    if (op == u"sale")
        return sell(c, items);
    if (op == u"expense") {
        const QString title = c.value(QStringLiteral("marker")).toString();
        return writeOutcome([&] {
            return runTask(OfflineWrites::addExpense(title, 500 + pick % 10 * 100, QStringLiteral("General"), std::nullopt,
                                                     QDateTime::currentDateTime(), QStringLiteral("CASH")));
        });
    }
    if (op == u"stockin") {
        if (items.isEmpty())
            return QJsonObject{{"status", "skipped"}};
        const Row& item = items[pick % items.size()];
        const QString note = c.value(QStringLiteral("marker")).toString();
        return writeOutcome([&] {
            return runTask(OfflineWrites::stockIn(item.value(QStringLiteral("id")), 1 + pick % 5, 40, QStringLiteral("CASH"),
                                                  QJsonValue(QJsonValue::Null), note, false, 0));
        });
    }
    if (op == u"count") {
        if (items.isEmpty())
            return QJsonObject{{"status", "skipped"}};
        const QString itemId = simKeyText(items[pick % items.size()].value(QStringLiteral("id")));
        StockTakeLine line;
        line.itemId = itemId;
        line.systemQty = LocalLedger::stockSums(LocalDb::instance()).qty.value(itemId);
        line.countedQty = pick % 20;
        const QString note = c.value(QStringLiteral("marker")).toString();
        const QDateTime started = QDateTime::currentDateTime().addSecs(-1);
        return writeOutcome([&] {
            return runTask(OfflineWrites::applyStockTake({line}, note, started, OfflineWrites::_newUuid()));
        });
    }
    if (op == u"pay") {
        Rows owing;
        for (const Row& r : activeRows(QStringLiteral("customers"))) {
            if (r.value(QStringLiteral("debt")).toDouble() >= 100)
                owing << r;
        }
        if (owing.isEmpty())
            return QJsonObject{{"status", "skipped"}};
        const Row& customer = owing[pick % owing.size()];
        const QString note = c.value(QStringLiteral("marker")).toString();
        return writeOutcome([&] {
            return runTask(OfflineWrites::recordCustomerCreditTxn(false, customer.value(QStringLiteral("id")), note, 100));
        });
    }
    if (op == u"rename") {
        const Rows categories = activeRows(QStringLiteral("categories"));
        if (categories.isEmpty())
            return QJsonObject{{"status", "skipped"}};
        const Row& category = categories[pick % categories.size()];
        const QString oldName = category.value(QStringLiteral("name")).toString();
        // A name of the list that no category holds now: renames in a row swap names around.
        const QStringList free = freeNames(c, categories);
        if (free.isEmpty())
            return QJsonObject{{"status", "skipped"}};
        const QString newName = free[(pick / 7) % free.size()];
        QJsonObject out = writeOutcome([&] {
            return runTask(OfflineWrites::renameCategory(category.value(QStringLiteral("id")), newName, oldName));
        });
        out.insert(QStringLiteral("what"), oldName + QStringLiteral(" -> ") + newName);
        return out;
    }
    if (op == u"swap") {
        // Two categories swap their names, through a name of the list no category holds, as an
        // owner who finds them the wrong way round renames them: three renames in a row.
        const Rows categories = activeRows(QStringLiteral("categories"));
        if (categories.size() < 2)
            return QJsonObject{{"status", "skipped"}};
        const Row& a = categories[pick % categories.size()];
        const Row& b = categories[(pick / 7 + 1 + pick % categories.size()) % categories.size()];
        if (a.value(QStringLiteral("id")) == b.value(QStringLiteral("id")))
            return QJsonObject{{"status", "skipped"}};
        const QString nameA = a.value(QStringLiteral("name")).toString();
        const QString nameB = b.value(QStringLiteral("name")).toString();
        const QStringList free = freeNames(c, categories);
        if (free.isEmpty())
            return QJsonObject{{"status", "skipped"}};
        const QString between = free[(pick / 3) % free.size()];
        const QList<std::tuple<QJsonValue, QString, QString>> renames{
            {a.value(QStringLiteral("id")), between, nameA}, {b.value(QStringLiteral("id")), nameA, nameB},
            {a.value(QStringLiteral("id")), nameB, between}};
        QJsonObject out;
        for (const auto& [id, to, from] : renames) {
            out = writeOutcome([&] { return runTask(OfflineWrites::renameCategory(id, to, from)); });
            if (out.value(QStringLiteral("status")).toString() == u"refused")
                break;
        }
        out.insert(QStringLiteral("what"), nameA + QStringLiteral(" <-> ") + nameB);
        return out;
    }
    if (op == u"delete_item") {
        if (items.isEmpty())
            return QJsonObject{{"status", "skipped"}};
        const Row& item = items[pick % items.size()];
        QJsonObject out = writeOutcome([&] {
            return runTask(OfflineWrites::updateItem(simKeyText(item.value(QStringLiteral("id"))),
                                                     QJsonObject{{"is_deleted", true}}));
        });
        out.insert(QStringLiteral("what"), item.value(QStringLiteral("name_mm")).toString() + QStringLiteral(" ")
                                               + item.value(QStringLiteral("barcode")).toString());
        return out;
    }
    if (op == u"open_shift" || op == u"close_shift") {
        // As the day close does: it reads the drawer, then opens one when none is open, or closes
        // the open one with a counted figure near what it expects.
        // A drawer that does not read (the server failing) is not opened or closed, as the page
        // shows its load error instead.
        DrawerState drawer;
        try {
            drawer = runTask(DayCloseService::loadDrawer(QDateTime::currentDateTime()));
        } catch (...) {
            return QJsonObject{{"status", "skipped"}, {"reason", failureText(std::current_exception())}};
        }
        const QString note = c.value(QStringLiteral("marker")).toString();
        // The read ran the event loop: the copy may have turned to the member's new shop meanwhile,
        // and the write is made for the shop it holds now.
        const QString shop = LocalDb::instance().getMeta(QStringLiteral("shop_id")).value_or(QString());
        if (op == u"open_shift") {
            if (drawer.current)
                return QJsonObject{{"status", "skipped"}};
            QJsonObject out = writeOutcome([&] {
                return runTask(OfflineWrites::openShift(OfflineWrites::_newUuid(), 1000 + pick % 5 * 500, note));
            });
            out.insert(QStringLiteral("shop"), shop);
            return out;
        }
        if (!drawer.current)
            return QJsonObject{{"status", "skipped"}};
        const double expected = double(drawer.breakdown.expectedKyat());
        const double counted = std::max(0.0, expected + (pick % 3 - 1) * 100);
        QJsonObject out = writeOutcome([&] {
            return runTask(OfflineWrites::closeShift(drawer.current->id, counted, expected, drawer.breakdown.toJson(), note));
        });
        out.insert(QStringLiteral("what"), QStringLiteral("%1 counted %2").arg(note).arg(counted));
        out.insert(QStringLiteral("marker"), note);
        out.insert(QStringLiteral("shop"), shop);
        return out;
    }
    if (op == u"edit_expense") {
        // The expense page's edit and delete: a REST change of the row, online only.
        const QString title = c.value(QStringLiteral("title")).toString();
        Rows found;
        for (const Row& r : simLocalRows(QStringLiteral("expenses"))) {
            if (r.value(QStringLiteral("title")).toString() == title)
                found << r;
        }
        if (found.isEmpty())
            return QJsonObject{{"status", "skipped"}};
        const bool remove = c.value(QStringLiteral("delete")).toBool();
        const QJsonObject changes = remove ? QJsonObject{{"is_deleted", true}}
                                           : QJsonObject{{"title", c.value(QStringLiteral("marker")).toString()},
                                                         {"category", QStringLiteral("General")},
                                                         {"amount", 500 + pick % 10 * 100},
                                                         {"is_deleted", false}};
        QJsonObject out = writeOutcome([&] {
            runTask(DirectRowUpdate::apply(QStringLiteral("expenses"), simKeyText(found.first().value(QStringLiteral("id"))), changes));
            return WriteResult{};
        });
        out.insert(QStringLiteral("what"), title + (remove ? QStringLiteral(" deleted") : QStringLiteral(" -> ") + changes.value(QStringLiteral("title")).toString()));
        return out;
    }
    if (op == u"return" || op == u"reverse") {
        // A sale line of this shop's copy that reached the server and is not taken back, returned
        // or reversed as the return and movement pages do: straight to the server, online only.
        Rows lines;
        for (const Row& r : simLocalRows(QStringLiteral("stock_movements"))) {
            if (r.value(QStringLiteral("reason")).toString() == u"SALE" && r.value(QStringLiteral("direction")).toString() == u"OUT"
                && !r.value(QStringLiteral("is_reversed")).toBool() && !r.value(QStringLiteral("_pending")).toBool()
                && !DirectRowUpdate::isStillLocal(simKeyText(r.value(QStringLiteral("id")))))
                lines << r;
        }
        if (lines.isEmpty())
            return QJsonObject{{"status", "skipped"}};
        // In the order they were sold (their keys are random, made on the device): a seed picks
        // the same line on every run.
        QHash<QString, QString> names;
        for (const Row& r : simLocalRows(QStringLiteral("items")))
            names.insert(simKeyText(r.value(QStringLiteral("id"))), r.value(QStringLiteral("name_mm")).toString());
        const auto order = [&names](const Row& r) {
            return r.value(QStringLiteral("moved_at")).toString() + QLatin1Char('|')
                   + QString::number(r.value(QStringLiteral("unit_price")).toDouble()) + QLatin1Char('|')
                   + names.value(simKeyText(r.value(QStringLiteral("item_id"))));
        };
        std::stable_sort(lines.begin(), lines.end(), [&order](const Row& a, const Row& b) { return order(a) < order(b); });
        const Row& line = lines[pick % lines.size()];
        const QString id = simKeyText(line.value(QStringLiteral("id")));
        // Noted before the call: a till killed inside it leaves the line it was taking back.
        QFile picked(QFileInfo(sessionFile()).dir().filePath(QStringLiteral("picked_line.txt")));
        if (picked.open(QIODevice::WriteOnly | QIODevice::Truncate))
            picked.write(id.toUtf8());
        picked.close();
        QJsonObject out = writeOutcome([&] {
            if (!ConnectivityService::isOnline())
                throw NetworkFailure(QStringLiteral("No internet connection"));
            // Through the app's own writes of a sold line, as the return and movement pages make
            // them: a lost answer is told as possibly saved, never as refused.
            if (op == u"return")
                runTask(SaleLineWrites::processReturn(id, 1.0, line.value(QStringLiteral("unit_price")).toDouble(),
                                                      c.value(QStringLiteral("marker")).toString()));
            else
                runTask(SaleLineWrites::reverse(QJsonValue(id)));
            OfflineWrites::requestSync();
            return WriteResult{};
        });
        out.insert(QStringLiteral("line"), id);
        if (op == u"reverse")
            out.insert(QStringLiteral("marker"), id);
        return out;
    }
    if (op == u"new_item") {
        NewItem item;
        item.name = c.value(QStringLiteral("marker")).toString();
        item.barcode = c.value(QStringLiteral("barcode")).toString();
        // A barcode used again: the one of an item deleted here, when there is one.
        Rows deleted;
        for (const Row& r : simLocalRows(QStringLiteral("items"))) {
            if (r.value(QStringLiteral("is_deleted")).toBool() && !r.value(QStringLiteral("barcode")).toString().isEmpty())
                deleted << r;
        }
        if (c.value(QStringLiteral("reuse")).toBool() && !deleted.isEmpty())
            item.barcode = deleted[pick % deleted.size()].value(QStringLiteral("barcode")).toString();
        const Rows categories = activeRows(QStringLiteral("categories"));
        if (!categories.isEmpty())
            item.category = categories[pick % categories.size()].value(QStringLiteral("name")).toString();
        item.purchasePrice = 40;
        item.salePrice = 100;
        item.openingQty = 5 + pick % 5;
        QJsonObject out = writeOutcome([&] { return runTask(OfflineWrites::createItem(item)).result; });
        out.insert(QStringLiteral("what"), item.name + QStringLiteral(" ") + item.barcode.value_or(QString()));
        return out;
    }
    return QJsonObject{{"error", QStringLiteral("unknown command ") + op}};
}

}  // namespace

int runSimDevice(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QString dir = QString::fromLocal8Bit(argv[2]);
    FullDiskVfs::install(dir);
    Preferences::setStore(std::make_unique<QSettings>(dir + QStringLiteral("/preferences.ini"), QSettings::IniFormat));
    LocalDb::instance().setPath(dir + QStringLiteral("/") + LocalDb::kFileName);

    // As the app starts: the backend client, the online state, the session, the local copy, the
    // sync engine and the wiring, then the sign-in gate with plain pages for the screens.
    BackendClient backend(QString::fromLocal8Bit(argv[3]), QString::fromLocal8Bit(argv[4]));
    BackendClient::setShared(&backend);
    ConnectivityService::followBackend(backend);
    OfflineSetup::install();
    MemorySecureStore sessions;
    AuthClient auth(&backend, &sessions, QStringLiteral("sb-sim-auth-token"));
    auth.setAutoRefresh(false);
    AuthClient::setShared(&auth);
    sessionFile() = dir + QStringLiteral("/session.json");
    {
        QFile file(sessionFile());
        const std::optional<AuthSession> kept =
            file.open(QIODevice::ReadOnly) ? AuthSession::fromJson(QJsonDocument::fromJson(file.readAll()).object())
                                           : std::nullopt;
        if (kept)
            runTask(auth.adoptSession(*kept, AuthEvent::SignedIn));
    }
    Db::setLocalRunner(localQueryRunner());
    LocalDb::instance().init();
    ConnectivityService::init();
    SyncEngine::start();
    AppWiring::install();

    AuthGateServices services = AuthGateServices::live();
    services.preloadDashboard = nullptr;
    services.loginPage = [](AuthGate&) { return stubPage("signin"); };
    services.challengePage = [](AuthGate&) { return stubPage("challenge"); };
    services.onboardingPage = [](AuthGate&) { return stubPage("onboarding"); };
    services.suspendedPage = [](AuthGate&) { return stubPage("suspended"); };
    services.homePage = [](AuthGate&, const std::optional<DashboardStats>&) {
        QWidget* page = stubPage("home");
        // The home page reads the shop's profile when it opens.
        UiGuard::launch(nullptr, QString(), []() -> QCoro::Task<> {
            try {
                co_await ShopProfileService::load();
            } catch (...) {
            }
        });
        return page;
    };
    AuthGate gate(&auth, services, std::nullopt);
    if (auth.currentSession())
        awaitGate();

    std::printf("{\"ready\":true}\n");
    std::fflush(stdout);
    std::string line;
    while (std::getline(std::cin, line)) {
        const QJsonObject command = QJsonDocument::fromJson(QByteArray::fromStdString(line)).object();
        if (command.value(QStringLiteral("op")).toString() == u"quit")
            break;
        QJsonObject answer;
        try {
            answer = handle(command, auth);
        } catch (...) {
            answer = QJsonObject{{"error", failureText(std::current_exception())}};
        }
        std::printf("%s\n", QJsonDocument(answer).toJson(QJsonDocument::Compact).constData());
        std::fflush(stdout);
    }
    return 0;
}
