#include "data/sync_engine.h"

#include "data/connectivity_service.h"
#include "data/id_remap.h"
#include "data/local_db.h"
#include "data/offline_setup.h"
#include "data/offline_writes.h"
#include "data/outbox.h"
#include "data/pulled_page.h"
#include "data/sync_retry.h"
#include "data/sync_tables.h"
#include "data/write_call.h"
#include "ground/failure_hook.h"
#include "ground/failures.h"
#include "ground/iso_time.h"
#include "ground/row_value.h"
#include "ground/signal_wait.h"
#include "platform/backend/auth_client.h"
#include "platform/backend/backend_client.h"
#include "platform/backend/realtime_channel.h"
#include "platform/backend/realtime_client.h"
#include "platform/freed_memory.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <memory>
#include <utility>

namespace {

const QString kShopKey = QStringLiteral("shop_id");
const QString kLastSyncKey = QStringLiteral("last_sync_completed_at");
const QString kWatermarkPrefix = QStringLiteral("last_sync.");
// Set before a backup restore's first write and cleared by the first whole pull after it ended:
// while it is there, the local copy may lack rows the server holds under older change times, so
// every pull reads each table from its beginning. The copy itself stays until that pull
// replaces it: the till always has its data.
const QString kRestoreKey = QStringLiteral("restore_under_way");
// The note beside the mark: set with it, and taken away only by a restore that ran to its end
// (or by one the server took nothing of), not by the pull. While it is there the server may hold
// part of a restore that was cut off (the app killed, the server gone), which only running the
// restore again mends.
const QString kRestoreCutOffKey = QStringLiteral("restore_cut_off");
// The tables whose changes on another device reach this one at once: the catalogue and stock,
// and what people owe and are owed (customers, suppliers and their credit rows).
const QStringList kRealtimeTables = {"items",     "stock_movements", "categories", "subcategories",  "sales_returns",
                                     "customers", "credit_payments", "suppliers",  "supplier_credit_payments"};

struct EngineState {
    bool running = false;
    bool rerun = false;
    bool rerunEvenWorkingOffline = false;  // the rerun was asked for by syncEvenWorkingOffline
    int generation = 0;
    int cycles = 0;
    SyncEngine::Timing timing;
    std::unique_ptr<QTimer> periodic;
    std::unique_ptr<QTimer> debounce;
    std::unique_ptr<QObject> onlineListener;
    std::optional<QDateTime> lastRequest;
    std::function<QDateTime()> clock;
    QPointer<RealtimeClient> realtimeClient;
    bool ownsRealtimeClient = false;
    QPointer<RealtimeChannel> channel;
    std::optional<QString> channelShop;
    // The signed-in member's shop as the shop profile named it; none before the profile of
    // this session was loaded and after a sign-out.
    std::optional<QString> memberShop;
    // A member with a shop signed in and has not signed out since.
    bool signedIn = false;
    // Whose session the running cycle began under (see sessionHolder).
    QString cycleHolder;
    // A restore of this run is writing to the backend.
    bool restoreWriting = false;
    // The last pull found the member's shop to be another than the copy's once its reads were
    // done, and applied nothing.
    bool pullFoundShopMoved = false;
    // The mark an earlier restore left (cut short, its whole pull still to come) when this run's
    // restore began, and the note beside it: a restore that reached nothing leaves both as they were.
    std::optional<QString> markBeforeRestore;
    std::optional<QString> noteBeforeRestore;
};

EngineState& state()
{
    static EngineState s;
    return s;
}

// Raised by one each time a cycle ends (and when the engine is reset): what a sync asked for
// while another cycle ran waits on.
Observable<int>& cyclesEnded()
{
    static Observable<int> ended;
    return ended;
}

QDateTime now() { return state().clock ? state().clock() : QDateTime::currentDateTime(); }

// A member is signed in: the backend client carries a token, and where the auth client is
// installed (the app) that token is its current session's, not one left behind by a sign-in
// that did not complete.
bool hasSession()
{
    const BackendClient* backend = BackendClient::shared();
    if (!backend || backend->accessToken().isEmpty())
        return false;
    const AuthClient* auth = AuthClient::shared();
    if (!auth)
        return true;
    const std::optional<AuthSession>& session = auth->currentSession();
    return session && session->accessToken == backend->accessToken();
}

// Whose session the backend client's requests go under: the signed-in member where the auth
// client is installed (a renewed token keeps it), else the token itself; empty without one.
QString sessionHolder()
{
    if (!hasSession())
        return {};
    if (const AuthClient* auth = AuthClient::shared())
        return auth->currentSession()->userId();
    return BackendClient::shared()->accessToken();
}

// The session the running cycle began under has ended since (signed out, or another member
// signed in): nothing more is sent or pulled under whatever session stands now.
bool cycleSessionEnded() { return sessionHolder() != state().cycleHolder; }

// Cycles run only for a signed-in member whose shop is the one the local copy holds.
bool mayRun()
{
    const EngineState& s = state();
    if (!s.memberShop || s.memberShop->isEmpty() || !hasSession())
        return false;
    return LocalDb::instance().getMeta(kShopKey) == s.memberShop;
}

void publish(const SyncStatus& next) { SyncEngine::status().set(next); }

// The remote source of a mirrored table.
QString remoteSource(const QString& table)
{
    if (table == QLatin1String("items"))
        return QStringLiteral("items_readable");
    if (table == QLatin1String("stock_movements"))
        return QStringLiteral("stock_movements_readable");
    return table;
}

std::optional<qint64> instantOf(const QJsonValue& value)
{
    const QString text = value.isString() ? value.toString() : QString();
    if (text.isEmpty())
        return std::nullopt;
    return IsoTime::parseMicros(text);
}

void report(const QString& site, const std::exception_ptr& error) { FailureHook::report(site, error); }

// The query of one page of a table's pull: after a keyset position, the rows past it; else the
// rows changed after since (all without); in (updated_at, key) order, a page at a time.
BackendClient::Params syncPageParams(const SyncTable& table, const std::optional<QString>& since, bool keyset,
                                     const std::optional<std::pair<QString, QString>>& position, int offset)
{
    BackendClient::Params params{{QStringLiteral("select"), QStringLiteral("*")}};
    if (keyset && position) {
        params.append({QStringLiteral("or"), QStringLiteral("(updated_at.gt.\"%1\",and(updated_at.eq.\"%1\",%2.gt.\"%3\"))")
                                                 .arg(position->first, table.pk, position->second)});
    } else if (since) {
        params.append({QStringLiteral("updated_at"), QStringLiteral("gt.") + *since});
    }
    params.append({QStringLiteral("order"), QStringLiteral("updated_at.asc,%1.asc").arg(table.pk)});
    if (!keyset)
        params.append({QStringLiteral("offset"), QString::number(offset)});
    params.append({QStringLiteral("limit"), QString::number(SyncEngine::kPageSize)});
    return params;
}

Row syncRowOf(QByteArrayView text) { return QJsonDocument::fromJson(text.toByteArray()).object(); }

// The refusal's code (its HTTP status when the body named none) and lower-cased message.
std::optional<std::pair<QString, QString>> refusalOf(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const BackendRefusal& e) {
        return std::pair{e.code().isEmpty() ? QString::number(e.status()) : e.code(), e.message().toLower()};
    } catch (...) {
    }
    return std::nullopt;
}

void restartSyncSoon()
{
    if (ConnectivityService::isOnline())
        SyncEngine::syncNow();
}

// Empties the local copy for a full pull, keeping its shop, the restore mark and its note.
void emptyForFullPull(LocalDb& local)
{
    const auto shop = local.getMeta(kShopKey);
    const auto restoring = local.getMeta(kRestoreKey);
    const auto cutOff = local.getMeta(kRestoreCutOffKey);
    ++state().generation;
    local.clearMirror();
    local.setMeta(kShopKey, shop);
    if (restoring)
        local.setMeta(kRestoreKey, restoring);
    if (cutOff)
        local.setMeta(kRestoreCutOffKey, cutOff);
}

// The line that the copy is reloaded after a restore stands while the restore's mark does: an
// emptied copy (a sign-out, another shop) has no mark left.
void followRestoreMark(LocalDb& local) { SyncEngine::reloadingAfterRestore().set(local.getMeta(kRestoreKey).has_value()); }

// The realtime client joins with the token it was last handed, also when it joins again by
// itself after a drop: it is handed the session's token whenever that changes (renewed), so a
// rejoin is not refused for a token that has expired since the channel opened.
void followSessionToken()
{
    RealtimeClient* client = state().realtimeClient;
    const BackendClient* backend = BackendClient::shared();
    if (client && backend && hasSession())
        client->setAccessToken(backend->accessToken());
}

std::function<QCoro::Task<>()>& memberShopReader()
{
    static std::function<QCoro::Task<>()> reader;
    return reader;
}

std::function<QCoro::Task<std::optional<MemberStanding>>()>& standingReader()
{
    static std::function<QCoro::Task<std::optional<MemberStanding>>()> reader;
    return reader;
}

std::function<void()>& shopMovedListener()
{
    static std::function<void()> listener;
    return listener;
}

// The server names another shop as the member's than the copy's: the cycle ends with nothing
// more sent or received, and the app is told so.
void tellShopMoved()
{
    ConnectivityService::reportSuccess();
    publish(SyncEngine::status().value().copyWith(SyncPhase::idle, std::nullopt, SyncEngine::shopMovedMessage(),
                                                  std::nullopt, std::nullopt, false, false, true));
    if (shopMovedListener())
        shopMovedListener()();
}

}  // namespace

Observable<SyncStatus>& SyncEngine::status()
{
    static Observable<SyncStatus> value{SyncStatus{}};
    return value;
}

Observable<int>& SyncEngine::dataChanged()
{
    static Observable<int> value(0);
    return value;
}

Observable<bool>& SyncEngine::reloadingAfterRestore()
{
    static Observable<bool> value(false);
    return value;
}

Observable<QStringList>& SyncEngine::customersBroughtBack()
{
    static Observable<QStringList> names;
    return names;
}

const QString& SyncEngine::unknownKindMessage()
{
    static const QString text = QStringLiteral(
        "This write was queued by a newer version of the app and cannot be sent by this one. Update the app to send it.");
    return text;
}

const QString& SyncEngine::membershipWaitMessage()
{
    static const QString message = QStringLiteral(
        "Refused by the server: the signed-in account is not an active member of this shop. The write waits on "
        "this device until an active member of the shop is signed in here.");
    return message;
}

const QString& SyncEngine::sessionWaitMessage()
{
    static const QString message = QStringLiteral(
        "Not sent: the server did not accept the sign-in it went under (signed out, or expired). The write waits on "
        "this device until a member of the shop is signed in here.");
    return message;
}

const QString& SyncEngine::shopMovedMessage()
{
    static const QString message = QStringLiteral(
        "Nothing was sent or received: the server no longer names this shop as the signed-in account's. The "
        "shop's writes wait on this device until a member of the shop is signed in here.");
    return message;
}

const QString& SyncEngine::otherShopReadMessage()
{
    static const QString message = QStringLiteral(
        "Nothing was received: the server answered with another shop's rows while this shop's were read. They "
        "are read again at the next sync.");
    return message;
}

const QString& SyncEngine::noShopMessage()
{
    static const QString text = QStringLiteral(
        "This write was queued without a shop, so it cannot be sent safely. Discard it and make it again.");
    return text;
}

void SyncEngine::setTiming(const Timing& timing)
{
    state().timing = timing;
    if (state().periodic)
        state().periodic->setInterval(timing.periodicMs);
}

const SyncEngine::Timing& SyncEngine::timing() { return state().timing; }

void SyncEngine::setRealtimeClient(RealtimeClient* client)
{
    EngineState& s = state();
    if (s.realtimeClient == client)
        return;
    _closeRealtime();
    if (s.ownsRealtimeClient && s.realtimeClient)
        s.realtimeClient->deleteLater();
    s.realtimeClient = client;
    s.ownsRealtimeClient = false;
}

void SyncEngine::_setClock(std::function<QDateTime()> clock) { state().clock = std::move(clock); }
void SyncEngine::_setMemberShop(const std::optional<QString>& shopId) { state().memberShop = shopId; }
bool SyncEngine::isRunning() { return state().running; }
int SyncEngine::_cycleCount() { return state().cycles; }
int SyncEngine::_mirrorGeneration() { return state().generation; }

void SyncEngine::_reset()
{
    EngineState& s = state();
    _closeRealtime();
    s.periodic.reset();
    s.debounce.reset();
    s.onlineListener.reset();
    s.running = false;
    s.rerun = false;
    s.rerunEvenWorkingOffline = false;
    s.cycles = 0;
    cyclesEnded().set(cyclesEnded().value() + 1);
    s.lastRequest.reset();
    s.memberShop.reset();
    s.signedIn = false;
    s.restoreWriting = false;
    s.markBeforeRestore.reset();
    s.noteBeforeRestore.reset();
    reloadingAfterRestore().set(false);
    customersBroughtBack().set({});
    s.clock = nullptr;
    s.timing = Timing{};
    status().set(SyncStatus{});
}

// ---------------------------------------------------------------------------------------------
// Start and triggers

void SyncEngine::start()
{
    EngineState& s = state();
    LocalDb& local = LocalDb::instance();
    local.init();
    if (local.getMeta(kRestoreKey)) {
        // A restore was cut short (or its pull never ran): the copy stays in use, and the next
        // pull reads every table whole.
        reloadingAfterRestore().set(true);
    }
    Outbox::refreshCounts();
    _loadLastSyncedAt();

    s.onlineListener = std::make_unique<QObject>();
    ConnectivityService::online().listen(s.onlineListener.get(), [](bool online) {
        if (online)
            SyncEngine::syncNow();
    });
    // Working offline, the realtime channel is closed; it opens again when the switch is off.
    ConnectivityService::workOfflineSwitch().listen(s.onlineListener.get(), [](bool on) {
        const std::optional<QString> shop = state().memberShop;
        if (on)
            _closeRealtime();
        else if (shop)
            _openRealtime(*shop);
    });

    s.periodic = std::make_unique<QTimer>();
    s.periodic->setInterval(s.timing.periodicMs);
    QObject::connect(s.periodic.get(), &QTimer::timeout, [] {
        // A restore's mark still standing: the copy lacks rows until a whole pull gets through,
        // so the retry keeps trying with nothing to send and the server counted as reachable. So
        // does a last cycle that failed with the server answering (a pull it refused, a full
        // disk): the copy is behind until a cycle gets through.
        const bool worthIt = Outbox::pendingCount().value() > 0 || !ConnectivityService::isOnline()
                             || SyncEngine::awaitsMemberShop() || SyncEngine::status().value().lastError.has_value()
                             || (SyncEngine::reloadingAfterRestore().value() && !state().restoreWriting);
        if (ConnectivityService::networkUp() && !ConnectivityService::workOffline() && worthIt)
            SyncEngine::syncNow();
    });
    s.periodic->start();

    restartSyncSoon();
}

QCoro::Task<> SyncEngine::requestSync()
{
    EngineState& s = state();
    if (ConnectivityService::workOffline())
        co_return;  // no cycle runs, so none is counted against the throttle
    if (s.lastRequest && s.lastRequest->msecsTo(now()) < s.timing.throttleMs)
        co_return;
    co_await syncNow();
    state().lastRequest = now();
}

QCoro::Task<> SyncEngine::syncNow() { return _cycle(false); }

QCoro::Task<> SyncEngine::syncEvenWorkingOffline() { return _cycle(true); }

QCoro::Task<> SyncEngine::_cycle(bool evenWorkingOffline)
{
    EngineState& s = state();
    if (s.running) {
        s.rerun = true;
        s.rerunEvenWorkingOffline = s.rerunEvenWorkingOffline || evenWorkingOffline;
        // The caller is done when the cycle that runs again for it has ended: the running one may
        // have read the server before the change the caller is after ("Sync now" pressed during a
        // sync, a realtime change that came in during one). A rerun that does not come (offline
        // meanwhile) or an engine reset ends the wait too.
        const int begun = s.cycles;
        for (;;) {
            ObservableBase* ended = &cyclesEnded();
            co_await SignalWait(ended, &ObservableBase::changed, std::chrono::milliseconds(1000));
            const EngineState& now = state();
            if (now.cycles < begun || (!now.running && (now.cycles > begun || !now.rerun)))
                co_return;
        }
    }
    if (ConnectivityService::workOffline() && !evenWorkingOffline)
        co_return;
    try {
        if (!mayRun()) {
            if (awaitsMemberShop()) {
                QCoro::Task<> reading = _readMemberShop();
                co_await std::move(reading);
            }
            co_return;
        }
    } catch (...) {
        report(QStringLiteral("sync.cycle"), std::current_exception());  // no local store
        co_return;
    }
    s.running = true;
    s.rerun = false;
    s.rerunEvenWorkingOffline = false;
    ++s.cycles;
    s.cycleHolder = sessionHolder();
    followSessionToken();

    std::exception_ptr failure;
    try {
        // The last cycle's failure stays told until a cycle gets through: a sync that runs again
        // has not yet mended it.
        publish(status().value().copyWith(SyncPhase::pushing));
        // Once before anything is sent: the server's word on the member's shop. Moved (or
        // removed) on another device, the member's session would send the copy's writes into
        // their new shop and pull its rows into this shop's copy.
        QCoro::Task<std::optional<MemberStanding>> confirming = _freshStanding();
        const std::optional<MemberStanding> standing = co_await std::move(confirming);
        if (ConnectivityService::workOffline() && !evenWorkingOffline) {
            // Switched to working offline while the server was asked: nothing is sent or pulled.
            publish(status().value().copyWith(SyncPhase::idle));
        } else if (cycleSessionEnded()) {
            // Signed out (or another member signed in) while the server was asked: the writes
            // wait for the session of a member of their shop.
            publish(status().value().copyWith(SyncPhase::idle));
        } else if (standing && standing->shopId != LocalDb::instance().getMeta(kShopKey)) {
            tellShopMoved();
        } else {
            const int sent = co_await _push();
            if (cycleSessionEnded()) {
                // The session ended while the writes went: the rest wait, and nothing is pulled.
                publish(status().value().copyWith(SyncPhase::idle));
            } else {
                publish(status().value().copyWith(SyncPhase::pulling, std::nullopt, std::nullopt, 0.0));
                co_await _pull();
                if (std::exchange(state().pullFoundShopMoved, false)) {
                    // Moved while the tables were read: told as a move found before the push is.
                    tellShopMoved();
                } else {
                    const QDateTime finished = QDateTime::currentDateTime();
                    LocalDb::instance().setMeta(kLastSyncKey, finished.toString(Qt::ISODateWithMs));
                    SyncStatus done;
                    done.lastSyncedAt = finished;
                    publish(done);
                    ConnectivityService::reportSuccess();
                    FailureHook::breadcrumb(QStringLiteral("sync completed"), QStringLiteral("sync"),
                                            QJsonObject{{QStringLiteral("count"), sent}});
                }
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && cycleSessionEnded()) {
        // Refused for a session that has ended meanwhile (the pull's reads after a sign-out): no
        // fault of the sync's, and nothing to tell the next member.
        publish(status().value().copyWith(SyncPhase::idle, std::nullopt, std::nullopt, std::nullopt, std::nullopt, false,
                                          false, true));
    } else if (failure) {
        try {
            ConnectivityService::reportFailure(failure);
            if (!SyncRetry::isTransient(failure) && !SyncRetry::isMembershipRefusal(failure)
                && !SyncRetry::isSessionRefusal(failure))
                report(QStringLiteral("sync.cycle"), failure);
            publish(status().value().copyWith(SyncPhase::idle, std::nullopt, OfflineSetup::readableError(failure),
                                              std::nullopt, OfflineSetup::isMissingSchema(failure), false, false,
                                              true));
        } catch (...) {
        }
    }

    EngineState& after = state();
    after.running = false;
    try {
        Outbox::refreshCounts();
    } catch (...) {
        report(QStringLiteral("sync.cycle"), std::current_exception());
    }
    // A rerun that cannot run now (offline) is dropped: a wait on it ends with this cycle.
    const bool deliberate = after.rerunEvenWorkingOffline;
    const bool again = after.rerun && (ConnectivityService::isOnline() || deliberate);
    after.rerun = false;
    after.rerunEvenWorkingOffline = false;
    if (again)
        _cycle(deliberate);
    cyclesEnded().set(cyclesEnded().value() + 1);
}

// ---------------------------------------------------------------------------------------------
// Push

QCoro::Task<int> SyncEngine::_push()
{
    int sent = 0;
    // Sent only under the session the push began with (the cycle's own, checked before it): after
    // a sign-out, or another member's sign-in, the writes wait for a member of their shop.
    const QString holder = sessionHolder();
    for (;;) {
        if (sessionHolder() != holder)
            co_return sent;
        const std::optional<OutboxOp> next = Outbox::nextPending();
        if (!next)
            co_return sent;
        const OutboxOp op = *next;
        std::exception_ptr failure;
        QJsonValue answer;
        try {
            // An op without a shop could be sent under another shop's session.
            if (!op.shopId || op.shopId->isEmpty())
                throw StateError(noShopMessage());
            answer = co_await _sendOp(op);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure && SyncRetry::isSessionRefusal(failure)) {
            // Refused for the session it went under (ended meanwhile, or a token refused or
            // expired): nothing ran. This write and every one behind it wait, uncounted, for a
            // member of its shop.
            Outbox::markRetryable(op.id, sessionWaitMessage(), false);
            std::rethrow_exception(failure);
        }
        if (failure && SyncRetry::isMembershipRefusal(failure)) {
            // Refused for want of privilege: the member may have left the shop, or a row-level
            // policy or a column right refused this one row. The server says which.
            std::optional<MemberStanding> standing;
            std::exception_ptr unread;
            try {
                QCoro::Task<std::optional<MemberStanding>> reading = _freshStanding();
                standing = co_await std::move(reading);
            } catch (...) {
                unread = std::current_exception();
            }
            if (sessionHolder() != holder) {
                // Signed out, or another member signed in, since the write went: the standing
                // read now is not its sender's, and an active member's standing would set aside a
                // write that was refused only for the member who sent it. It waits, uncounted.
                Outbox::markRetryable(op.id, membershipWaitMessage(), false);
                std::rethrow_exception(failure);
            }
            if (unread) {
                // Not known now: the write stays first, uncounted, until the next cycle asks again.
                Outbox::markRetryable(op.id, failureText(failure), false);
                std::rethrow_exception(unread);
            }
            if (!standing || !standing->activeIn(op.shopId)) {
                // Not an active member of the write's shop: this write and every one behind it
                // wait, uncounted, until the member is back in the shop or another of its
                // members signs in here.
                Outbox::markRetryable(op.id, membershipWaitMessage(), false);
                std::rethrow_exception(failure);
            }
            // An active member of its shop: the refusal is this write's own. It is set aside
            // below as any refused write is, and the ones behind it go on.
        }
        if (failure) {
            if (SyncRetry::isTransient(failure) && !SyncRetry::isStuck(op, failure)) {
                Outbox::markRetryable(op.id, failureText(failure), !ConnectivityService::isNetworkError(failure));
                std::rethrow_exception(failure);
            }
            Outbox::markFailed(op.id, failureText(failure));
            report(QStringLiteral("sync.opRejected.") + OutboxKindName::wire(op.kind), failure);
            continue;
        }
        _afterCategoryDeletion(op, answer);
        if (op.remapTable && op.remapLocalId) {
            if (const auto serverId = _serverIdOf(answer))
                IdRemap::apply(*op.remapLocalId, *serverId, *op.remapTable);
        }
        QList<PendingDrop> drops;
        for (const LocalRowRef& ref : op.localRows)
            drops.append(PendingDrop{ref.table, ref.pk});
        LocalDb::instance().recordPendingDrops(drops);
        Outbox::remove(op.id);
        ++sent;
    }
}

QCoro::Task<QJsonValue> SyncEngine::_sendOp(OutboxOp op)
{
    if (op.kind == OutboxKind::unknown)
        throw StateError(unknownKindMessage());
    BackendClient* backend = BackendClient::shared();
    if (!backend)
        throw StateError(QStringLiteral("The backend client is not set up"));
    QJsonObject args{{QStringLiteral("p_client_op_id"), op.id}};
    // The member who made the write; the backend records them when they belong to the shop.
    if (op.madeBy)
        args.insert(QStringLiteral("p_made_by"), *op.madeBy);
    // The shop it was queued for: the backend refuses it from a member of another shop.
    if (op.shopId && !op.shopId->isEmpty())
        args.insert(QStringLiteral("p_shop_id"), *op.shopId);
    if (op.kind == OutboxKind::checkout) {
        args.insert(QStringLiteral("p_payload"), op.payload);
    } else {
        for (auto it = op.payload.begin(); it != op.payload.end(); ++it)
            args.insert(it.key(), it.value());
    }
    // Named outside the co_await: GCC 12 mishandles temporaries destroyed across it. A backend
    // whose function takes only its published parameters gets the same operation with those.
    const QString function = OutboxKindName::function(op.kind);
    QCoro::Task<QJsonValue> call = WriteCall::send(*backend, function, args);
    const QJsonValue answer = co_await call;
    co_return answer;
}

void SyncEngine::_afterCategoryDeletion(const OutboxOp& op, const QJsonValue& answer)
{
    if (op.kind != OutboxKind::deleteCategory && op.kind != OutboxKind::deleteSubcategory)
        return;
    if (OfflineWrites::_answeredCount(answer, QStringLiteral("in_use")) <= 0)
        return;
    // The backend kept the row (items still use it) while the local copy deactivated it when
    // the deletion was queued; the kept rows did not change on the server, so the next pull
    // reads both tables whole to bring them back.
    LocalDb& local = LocalDb::instance();
    local.setMeta(kWatermarkPrefix + QStringLiteral("categories"), std::nullopt);
    local.setMeta(kWatermarkPrefix + QStringLiteral("subcategories"), std::nullopt);
}

std::optional<QString> SyncEngine::_serverIdOf(const QJsonValue& answer)
{
    if (!answer.isObject())
        return std::nullopt;
    const QJsonValue id = answer.toObject().value(QStringLiteral("id"));
    if (id.isNull() || id.isUndefined())
        return std::nullopt;
    return RowValue::text(id);
}

// ---------------------------------------------------------------------------------------------
// Pull

QString SyncEngine::_withOverlap(const QString& watermark)
{
    const auto micros = IsoTime::parseMicros(watermark);
    if (!micros)
        return watermark;
    return IsoTime::formatMicros(*micros - qint64(kOverlapSeconds) * 1000000);
}

bool SyncEngine::_looksLikeBadFilter(const std::exception_ptr& error)
{
    const auto refusal = refusalOf(error);
    if (!refusal)
        return false;
    const auto& [code, message] = *refusal;
    return code == QLatin1String("PGRST100") || code == QLatin1String("400") || message.contains(QLatin1String("failed to parse"))
           || message.contains(QLatin1String("unexpected"));
}

void SyncEngine::_loadLastSyncedAt()
{
    const auto text = LocalDb::instance().getMeta(kLastSyncKey);
    if (!text)
        return;
    const QDateTime at = QDateTime::fromString(*text, Qt::ISODateWithMs);
    if (at.isValid())
        publish(status().value().copyWith(std::nullopt, at));
}

Rows SyncEngine::_pageRows(const QString& table, const QJsonValue& answer)
{
    // Anything but a list of rows (an object, null, an empty body) is not an empty page: taken
    // as one, it would empty a fully refreshed table until the next good pull.
    const auto refuse = [&table](const QString& what) {
        return StateError(QStringLiteral("The server's answer for \"%1\" was not a list of rows (%2); nothing was changed")
                              .arg(table, what));
    };
    if (!answer.isArray()) {
        const QString what = answer.isObject() ? QStringLiteral("an object")
                             : answer.isNull() ? QStringLiteral("empty or null")
                                               : QStringLiteral("a single value");
        throw refuse(what);
    }
    const QJsonArray array = answer.toArray();
    Rows rows;
    rows.reserve(array.size());
    for (const QJsonValue& v : array) {
        if (!v.isObject())
            throw refuse(QStringLiteral("a list holding something other than rows"));
        rows.append(v.toObject());
    }
    return rows;
}

QCoro::Task<SyncEngine::FetchResult> SyncEngine::_fetchTable(const SyncTable& table, std::optional<QString> since,
                                                            bool keyset)
{
    BackendClient* backend = BackendClient::shared();
    if (!backend)
        throw StateError(QStringLiteral("The backend client is not set up"));
    LocalDb& local = LocalDb::instance();
    const QString source = remoteSource(table.name);
    FetchResult result;
    std::optional<qint64> best;
    const auto consider = [&best, &result](const QString& stamp) {
        const auto instant = instantOf(stamp);
        if (instant && (!best || *instant > *best)) {
            best = instant;
            result.watermark = stamp;
        }
    };
    std::optional<std::pair<QString, QString>> position;  // (updated_at, key) of the last row
    int offset = 0;
    // The page after a full one, asked for before the full one is staged: its filter needs only
    // that page's last row, so the next answer travels while this one is written.
    std::optional<QCoro::Task<QByteArray>> next;
    // Which page follows a full one whose last row is last; false when none can.
    const auto followFull = [&](const Row& last) {
        if (!keyset) {
            offset += kPageSize;
            return true;
        }
        const QString stamp = RowValue::text(last.value(QStringLiteral("updated_at")));
        const QString key = RowValue::text(last.value(table.pk));
        if (stamp.isEmpty() || key.isEmpty())
            return false;
        position = std::pair{stamp, key};
        return true;
    };
    // Kept for the whole fetch: a request reads its parameters as it starts.
    BackendClient::Params params = syncPageParams(table, since, keyset, position, offset);
    next.emplace(backend->restGetText(source, params));
    PulledPage page;
    for (;;) {
        QCoro::Task<QByteArray> current = std::move(*next);
        next.reset();
        const QByteArray answer = co_await current;
        int count = 0;
        bool more = false;
        if (page.read(answer)) {
            // The page is staged from the answer's text as it came.
            count = int(page.size());
            if (count >= kPageSize && followFull(syncRowOf(page.rows().last().text))) {
                more = true;
                params = syncPageParams(table, since, keyset, position, offset);
                next.emplace(backend->restGetText(source, params));
            }
            QCoro::Task<> staging = local.stagePulledPageInBackground(table.name, page);
            co_await std::move(staging);
            for (const PulledPage::Row& row : page.rows())
                consider(PulledPage::stampText(row));
        } else {
            // A text the reader refuses is decoded: anything but a list of rows fails with words
            // for what it is.
            const Rows rows = _pageRows(table.name, BackendClient::decodeBody(answer));
            local.stagePulledRows(table.name, rows);
            for (const Row& row : rows) {
                const QJsonValue stamp = row.value(QStringLiteral("updated_at"));
                consider(stamp.isString() ? stamp.toString() : QString());
            }
            count = int(rows.size());
            if (count >= kPageSize && followFull(rows.last())) {
                more = true;
                params = syncPageParams(table, since, keyset, position, offset);
                next.emplace(backend->restGetText(source, params));
            }
        }
        result.count += count;
        if (!more)
            break;
    }
    co_return result;
}

QCoro::Task<> SyncEngine::_pull()
{
    // The screens read what the pull brings as soon as it is applied: no freed memory is handed
    // back under them meanwhile.
    const FreedMemory::Hold pulling;
    LocalDb& local = LocalDb::instance();
    const int generation = state().generation;
    // Drops recorded from here on belong to writes accepted during this fetch: the rows that
    // this pull reads may predate them, so they wait for the next pull.
    const qint64 dropMark = local.lastPendingDropSeq();
    local.clearPullStage();

    // After a restore (its mark there when the pull began) every table is read whole; only a
    // pull that began after the restore's writes ended may take the mark away.
    const std::optional<QString> restoreMark = local.getMeta(kRestoreKey);
    const bool restoreWritingAtStart = state().restoreWriting;

    QSet<QString> staged;
    QMap<QString, QString> watermarks;
    int total = 0;
    bool whole = true;  // every table read from its beginning
    const int tableCount = int(kSyncTables.size());
    for (int i = 0; i < tableCount; ++i) {
        const SyncTable& table = kSyncTables[i];
        publish(status().value().copyWith(std::nullopt, std::nullopt, std::nullopt, double(i) / tableCount));
        std::optional<QString> since;
        if (!table.fullRefresh && !restoreMark) {
            if (const auto mark = local.getMeta(kWatermarkPrefix + table.name)) {
                since = _withOverlap(*mark);
                whole = false;
            }
        }
        FetchResult fetched;
        std::exception_ptr failure;
        try {
            fetched = co_await _fetchTable(table, since, true);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            if (!_looksLikeBadFilter(failure))
                std::rethrow_exception(failure);
            report(QStringLiteral("sync.keysetRejected"), failure);
            local.clearStagedTable(table.name);
            fetched = co_await _fetchTable(table, since, false);
        }
        staged.insert(table.name);
        if (fetched.watermark)
            watermarks.insert(table.name, *fetched.watermark);
        total += fetched.count;
    }

    // The member may have been moved to another shop on another device while the tables were
    // read, and the pages read since then are the other shop's rows. Their standing read after
    // the last page still naming the copy's shop shows every page was read while it was theirs;
    // another shop, and nothing is applied.
    state().pullFoundShopMoved = false;
    QCoro::Task<std::optional<MemberStanding>> confirming = _freshStanding();
    const std::optional<MemberStanding> standing = co_await std::move(confirming);
    const int drops = local.pendingDropCount();
    if (state().generation != generation) {
        local.clearPullStage();
        co_return;
    }
    if (standing && standing->shopId != local.getMeta(kShopKey)) {
        local.clearPullStage();
        state().pullFoundShopMoved = true;
        co_return;
    }
    // The standing then and now names the copy's shop, yet the member may have been moved away and
    // back while the pages were read: a page read in between holds the other shop's rows. None of
    // them goes into the copy; the shop's rows are read again.
    if (const std::optional<QString> copyShop = local.getMeta(kShopKey); copyShop && !copyShop->isEmpty()) {
        QCoro::Task<bool> checking = local.stageHoldsAnotherShop(*copyShop);
        const bool foreign = co_await std::move(checking);
        if (state().generation != generation || foreign) {
            local.clearPullStage();
            if (foreign)
                throw StateError(otherShopReadMessage());
            co_return;
        }
    }
    const QStringList broughtBack = staged.contains(QStringLiteral("customers")) ? local.stagedCustomersBroughtBack() : QStringList();
    // Applied on a worker thread: the counter goes on meanwhile.
    QCoro::Task<int> apply = local.applyStagedPullInBackground(staged, dropMark);
    co_await std::move(apply);
    if (state().generation != generation)
        co_return;
    if (!broughtBack.isEmpty()) {
        QStringList names = customersBroughtBack().value();
        for (const QString& name : broughtBack)
            if (!names.contains(name))
                names << name;
        customersBroughtBack().set(names);
    }
    for (auto it = watermarks.begin(); it != watermarks.end(); ++it)
        local.setMeta(kWatermarkPrefix + it.key(), it.value());
    if (whole && restoreMark && !restoreWritingAtStart && !state().restoreWriting
        && local.getMeta(kRestoreKey) == restoreMark) {
        local.setMeta(kRestoreKey, std::nullopt);
        reloadingAfterRestore().set(false);
    }
    if (drops > 0 || total > 0)
        dataChanged().set(dataChanged().value() + 1);
    publish(status().value().copyWith(std::nullopt, std::nullopt, std::nullopt, 1.0));
}

// ---------------------------------------------------------------------------------------------
// Shop, role, session and foreground

void SyncEngine::onShopChanged(const std::optional<QString>& shopId)
{
    const bool known = shopId && !shopId->isEmpty();
    LocalDb& local = LocalDb::instance();
    const auto stored = local.getMeta(kShopKey);
    const bool same = known ? stored == shopId : (!stored || stored->isEmpty());
    if (!same) {
        // The copy turns first. One that cannot be emptied (a full disk) keeps its shop, and the
        // engine the shop it knew: taking the new one beside the old copy, no cycle would run
        // again, and the copy of the old shop would stay on show to a member of another. As it
        // is, the next cycle reads the member's shop (or finds it is not the copy's) and the
        // app turns the copy again.
        ++state().generation;
        local.clearMirror();
        followRestoreMark(local);
        customersBroughtBack().set({});
        local.setMeta(kShopKey, known ? shopId : std::nullopt);
    }
    const bool newlyKnown = known && state().memberShop != shopId;
    state().memberShop = known ? shopId : std::nullopt;
    if (!known)
        _closeRealtime();
    else
        _openRealtime(*shopId);
    if (same) {
        Outbox::refreshCounts();
        // The first word of this member's shop (after start-up or a sign-in): its copy may be
        // behind, and no cycle ran before the shop was known.
        if (newlyKnown)
            restartSyncSoon();
        return;
    }
    Outbox::refreshCounts();
    publish(status().value().copyWith(std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, true, true));
    restartSyncSoon();
}

void SyncEngine::invalidateMirror()
{
    emptyForFullPull(LocalDb::instance());
    publish(status().value().copyWith(std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, true, true));
    restartSyncSoon();
}

void SyncEngine::beginRestore()
{
    LocalDb& local = LocalDb::instance();
    if (!local.isOpen())
        return;  // no local copy in use, so none can go stale
    EngineState& s = state();
    s.markBeforeRestore = local.getMeta(kRestoreKey);
    s.noteBeforeRestore = local.getMeta(kRestoreCutOffKey);
    const QString now = IsoTime::now();
    local.setMeta(kRestoreKey, now);
    local.setMeta(kRestoreCutOffKey, now);
    s.restoreWriting = true;
    reloadingAfterRestore().set(true);
}

void SyncEngine::endRestore()
{
    EngineState& s = state();
    if (!s.restoreWriting)
        return;
    s.restoreWriting = false;
    s.markBeforeRestore.reset();
    s.noteBeforeRestore.reset();
    // The mark stays: the pull it brings reads every table whole over the copy still in use.
    restartSyncSoon();
}

void SyncEngine::cancelRestore()
{
    EngineState& s = state();
    if (!s.restoreWriting)
        return;
    s.restoreWriting = false;
    const std::optional<QString> before = s.markBeforeRestore;
    const std::optional<QString> noteBefore = s.noteBeforeRestore;
    s.markBeforeRestore.reset();
    s.noteBeforeRestore.reset();
    try {
        LocalDb& local = LocalDb::instance();
        if (!local.isOpen())
            return;
        local.setMeta(kRestoreKey, before);
        local.setMeta(kRestoreCutOffKey, noteBefore);
        reloadingAfterRestore().set(before.has_value());
    } catch (...) {
        // The mark stays: one whole pull more than needed, never one too few.
        report(QStringLiteral("sync.cancelRestore"), std::current_exception());
    }
}

void SyncEngine::restoreCompleted()
{
    try {
        LocalDb& local = LocalDb::instance();
        if (local.isOpen())
            local.setMeta(kRestoreCutOffKey, std::nullopt);
    } catch (...) {
        // The note stays: the backup page asks for a restore that was not needed.
        report(QStringLiteral("sync.restoreCompleted"), std::current_exception());
    }
}

bool SyncEngine::restoreCutOff()
{
    if (state().restoreWriting)
        return false;  // a restore of this run is under way
    try {
        LocalDb& local = LocalDb::instance();
        return local.isOpen() && local.getMeta(kRestoreCutOffKey).has_value();
    } catch (...) {
        report(QStringLiteral("sync.restoreCutOff"), std::current_exception());
    }
    return false;
}

void SyncEngine::onSignedOut()
{
    state().memberShop.reset();
    state().signedIn = false;
    _closeRealtime();
    ++state().generation;
    LocalDb& local = LocalDb::instance();
    local.clearMirror();
    followRestoreMark(local);
    customersBroughtBack().set({});
    publish(status().value().copyWith(std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, true, true));
}

void SyncEngine::onSignedIn()
{
    EngineState& s = state();
    s.signedIn = true;
    // Back in a shop (also let back in after a suspension, when the server closed the channel
    // and it waits for a token that may not come for an hour): the channel opens again, unless
    // it is joined or joining already.
    if (s.memberShop && !s.memberShop->isEmpty()) {
        const bool live = s.channel
                          && (s.channel->state() == RealtimeChannel::State::Joined
                              || s.channel->state() == RealtimeChannel::State::Joining);
        if (!live) {
            const QString shop = *s.memberShop;
            _closeRealtime();
            _openRealtime(shop);
        }
    }
    // A cycle already running marks a rerun, so a sign-in during one still ends with a pull.
    restartSyncSoon();
}

bool SyncEngine::awaitsMemberShop() { return state().signedIn && !state().memberShop; }

void SyncEngine::setMemberShopReader(std::function<QCoro::Task<>()> reader) { memberShopReader() = std::move(reader); }

void SyncEngine::setStandingReader(std::function<QCoro::Task<std::optional<MemberStanding>>()> reader)
{
    standingReader() = std::move(reader);
}

void SyncEngine::setShopMovedListener(std::function<void()> listener) { shopMovedListener() = std::move(listener); }

std::optional<QString> SyncEngine::shopSyncedHere()
{
    try {
        LocalDb& local = LocalDb::instance();
        if (!local.isOpen())
            return std::nullopt;
        const std::optional<QString> shop = local.getMeta(kShopKey);
        if (!shop || shop->isEmpty() || !local.getMeta(kLastSyncKey))
            return std::nullopt;
        return shop;
    } catch (...) {
        return std::nullopt;  // an unreadable copy proves nothing
    }
}

QString SyncEngine::_sessionHolder() { return sessionHolder(); }

QCoro::Task<std::optional<MemberStanding>> SyncEngine::_freshStanding()
{
    const std::function<QCoro::Task<std::optional<MemberStanding>>()> reader = standingReader();
    if (!reader)
        co_return std::nullopt;
    QCoro::Task<std::optional<MemberStanding>> reading = reader();
    const std::optional<MemberStanding> standing = co_await std::move(reading);
    co_return standing;
}

QCoro::Task<> SyncEngine::_readMemberShop()
{
    const std::function<QCoro::Task<>()> reader = memberShopReader();
    if (!reader)
        co_return;
    publish(status().value().copyWith(SyncPhase::pulling, std::nullopt, std::nullopt, std::nullopt, std::nullopt, true));
    std::exception_ptr failure;
    try {
        QCoro::Task<> reading = reader();
        co_await std::move(reading);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // Why no sync can run yet, on the banner and the sync page, as a failed cycle says it.
        try {
            ConnectivityService::reportFailure(failure);
            publish(status().value().copyWith(SyncPhase::idle, std::nullopt, OfflineSetup::readableError(failure),
                                              std::nullopt, OfflineSetup::isMissingSchema(failure), false, false,
                                              true));
        } catch (...) {
        }
        co_return;
    }
    // Read: the shop was named (onShopChanged), which starts a cycle of its own.
    publish(status().value().copyWith(SyncPhase::idle));
}

void SyncEngine::onResumed()
{
    if (ConnectivityService::networkUp() && !ConnectivityService::workOffline())
        requestSync();
}

// ---------------------------------------------------------------------------------------------
// Realtime

void SyncEngine::_openRealtime(const QString& shopId)
{
    EngineState& s = state();
    if (s.channel && s.channelShop == shopId && !ConnectivityService::workOffline())
        return;
    _closeRealtime();
    if (!hasSession() || ConnectivityService::workOffline())
        return;  // working offline: opened when the switch is off again
    BackendClient* backend = BackendClient::shared();
    if (!s.realtimeClient) {
        s.realtimeClient = new RealtimeClient(backend->baseUrl(), backend->publishableKey(), QCoreApplication::instance());
        s.ownsRealtimeClient = true;
    }
    s.realtimeClient->setAccessToken(backend->accessToken());
    RealtimeChannel* channel = s.realtimeClient->channel(kChannelName);
    for (const QString& table : kRealtimeTables)
        channel->addPostgresChanges(QStringLiteral("*"), QStringLiteral("public"), table);
    if (AuthClient* auth = AuthClient::shared())
        QObject::connect(auth, &AuthClient::authStateChanged, channel, [](const AuthState&) { followSessionToken(); });
    QObject::connect(channel, &RealtimeChannel::changeReceived, channel,
                     [](const RealtimeChange&) { SyncEngine::_onRealtimeEvent(); });
    // Joined again after the socket died or the join failed: the changes made meanwhile were
    // never told, and the server answering again is the moment to mend what failed while it was
    // gone (a restore's whole reload among it). A pull catches up on them.
    QObject::connect(channel, &RealtimeChannel::stateChanged, channel,
                     [joinedBefore = false](RealtimeChannel::State state) mutable {
                         if (state != RealtimeChannel::State::Joined)
                             return;
                         if (joinedBefore)
                             SyncEngine::_onRealtimeEvent();
                         joinedBefore = true;
                     });
    s.channelShop = shopId;
    channel->subscribe();
    s.channel = channel;
}

void SyncEngine::_closeRealtime()
{
    EngineState& s = state();
    if (s.debounce)
        s.debounce->stop();
    QPointer<RealtimeChannel> channel = s.channel;
    s.channel = nullptr;
    s.channelShop.reset();
    if (channel && s.realtimeClient)
        s.realtimeClient->removeChannel(channel);
}

void SyncEngine::_onRealtimeEvent()
{
    EngineState& s = state();
    if (ConnectivityService::workOffline())
        return;  // an event that arrived as the switch went on
    if (!s.debounce) {
        s.debounce = std::make_unique<QTimer>();
        s.debounce->setSingleShot(true);
        QObject::connect(s.debounce.get(), &QTimer::timeout, [] { SyncEngine::pullForRealtime(); });
    }
    s.debounce->start(s.timing.debounceMs);
}

QCoro::Task<> SyncEngine::pullForRealtime()
{
    const int before = dataChanged().value();
    try {
        co_await syncNow();
    } catch (...) {
        report(QStringLiteral("sync.realtimePull"), std::current_exception());
    }
    if (dataChanged().value() == before)
        dataChanged().set(before + 1);
}
