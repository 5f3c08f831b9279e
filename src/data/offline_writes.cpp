#include "data/offline_writes.h"

#include "data/connectivity_service.h"
#include "data/failure_words.h"
#include "data/id_remap.h"
#include "data/local_db.h"
#include "data/local_id.h"
#include "data/outbox.h"
#include "data/sqlite_transaction.h"
#include "data/write_call.h"
#include "ground/failure_hook.h"
#include "ground/failures.h"
#include "ground/iso_time.h"
#include "ground/row_value.h"
#include "platform/backend/backend_client.h"

#include <memory>
#include <utility>

namespace {

std::function<QString()>& shopIdSource()
{
    static std::function<QString()> source;
    return source;
}

std::function<std::optional<QString>()>& sellerNameSource()
{
    static std::function<std::optional<QString>()> source;
    return source;
}

// While a write's local step runs after its online call: the shop that call was sent for. The
// step files the write under it, so a write whose answer was lost after the server took it is
// queued for the shop the server holds it in, and a sync settles it once.
std::optional<QString>& sentShopOfStep()
{
    static std::optional<QString> shop;
    return shop;
}

std::function<void()>& noShopListener()
{
    static std::function<void()> listener;
    return listener;
}

std::function<void()>& syncRequester()
{
    static std::function<void()> requester;
    return requester;
}

// The backend's own identifier of a created record from its answer: the answer's "id" as text,
// or nothing when the answer is not a map or carries no id.
std::optional<QJsonValue> answeredId(const QJsonValue& answer)
{
    if (!answer.isObject())
        return std::nullopt;
    const QJsonValue id = answer.toObject().value(QStringLiteral("id"));
    if (id.isNull() || id.isUndefined())
        return std::nullopt;
    return id;
}

// The online call of an identity create; keeps the answered id for the local step.
QCoro::Task<QJsonValue> _callKeepingId(QString functionName, QString opId, QJsonObject params,
                                       std::shared_ptr<std::optional<QJsonValue>> serverId)
{
    const QJsonValue answer = co_await OfflineWrites::_call(std::move(functionName), std::move(opId), std::move(params));
    *serverId = answeredId(answer);
    co_return answer;
}

}  // namespace

void OfflineWrites::setShopIdSource(std::function<QString()> source)
{
    shopIdSource() = std::move(source);
}

void OfflineWrites::setNoShopListener(std::function<void()> listener)
{
    noShopListener() = std::move(listener);
}

void OfflineWrites::setSellerNameSource(std::function<std::optional<QString>()> source)
{
    sellerNameSource() = std::move(source);
}

std::optional<QString> OfflineWrites::_sellerName()
{
    if (sellerNameSource())
        return sellerNameSource()();
    return std::nullopt;
}

QString OfflineWrites::_shopId()
{
    if (sentShopOfStep())
        return *sentShopOfStep();
    if (shopIdSource())
        return shopIdSource()();
    return LocalDb::instance().getMeta(QStringLiteral("shop_id")).value_or(QString());
}

QCoro::Task<QJsonValue> OfflineWrites::_call(QString functionName, QString opId, QJsonObject params)
{
    BackendClient* client = BackendClient::shared();
    if (!client)
        throw StateError(QStringLiteral("The backend client is not set up"));
    params.insert(QStringLiteral("p_client_op_id"), opId);
    const QString shop = _sendShop();
    // Without one the till cannot tell which shop the write is for; sent without a shop it would
    // land in whatever shop the server takes the member to be in now, which the till never showed.
    if (shop.trimmed().isEmpty()) {
        if (noShopListener()) {
            try {
                noShopListener()();
            } catch (...) {
                FailureHook::report(QStringLiteral("offlineWrites.noShop"), std::current_exception());
            }
        }
        throw StateError(Outbox::noShopMessage());
    }
    params.insert(QStringLiteral("p_shop_id"), shop);
    QCoro::Task<QJsonValue> call = WriteCall::send(*client, std::move(functionName), std::move(params));
    const QJsonValue answer = co_await std::move(call);
    co_return answer;
}

QString OfflineWrites::_sendShop()
{
    // The shop the write is made for, the one this device's copy holds and shows: a member moved
    // to another shop on another device is refused instead of the write landing in their new shop.
    QString shop;
    try {
        shop = LocalDb::instance().getMeta(QStringLiteral("shop_id")).value_or(QString());
    } catch (...) {
        // no local store: the member's own shop below
    }
    if (shop.isEmpty())
        shop = _shopId();
    return shop;
}

void OfflineWrites::_runLocal(const LocalStep& local, bool applied, const std::optional<QString>& sentShop)
{
    // The step runs synchronously, so no other write's step can see this shop.
    struct SentShop {
        explicit SentShop(const std::optional<QString>& shop) { sentShopOfStep() = shop; }
        ~SentShop() { sentShopOfStep().reset(); }
        SentShop(const SentShop&) = delete;
        SentShop& operator=(const SentShop&) = delete;
    } sentShopScope(sentShop);
    SqliteTransaction transaction(LocalDb::instance()._database(), SqliteTransaction::Mode::immediate);
    try {
        local(applied);
        transaction.commit();
    } catch (...) {
        transaction.rollback();
        // The outbox counts were refreshed inside the step; tell them what is really stored.
        try {
            Outbox::refreshCounts();
        } catch (...) {
        }
        throw;
    }
}

void OfflineWrites::setSyncRequester(std::function<void()> requester)
{
    syncRequester() = std::move(requester);
}

void OfflineWrites::_requestSync()
{
    // The sync runs on its own; its failures are the sync engine's business, not the write's.
    if (!syncRequester())
        return;
    try {
        syncRequester()();
    } catch (...) {
        FailureHook::report(QStringLiteral("offlineWrites.requestSync"), std::current_exception());
    }
}

QCoro::Task<WriteResult> OfflineWrites::_dispatch(LocalStep local, RemoteCall remote, bool forceQueue)
{
    if (ConnectivityService::isOnline() && !forceQueue) {
        // The online call below names this shop; whatever its outcome, the local step files the
        // write under the same one.
        const QString sentShop = _sendShop();
        QJsonValue answer;
        std::exception_ptr failure;
        try {
            answer = co_await remote();
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            const bool network = ConnectivityService::isNetworkError(failure);
            if (!network && !_serverFaultWithoutWord(failure))
                std::rethrow_exception(failure);
            if (network)
                ConnectivityService::reportFailure(failure);
            // The server may have taken it: queued under the shop it was sent for, never refused.
            std::exception_ptr notQueued;
            try {
                _runLocal(local, false, sentShop);
                co_return WriteResult::queuedResult();
            } catch (...) {
                notQueued = std::current_exception();
            }
            // Not even queued here (the device's disk is full, say), so it is not known whether it was
            // saved: it is sent once more under the same operation, which the server runs once
            // whatever became of the first call. Its answer settles it. Without one, the write is
            // told as possibly saved, never as simply not saved: entered again, it would count twice.
            failure = nullptr;
            try {
                answer = co_await remote();
            } catch (...) {
                failure = std::current_exception();
            }
            if (failure && (ConnectivityService::isNetworkError(failure) || _serverFaultWithoutWord(failure))) {
                FailureHook::report(QStringLiteral("offlineWrites.notQueued"), notQueued);
                const Tx words = FailureWords::unsettledWrite(notQueued);
                throw UnsettledWrite(words.en, words.my);
            }
            if (failure)
                std::rethrow_exception(failure);
        }
        ConnectivityService::reportSuccess();
        try {
            _runLocal(local, true, sentShop);
        } catch (...) {
            FailureHook::report(QStringLiteral("offlineWrites.mirrorOnline"), std::current_exception());
        }
        _requestSync();
        co_return WriteResult{false, answer};
    }
    _runLocal(local, false);
    co_return WriteResult::queuedResult();
}

bool OfflineWrites::_serverFaultWithoutWord(const std::exception_ptr& failure)
{
    // A server or a gateway in front of it that failed with no word of the database's (a 500, 502,
    // 503 or 504 with no code): whether the write was taken is not known, as when the answer is
    // lost. A refusal with a code was the database's answer, and nothing of it was kept.
    try {
        std::rethrow_exception(failure);
    } catch (const BackendRefusal& refusal) {
        return refusal.status() >= 500 && refusal.code().trimmed().isEmpty();
    } catch (...) {
    }
    return false;
}

Row OfflineWrites::_stamp(const Row& row, const QString& opId, bool pending)
{
    Row out = row;
    out.insert(QStringLiteral("shop_id"), _shopId());
    if (pending)
        out.insert(QStringLiteral("_pending"), true);
    out.insert(QStringLiteral("_op_id"), opId);
    out.insert(QStringLiteral("updated_at"), IsoTime::now());
    return out;
}

OfflineWrites::ResolvedRef OfflineWrites::_resolveRef(const QJsonValue& id)
{
    const QString text = RowValue::text(id);
    if (text.isEmpty())
        return {};
    const QString resolved = IdRemap::resolve(text);
    return ResolvedRef{resolved, LocalId::isLocal(resolved)};
}

void OfflineWrites::_patchLocalRow(const QString& table, const QString& id, const QJsonObject& patch)
{
    if (patch.isEmpty())
        return;
    LocalDb& db = LocalDb::instance();
    std::optional<Row> row = db.readRow(table, id);
    if (!row)
        return;
    for (auto it = patch.begin(); it != patch.end(); ++it)
        row->insert(it.key(), it.value());
    db.insertLocalRow(table, *row);
}

QCoro::Task<CreatedWrite> OfflineWrites::_createIdentityRow(OutboxKind kind, Row localRow, QJsonObject params,
                                                            QString functionName, QString table, bool forceQueue)
{
    const QString opId = Outbox::newOpId();
    const QString localId = LocalId::generate();
    const QString createdAt = IsoTime::now();
    params.insert(QStringLiteral("p_client_uuid"), LocalId::clientUuidOf(localId));
    params.insert(QStringLiteral("p_created_at"), createdAt);

    auto serverId = std::make_shared<std::optional<QJsonValue>>();
    LocalStep local = [=](bool applied) {
        Row row = localRow;
        row.insert(QStringLiteral("id"), applied && *serverId ? **serverId : QJsonValue(localId));
        row.insert(QStringLiteral("created_at"), createdAt);
        LocalDb::instance().insertLocalRow(table, _stamp(row, opId, !applied));
        Outbox::enqueue(kind, {}, applied, opId, params, _shopId(), table, localId);
    };
    RemoteCall remote = [=] { return _callKeepingId(functionName, opId, params, serverId); };
    const WriteResult result = co_await _dispatch(std::move(local), std::move(remote), forceQueue);
    const QString id = !result.queued && *serverId ? RowValue::text(**serverId) : localId;
    co_return CreatedWrite{id, result};
}

QCoro::Task<WriteResult> OfflineWrites::_updateIdentityRow(QJsonValue id, OutboxKind kind, QJsonObject patch,
                                                           QString functionName, QString table)
{
    if (patch.isEmpty())
        co_return WriteResult::nothingToDo();
    const QString opId = Outbox::newOpId();
    const QString resolved = IdRemap::resolve(RowValue::text(id));
    bool whole = false;
    const qint64 number = resolved.toLongLong(&whole);
    const QJsonObject params{{QStringLiteral("p_id"), whole && !LocalId::isLocal(resolved) ? QJsonValue(number) : QJsonValue(resolved)},
                             {QStringLiteral("p_patch"), patch}};
    LocalStep local = [=](bool applied) {
        _patchLocalRow(table, resolved, patch);
        Outbox::enqueue(kind, {}, applied, opId, params, _shopId());
    };
    RemoteCall remote = [=] { return _call(functionName, opId, params); };
    co_return co_await _dispatch(std::move(local), std::move(remote));
}
