/*
 * Runs a local HTTP backend on the loopback address that serves auth, storage, REST tables,
 * database functions and realtime sockets from a single store. A request is logged by handle(),
 * may be delayed, failed or dropped by an injected fault in answer(), and is then checked for the
 * API key and sent to its service by route(). Function calls end in handleRpc(), which runs the
 * registered handler in a store transaction and hands it an RpcContext tied to the caller's shop.
 * Functions are registered in the constructor, but start() must succeed before users, tokens or
 * shops are made, since it opens the store and creates the services.
 */
#include "dev_backend.h"

#include "dev_access_rpcs.h"
#include "dev_auth.h"
#include "dev_catalogue.h"
#include "dev_category_rpcs.h"
#include "dev_http.h"
#include "dev_numbers.h"
#include "dev_offline_writes.h"
#include "dev_realtime.h"
#include "dev_rest.h"
#include "dev_restock_rpcs.h"
#include "dev_rpc_signatures.h"
#include "dev_stock_rpcs.h"
#include "dev_storage.h"
#include "dev_store.h"

#include <QDir>
#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QUuid>
#include <QWebSocket>

#include <algorithm>
#include <memory>
#include <random>

// ---- RpcContext ----

RpcContext::RpcContext(DevStore& store, QString shopId, QString userId, QString memberRole)
    : m_store(store), m_shopId(std::move(shopId)), m_userId(std::move(userId)), m_role(std::move(memberRole))
{
}

sqlite3* RpcContext::db() const
{
    return m_store.db();
}

// An empty shop id is how a caller without an active membership shows up here, because caller()
// copies the shop id only for active members.
void RpcContext::requireMember() const
{
    if (m_shopId.isEmpty())
        refuse(403, QStringLiteral("42501"), QStringLiteral("the caller is not an active member of a shop"));
}

// Throws, so nothing after a call to it runs. In an RPC handler the exception reaches handleRpc(),
// which rolls back the transaction and turns the refusal into the answer.
void RpcContext::refuse(int status, const QString& code, const QString& message, const QJsonValue& details,
                        const QJsonValue& hint) const
{
    throw DevRefusal(status, code, message, details, hint);
}

namespace {

// Views and computed tables are refused with the same 404 as unknown names, so the row helpers of
// RpcContext and insertRows() work on stored tables only.
const DevTable& tableOrRefuse(const QString& name)
{
    const DevTable* t = DevCatalogue::find(name);
    if (!t || !t->viewOf.isEmpty() || t->computed)
        throw DevRefusal(404, QStringLiteral("42P01"), QStringLiteral("relation \"public.%1\" does not exist").arg(name));
    return *t;
}

// A QJsonDocument holds only an array or an object at its top level, so a bare value is wrapped in
// an array and the two brackets are cut off again: true becomes [true] and then true.
QByteArray jsonValueText(const QJsonValue& v)
{
    const QByteArray wrapped = QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact);
    return wrapped.mid(1, wrapped.size() - 2);
}

// The reverse of jsonValueText(): the brackets are put back so that a bare string, number or null
// parses too.
QJsonValue jsonValueFromText(const QByteArray& text)
{
    return QJsonDocument::fromJson("[" + text + "]").array().first();
}

DevHttpResponse restError(const DevRefusal& e)
{
    return DevHttpResponse::json(e.status, QJsonDocument(e.body()));
}

// The window that a call of a set-returning function asks for ("order=item_id.asc", "offset",
// "limit"), the limit cut at the row cap.
RpcContext::RowWindow rpcRowWindow(const DevHttpRequest& req, int maxRows)
{
    // toLongLong() gives 0 for text that is not a number, so a malformed offset starts at the
    // first row and a malformed limit asks for no rows. Negative values are raised to 0.
    RpcContext::RowWindow w;
    w.order = req.param(QStringLiteral("order"));
    w.offset = std::max<qint64>(0, req.param(QStringLiteral("offset")).toLongLong());
    const QString limitText = req.param(QStringLiteral("limit"));
    if (!limitText.isEmpty())
        w.limit = std::max<qint64>(0, limitText.toLongLong());
    // The cap also applies when no limit was sent: with maxRows 1000, limit=5000 and a missing
    // limit both give 1000, while limit=20 stays 20. A maxRows of 0 or less means no cap, and the
    // limit may then stay unset.
    if (maxRows > 0)
        w.limit = std::min<qint64>(w.limit.value_or(maxRows), maxRows);
    return w;
}

// A set-returning function's answer shaped like a table read: ordered, windowed by offset and
// limit, and cut at the gateway's row cap as a REST read is. With randomTies the rows are
// shuffled first, so rows that tie on the order come in a random order. Other answers pass unchanged.
QJsonValue shapeRpcRows(const QJsonValue& answer, const DevHttpRequest& req, int maxRows, bool randomTies)
{
    if (!answer.isArray())
        return answer;
    QList<QJsonValue> rows;
    for (const QJsonValue& v : answer.toArray())
        rows << v;
    // Must come before the sort: the stable sort below keeps tied rows in the order it finds them,
    // so the shuffle survives among ties. Without an order parameter the whole answer stays
    // shuffled.
    if (randomTies)
        std::shuffle(rows.begin(), rows.end(), std::mt19937(QRandomGenerator::global()->generate()));
    const QString order = req.param(QStringLiteral("order"));
    if (!order.isEmpty()) {
        // Sort keys in the order of the parameter, the first deciding before the second.
        // "created_at.desc,id" gives created_at descending, then id ascending. Of the parts after
        // the column name only "desc" has an effect.
        QList<QPair<QString, bool>> keys;  // column, descending
        for (const QString& part : order.split(u',', Qt::SkipEmptyParts)) {
            const QStringList bits = part.trimmed().split(u'.');
            keys << qMakePair(bits.value(0), bits.contains(QStringLiteral("desc")));
        }
        // Walks the keys until one tells the rows apart. Rows equal on every key compare as not
        // less in both directions, which the sort needs for a consistent order.
        std::stable_sort(rows.begin(), rows.end(), [&keys](const QJsonValue& a, const QJsonValue& b) {
            for (const auto& key : keys) {
                const QJsonValue x = a.toObject().value(key.first);
                const QJsonValue y = b.toObject().value(key.first);
                // A column missing from the row counts as null, so rows of different shapes can
                // still be sorted together.
                const bool xNull = x.isNull() || x.isUndefined();
                const bool yNull = y.isNull() || y.isUndefined();
                if (xNull != yNull)
                    return key.second ? xNull : yNull;  // nulls last ascending, first descending
                if (xNull)
                    continue;
                // Two numbers compare by value, so 9 comes before 10. Any other pair compares as
                // text, where "10" comes before "9".
                int c = 0;
                if (x.isDouble() && y.isDouble())
                    c = x.toDouble() < y.toDouble() ? -1 : (x.toDouble() > y.toDouble() ? 1 : 0);
                else
                    c = x.toVariant().toString().compare(y.toVariant().toString());
                if (c != 0)
                    return key.second ? c > 0 : c < 0;
            }
            return false;
        });
    }
    // Runs after the sort, so the window cuts the ordered rows. It is the same window that
    // handleRpc() offers to the handler.
    const RpcContext::RowWindow window = rpcRowWindow(req, maxRows);
    const qsizetype offset = window.offset;
    const qsizetype limit = window.limit.value_or(rows.size());
    QJsonArray out;
    // offset=20 with limit=10 takes indexes 20 to 29, and an offset past the end gives an empty
    // array. Testing i - offset avoids the sum offset + limit, which could overflow for a huge
    // limit.
    for (qsizetype i = offset; i < rows.size() && i - offset < limit; ++i)
        out.append(rows.at(i));
    return out;
}

// Query parameters that handleRpc() keeps out of a GET call's arguments. There every other
// parameter becomes an argument of the function.
bool isRpcModifier(const QString& name)
{
    return name == u"order" || name == u"offset" || name == u"limit" || name == u"select";
}

// Errors about the API key carry only a message and a hint, unlike the REST errors, which also
// have a code and details.
DevHttpResponse gatewayError(const QString& message, const QString& hint)
{
    return DevHttpResponse::json(401, QJsonDocument(QJsonObject{{"message", message}, {"hint", hint}}));
}

}  // namespace

// The shop comes from the context and not from the handler's arguments, so a handler writes to the
// caller's shop through this helper. The write belongs to the transaction that handleRpc() opened
// and disappears if the handler later refuses.
QJsonObject RpcContext::insertRow(const QString& table, const QJsonObject& row)
{
    requireMember();
    return m_store.insert(tableOrRefuse(table), m_shopId, row).row;
}

// The key is looked up within the caller's shop only. The optional result is handed on from the
// store, so the handler has to check it before using the row.
std::optional<QJsonObject> RpcContext::updateRow(const QString& table, const QString& key, const QJsonObject& patch)
{
    requireMember();
    return m_store.update(tableOrRefuse(table), m_shopId, key, patch);
}

// Reading without a shop finds nothing instead of refusing, unlike the writing helpers. A handler
// that must tell "no such row" from "not a member" calls requireMember() first.
std::optional<QJsonObject> RpcContext::row(const QString& table, const QString& key) const
{
    if (m_shopId.isEmpty())
        return std::nullopt;
    return m_store.find(tableOrRefuse(table), m_shopId, key);
}

QJsonArray RpcContext::rows(const QString& table) const
{
    if (m_shopId.isEmpty())
        return {};
    return m_store.rows(tableOrRefuse(table), m_shopId);
}

bool RpcContext::deleteRow(const QString& table, const QString& key)
{
    requireMember();
    return m_store.remove(tableOrRefuse(table), m_shopId, key);
}

QString RpcContext::newId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// ---- DevBackend ----

struct Membership {
    // Filled for a deactivated member too, and empty only when the user has no profile or the
    // profile has no shop. Check active before granting access by it.
    QString shopId;
    QString role;
    // Starts false, so a user without a profile row is not a member.
    bool active = false;
};

struct RpcEntry {
    DevBackend::RpcHandler handler;
    // Makes handleRpc() demand a p_client_op_id and an active membership, and keep the answer so
    // that a repeated call gets it back without running the handler again.
    bool offlineWrite = false;
};

struct FaultEntry {
    // Compared with the start of the request path, so an empty prefix matches every request.
    QString prefix;
    // A live copy: answer() counts its skip and count down in place, and removes the entry when
    // count reaches 0.
    DevBackend::Fault fault;
};

class DevBackendPrivate {
public:
    DevBackend::Options options;
    // Set only when no data folder was given. Members are destroyed in reverse order, so the store
    // declared below goes before this object removes the folder that holds its database.
    std::unique_ptr<QTemporaryDir> tempDir;
    QString dataDir;
    // The reason for a failed start(), read through errorText().
    QString error;
    DevStore store;
    std::unique_ptr<DevAuth> auth;
    std::unique_ptr<DevRest> rest;
    std::unique_ptr<DevStorage> storage;
    std::unique_ptr<DevHttpServer> server;
    quint16 port = 0;
    // Kept in the order of injection, which decides which fault is spent when several match one
    // request.
    QList<FaultEntry> faults;
    // Grows by one entry for each request until clearRequests() empties it.
    QList<DevBackend::RecordedRequest> requests;
    QHash<QString, RpcEntry> rpcs;
    bool started = false;
    // Declared last and so destroyed first, while the auth object it was given a reference to
    // still exists.
    std::unique_ptr<DevRealtime> realtime;

    DevHttpResponse handle(const DevHttpRequest& req);
    DevHttpResponse answer(const DevHttpRequest& req);
    DevHttpResponse route(const DevHttpRequest& req);
    DevHttpResponse handleRpc(const DevHttpRequest& req, const QString& name);
    DevHttpResponse handleTest(const DevHttpRequest& req, const QString& sub, DevBackend& backend);
    Membership membership(const QString& userId);
    // The caller of a REST or RPC request, or the 401 answer.
    std::optional<DevHttpResponse> caller(const DevHttpRequest& req, DevCaller* out, Membership* member);
    // The owning backend, set in its constructor. route() passes it to handleTest(), whose
    // endpoints work through the public methods.
    DevBackend* q = nullptr;
};

// The functions are registered here, before the store is open, so registering may only note
// handlers and must not touch data. An empty key option is replaced by a random key, which callers
// read back through key().
DevBackend::DevBackend(Options options, QObject* parent) : QObject(parent), d(std::make_unique<DevBackendPrivate>())
{
    d->options = std::move(options);
    d->q = this;
    if (d->options.key.isEmpty())
        d->options.key = QUuid::createUuid().toString(QUuid::WithoutBraces);
    registerBuiltinRpcs();
}

// The commit hook uses the realtime object, which is destroyed before the store. Clearing the hook
// first keeps a late commit from reaching it.
DevBackend::~DevBackend()
{
    d->store.onCommit = nullptr;
}

// Returns true at once when already started. On failure it returns false and leaves the reason in
// errorText(). The order matters: the store comes before the services that use it, and the port
// must be known before the token issuer is built.
bool DevBackend::start()
{
    if (d->started)
        return true;
    if (d->options.dataDir.isEmpty()) {
        d->tempDir = std::make_unique<QTemporaryDir>();
        if (!d->tempDir->isValid()) {
            d->error = QStringLiteral("cannot make a temporary folder");
            return false;
        }
        d->dataDir = d->tempDir->path();
    } else {
        d->dataDir = QDir(d->options.dataDir).absolutePath();
        if (!QDir().mkpath(d->dataDir)) {
            d->error = QStringLiteral("cannot make the data folder %1").arg(d->dataDir);
            return false;
        }
    }
    if (!d->store.open(QDir(d->dataDir).filePath(QStringLiteral("devbackend.db")), &d->error))
        return false;
    d->store.setKeepGivenUpdatedAt(d->options.keepGivenUpdatedAt);
    // The secret is kept with the data folder, so it is loaded only once that folder exists. An
    // empty result means failure, since tokens could not be signed without it.
    const QByteArray secret = DevAuth::loadOrCreateSecret(d->dataDir, &d->error);
    if (secret.isEmpty())
        return false;

    d->server = std::make_unique<DevHttpServer>([this](const DevHttpRequest& r) { return d->handle(r); });
    auto tcp = std::make_unique<QTcpServer>();
    // Listens on the loopback address, so other machines cannot connect. With port 0 the system
    // picks a free port, which is why the number is read back from the socket below.
    if (!tcp->listen(QHostAddress::LocalHost, d->options.port)) {
        d->error = tcp->errorString();
        return false;
    }
    d->port = tcp->serverPort();
    // The unique_ptr frees the socket on the early return above. From here on release() gives up
    // that ownership and hands the pointer to the server.
    d->server->bind(tcp.release());
    // Contains the real port, so it can only be built once the socket is listening.
    const QString issuer = url() + QStringLiteral("/auth/v1");
    d->auth = std::make_unique<DevAuth>(d->store, secret, issuer);
    d->auth->setThrottle(d->options.authFailureLimit, d->options.authFailureWindowSeconds);
    d->rest = std::make_unique<DevRest>(d->store, d->options.maxRows, d->options.randomTies);
    d->storage = std::make_unique<DevStorage>(d->store, QDir(d->dataDir).filePath(QStringLiteral("storage")));
    // Tells realtime which shop a user belongs to. The profile is read on each call, so a changed
    // membership shows at the next lookup, and an inactive member gets an empty shop id.
    d->realtime = std::make_unique<DevRealtime>(*d->auth, d->options.key, [this](const QString& userId) {
        const Membership m = d->membership(userId);
        return m.active ? m.shopId : QString();
    });
    // Connects the store to realtime: the changes of a commit are passed on to be published,
    // wherever the write came from.
    d->store.onCommit = [this](const QList<DevStore::Change>& changes) {
        if (d->realtime)
            d->realtime->publish(changes);
    };
    d->server->setWebSocketHandler([this](std::unique_ptr<QWebSocket> socket) { d->realtime->accept(std::move(socket)); });
    d->started = true;
    return true;
}

QString DevBackend::errorText() const { return d->error; }
quint16 DevBackend::port() const { return d->port; }
// Holds a usable port only after start(); before that the port is 0.
QString DevBackend::url() const { return QStringLiteral("http://127.0.0.1:%1").arg(d->port); }
QString DevBackend::key() const { return d->options.key; }
QString DevBackend::dataDir() const { return d->dataDir; }
DevStore& DevBackend::store() { return d->store; }

void DevBackend::dropRealtimeConnections()
{
    if (d->realtime)
        d->realtime->dropAllSockets();
}

int DevBackend::realtimeChannelCount() const
{
    return d->realtime ? d->realtime->joinedChannelCount() : 0;
}

// An empty AuthMail stands both for "not started" and for "no code sent to this address".
// handleTest() recognises it by the empty code.
DevBackend::AuthMail DevBackend::lastAuthMail(const QString& email) const
{
    if (!d->auth)
        return {};
    const auto sent = d->auth->lastCode(email);
    return sent ? AuthMail{sent->kind, sent->code, sent->authCode} : AuthMail{};
}

// Does nothing before start(), because the auth object does not exist yet, so install the listener
// afterwards. An empty function removes the current listener.
void DevBackend::setAuthMailListener(std::function<void(const QString&, const AuthMail&)> listener)
{
    if (!d->auth)
        return;
    // An empty function needs its own case: wrapped in the lambda below it would look like a set
    // listener, and calling it would throw.
    if (!listener) {
        d->auth->setCodeListener({});
        return;
    }
    d->auth->setCodeListener([listener = std::move(listener)](const DevAuth::SentCode& sent) {
        listener(sent.email, AuthMail{sent.kind, sent.code, sent.authCode});
    });
}

// Needs a successful start(), which creates the auth object. The same holds for accessTokenFor()
// and sessionFor().
QString DevBackend::createUser(const QString& email, const QString& password, bool confirmed)
{
    return d->auth->createUser(email, password, confirmed);
}

// The shop and its profile row are written in one transaction. The admin is added after the commit
// because addMember() opens a transaction of its own; with an empty adminUserId the shop starts
// without members.
QString DevBackend::createShop(const QString& name, const QString& adminUserId)
{
    const QString shopId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    d->store.begin();
    d->store.exec(QStringLiteral("INSERT INTO _shops (id, name, created_by, created_at) VALUES (?, ?, ?, ?)"),
                  {shopId, name, adminUserId, DevTime::format(DevTime::nowMicros())});
    d->store.insert(*DevCatalogue::find(QStringLiteral("shop_profile")), shopId,
                    QJsonObject{{"shop_id", shopId}, {"shop_name", name}});
    d->store.commit();
    if (!adminUserId.isEmpty())
        addMember(shopId, adminUserId, QStringLiteral("admin"), true);
    return shopId;
}

// A user has one profile row, keyed by the user id across all shops. Adding a user who already has
// one therefore moves them: the old document is read, the row deleted, and the document inserted
// again under the new shop with the new role and active flag.
void DevBackend::addMember(const QString& shopId, const QString& userId, const QString& role, bool active)
{
    const DevTable& profiles = *DevCatalogue::find(QStringLiteral("profiles"));
    const auto email = d->store.query(QStringLiteral("SELECT email FROM _users WHERE id = ?"), {userId});
    d->store.begin();
    const auto existing = d->store.query(QStringLiteral("SELECT doc FROM %1 WHERE pk = ?").arg(DevStore::sqlTable(profiles)), {userId});
    QJsonObject row;
    if (!existing.isEmpty())
        row = QJsonDocument::fromJson(existing.first().value(0).toString().toUtf8()).object();
    // The old row must go first, since the insert below uses Conflict::Fail and the key is the
    // same.
    d->store.exec(QStringLiteral("DELETE FROM %1 WHERE pk = ?").arg(DevStore::sqlTable(profiles)), {userId});
    // Taken out of the copied document so that the old shop and the old change time are not
    // carried into the new row.
    row.remove(QStringLiteral("shop_id"));
    row.remove(QStringLiteral("updated_at"));
    row.insert(QStringLiteral("id"), userId);
    row.insert(QStringLiteral("role"), role);
    row.insert(QStringLiteral("is_active"), active);
    // A member who moves keeps the creation time of their first profile.
    if (!row.contains(QStringLiteral("created_at")))
        row.insert(QStringLiteral("created_at"), DevTime::format(DevTime::nowMicros()));
    // The address from the user account replaces the one in the profile. When the account is
    // unknown, an address already in the profile stays.
    if (!email.isEmpty())
        row.insert(QStringLiteral("email"), email.first().value(0).toString());
    d->store.insert(profiles, shopId, row, DevStore::Conflict::Fail, {}, false);
    d->store.commit();
}

QString DevBackend::accessTokenFor(const QString& userId, const QString& aal, int ttlSeconds)
{
    return d->auth->accessToken(userId, aal, ttlSeconds);
}

QJsonObject DevBackend::sessionFor(const QString& userId)
{
    return d->auth->newSession(userId);
}

// All rows go in or none: any exception rolls the transaction back and is passed on to the caller.
// An unknown table is refused before the transaction begins. Through the test endpoint, a
// DevRefusal from here becomes an error answer in answer().
void DevBackend::insertRows(const QString& shopId, const QString& table, const QJsonArray& rows)
{
    const DevTable& t = tableOrRefuse(table);
    d->store.begin();
    try {
        for (const QJsonValue& v : rows)
            d->store.insert(t, shopId, v.toObject(), DevStore::Conflict::Merge, {}, false);
        // Seeded rows often carry their own keys: keep later generated keys clear of them.
        d->store.resyncIdentities();
        d->store.commit();
    } catch (...) {
        d->store.rollback();
        throw;
    }
}

// Looks the name up directly rather than through tableOrRefuse(), so views and computed tables are
// handed to the store as well, and an unknown name gives an empty array instead of an exception.
QJsonArray DevBackend::rows(const QString& table, const QString& shopId)
{
    const DevTable* t = DevCatalogue::find(table);
    if (!t)
        return {};
    return d->store.rows(*t, shopId);
}

// Added behind the faults already present, so for a request that matches several, an earlier one
// is spent first.
void DevBackend::injectFault(const QString& pathPrefix, Fault f)
{
    d->faults.append({pathPrefix, f});
}

void DevBackend::clearFaults()
{
    d->faults.clear();
}

// Returns a copy, which later requests do not change.
QList<DevBackend::RecordedRequest> DevBackend::requests() const
{
    return d->requests;
}

// Counts by the start of the path, so "/rest/v1/items" also counts "/rest/v1/items_x". The query
// string is recorded separately and plays no part.
int DevBackend::requestCount(const QString& pathPrefix) const
{
    int n = 0;
    for (const auto& r : d->requests) {
        if (r.path.startsWith(pathPrefix))
            ++n;
    }
    return n;
}

void DevBackend::clearRequests()
{
    d->requests.clear();
}

// Registering a name again replaces its handler, so a built-in function can be overridden after
// construction.
void DevBackend::registerRpc(const QString& name, RpcHandler handler, bool offlineWrite)
{
    d->rpcs.insert(name, RpcEntry{std::move(handler), offlineWrite});
}

void DevBackend::registerBuiltinRpcs()
{
    registerAccessRpcs(*this);

    // The functions behind the offline writes (sales, parties, credit, expenses, shifts).
    registerOfflineWriteRpcs(*this);

    DevStockRpcs::registerAll(*this);
    DevRestockRpcs::registerAll(*this);
    DevCategoryRpcs::registerAll(*this);

    // Moves every identity sequence past the largest stored key (after a restore).
    registerRpc(QStringLiteral("resync_identity_sequences"), [](RpcContext& ctx, const QJsonObject&) -> QJsonValue {
        ctx.requireMember();
        ctx.store().resyncIdentities();
        // An undefined value is a function without a result: handleRpc() answers it with an empty
        // 204, whereas a null would be sent as the text null.
        return QJsonValue(QJsonValue::Undefined);
    });

    // The caller's shop's backup snapshots, newest first, with counts read from each snapshot.
    registerRpc(QStringLiteral("list_backup_snapshots"), [](RpcContext& ctx, const QJsonObject&) -> QJsonValue {
        ctx.requireMember();
        QList<QJsonObject> rows;
        for (const QJsonValue& v : ctx.rows(QStringLiteral("backup_snapshots")))
            rows << v.toObject();
        // A missing or unreadable time counts as 0, so such a snapshot sorts behind those with a
        // positive stamp.
        const auto stampOf = [](const QJsonObject& row) {
            return DevTime::parse(row.value(QStringLiteral("created_at")).toString()).value_or(0);
        };
        std::stable_sort(rows.begin(), rows.end(), [&stampOf](const QJsonObject& a, const QJsonObject& b) {
            const qint64 ta = stampOf(a);
            const qint64 tb = stampOf(b);
            if (ta != tb)
                return ta > tb;
            // Snapshots of the same instant are ordered by the larger id first, which keeps the
            // list the same from call to call.
            return a.value(QStringLiteral("id")).toDouble() > b.value(QStringLiteral("id")).toDouble();
        });
        // A key that is missing or does not hold an array counts as 0, so an incomplete snapshot
        // is still listed.
        const auto count = [](const QJsonObject& data, const char* key) {
            const QJsonValue v = data.value(QLatin1String(key));
            return v.isArray() ? v.toArray().size() : 0;
        };
        QJsonArray out;
        for (const QJsonObject& row : rows) {
            // Only the counts leave this function; the snapshot data itself is not part of the
            // answer.
            const QJsonObject data = row.value(QStringLiteral("data")).toObject();
            out.append(QJsonObject{{"id", row.value(QStringLiteral("id"))},
                                   {"label", row.value(QStringLiteral("label"))},
                                   {"created_at", row.value(QStringLiteral("created_at"))},
                                   {"item_count", count(data, "items")},
                                   {"customer_count", count(data, "customers")},
                                   {"movement_count", count(data, "movements")}});
        }
        return out;
    });
}

// ---- request handling ----

Membership DevBackendPrivate::membership(const QString& userId)
{
    Membership m;
    const DevTable& profiles = *DevCatalogue::find(QStringLiteral("profiles"));
    const auto r = store.query(QStringLiteral("SELECT shop_id, doc FROM %1 WHERE pk = ?").arg(DevStore::sqlTable(profiles)), {userId});
    if (r.isEmpty())
        return m;
    const QJsonObject doc = QJsonDocument::fromJson(r.first().value(1).toString().toUtf8()).object();
    m.shopId = r.first().value(0).toString();
    m.role = doc.value(QStringLiteral("role")).toString();
    // A profile without an is_active field counts as active.
    m.active = doc.value(QStringLiteral("is_active")).toBool(true);
    return m;
}

// Returns nothing when the caller is accepted, otherwise the 401 to send. For a deactivated member
// the call still succeeds, but out gets no shop or role while member does, so the two must not be
// used interchangeably.
std::optional<DevHttpResponse> DevBackendPrivate::caller(const DevHttpRequest& req, DevCaller* out, Membership* member)
{
    const QByteArray authz = req.header("authorization");
    QByteArray token;
    // The scheme is matched in any letter case, and "bearer " is 7 characters, so at least one
    // more must follow. Anything else leaves the token empty and counts as anonymous.
    if (authz.size() > 7 && authz.left(7).toLower() == "bearer ")
        token = authz.mid(7).trimmed();
    auto refuse = [](const char* code, const QString& message, const QByteArray& description) {
        DevHttpResponse r = DevHttpResponse::json(401, QJsonDocument(QJsonObject{{"code", QLatin1String(code)},
                                                                                 {"message", message},
                                                                                 {"details", QJsonValue::Null},
                                                                                 {"hint", QJsonValue::Null}}));
        r.setHeader("www-authenticate", "Bearer error=\"invalid_token\", error_description=\"" + description + "\"");
        return r;
    };
    // Clients often send the API key as the bearer token when nobody is signed in. It is no user
    // token, so it gets the anonymous answer and not a signature error.
    if (token.isEmpty() || token == options.key.toUtf8())
        return refuse("PGRST302", QStringLiteral("Anonymous access is disabled"), "Anonymous access is disabled");
    const DevAuth::TokenCheck check = auth->verify(token);
    // Expiry has its own code, which lets a client tell a token worth refreshing from one that
    // does not verify.
    if (check.state == DevAuth::TokenState::Expired)
        return refuse("PGRST303", QStringLiteral("JWT expired"), "JWT expired");
    if (check.state != DevAuth::TokenState::Valid)
        return refuse("PGRST301", QStringLiteral("JWT cryptographic operation failed"), "JWT cryptographic operation failed");
    out->userId = check.claims.value(QStringLiteral("sub")).toString();
    *member = membership(out->userId);
    if (member->active) {
        out->shopId = member->shopId;
        out->role = member->role;
    }
    return std::nullopt;
}

// The request is logged before it is answered, so refused, failed and dropped requests appear in
// the log too. The status is added once the answer is known.
DevHttpResponse DevBackendPrivate::handle(const DevHttpRequest& req)
{
    DevBackend::RecordedRequest rec{req.method, req.path, req.rawQuery, req.headers, req.body};
    requests.append(rec);
    // Kept as an index and not a reference, because the list may grow or be cleared while the
    // request is answered. The check after answer() covers the cleared case.
    const qsizetype recorded = requests.size() - 1;
    DevHttpResponse r = answer(req);
    if (recorded < requests.size())
        requests[recorded].status = r.status;
    return r;
}

DevHttpResponse DevBackendPrivate::answer(const DevHttpRequest& req)
{
    // A call of a function naming parameters it lacks finds none (404 PGRST202) whatever the
    // faults: a fault hits the calls that reach the function.
    bool findsNoFunction = false;
    if (req.method == u"POST" && req.path.startsWith(QStringLiteral("/rest/v1/rpc/"))) {
        // A body that does not parse gives an empty argument list here; handleRpc() parses it
        // again and reports the error.
        const QJsonObject args = QJsonDocument::fromJson(req.body).object();
        findsNoFunction = DevRpcSignatures::mismatch(req.path.mid(13), args, options.migratedWrites).has_value();
    }
    int delay = 0;
    // The first matching fault with no skips left is used and ends the search. When the call finds
    // no function the loop does not run at all, so neither skip nor count is used up.
    for (qsizetype i = 0; i < faults.size() && !findsNoFunction; ++i) {
        FaultEntry& f = faults[i];
        if (!req.path.startsWith(f.prefix) || f.fault.count <= 0)
            continue;
        if (!f.fault.bodyContains.isEmpty() && !req.body.contains(f.fault.bodyContains))
            continue;
        // With skip 2 and count 1, the first two matching requests pass and the third is hit. A
        // skipped fault does not end the search, so a later entry may still hit this request.
        if (f.fault.skip > 0) {
            --f.fault.skip;
            continue;
        }
        // Copied before the count goes down, because removeAt() below may destroy the entry that f
        // refers to.
        const DevBackend::Fault fault = f.fault;
        if (--f.fault.count <= 0)
            faults.removeAt(i);
        if (fault.dropConnection) {
            DevHttpResponse r;
            // Carries the request out although the client gets no answer, as when a connection
            // breaks after the write was stored. A retry with the same client operation id then
            // gets the kept answer. A refusal is ignored, since it could not be delivered.
            if (fault.applyBeforeDrop) {
                try {
                    r = route(req);
                } catch (const DevRefusal&) {
                }
            }
            r.dropConnection = true;
            r.delayMs = fault.delayMs;
            return r;
        }
        // The request never reaches route(), so nothing is written. A status of 0 with no drop
        // means the fault only delays the real answer.
        if (fault.status != 0) {
            DevHttpResponse r = DevHttpResponse::json(
                fault.status, QJsonDocument(QJsonObject{{"code", fault.code.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(fault.code)},
                                                        {"message", fault.message},
                                                        {"details", QJsonValue::Null},
                                                        {"hint", QJsonValue::Null}}));
            r.delayMs = fault.delayMs;
            return r;
        }
        delay = fault.delayMs;
        break;
    }
    DevHttpResponse r;
    // Turns refusals thrown by the REST, storage and test handlers into error answers. handleRpc()
    // catches those of its functions itself, because it must roll back first.
    try {
        r = route(req);
    } catch (const DevRefusal& e) {
        r = restError(e);
    }
    r.delayMs = delay;
    return r;
}

DevHttpResponse DevBackendPrivate::route(const DevHttpRequest& req)
{
    // Answered before the key check, because a browser's preflight request does not carry the
    // apikey header.
    if (req.method == u"OPTIONS")
        return DevHttpResponse::empty(204);
    // The key may come as a header or as a query parameter. Public storage objects can be read
    // without one, but a wrong key is refused there as well.
    QByteArray apikey = req.header("apikey");
    if (apikey.isEmpty())
        apikey = req.param(QStringLiteral("apikey")).toUtf8();
    if (apikey.isEmpty() && !req.path.startsWith(QStringLiteral("/storage/v1/object/public/")))
        return gatewayError(QStringLiteral("No API key found in request"),
                            QStringLiteral("No `apikey` request header or url param was found."));
    if (!apikey.isEmpty() && apikey != options.key.toUtf8())
        return gatewayError(QStringLiteral("Invalid API key"),
                            QStringLiteral("Double check your Supabase `anon` or `service_role` API key."));

    // The key is taken out of the parameters so that it is not mistaken further on for a column
    // filter or a function argument.
    DevHttpRequest clean = req;
    clean.params.removeIf([](const QPair<QString, QString>& p) { return p.first == u"apikey"; });

    if (req.path.startsWith(QStringLiteral("/auth/v1/")))
        return auth->handle(clean, req.path.mid(9));
    if (req.path.startsWith(QStringLiteral("/storage/v1/"))) {
        // A missing or invalid token does not refuse the request here. The storage service gets an
        // empty caller and a flag for an expired token, and decides by the object asked for.
        DevCaller who;
        bool expired = false;
        const QByteArray authz = req.header("authorization");
        if (authz.size() > 7 && authz.left(7).toLower() == "bearer ") {
            const auto check = auth->verify(authz.mid(7).trimmed());
            if (check.state == DevAuth::TokenState::Valid)
                who.userId = check.claims.value(QStringLiteral("sub")).toString();
            expired = check.state == DevAuth::TokenState::Expired;
        }
        if (!who.userId.isEmpty()) {
            const Membership m = membership(who.userId);
            if (m.active) {
                who.shopId = m.shopId;
                who.role = m.role;
            }
        }
        return storage->handle(clean, req.path.mid(12), who, expired);
    }
    // Reached only with a valid API key, like the other routes. When the option is off, the path
    // falls through to the 404 at the end.
    if (req.path.startsWith(QStringLiteral("/__test/")) && options.testEndpoints)
        return handleTest(clean, req.path.mid(8), *q);
    // Must be tested before "/rest/v1/", which is also a prefix of function paths and would treat
    // "rpc/name" as a table.
    if (req.path.startsWith(QStringLiteral("/rest/v1/rpc/")))
        return handleRpc(clean, req.path.mid(13));
    if (req.path.startsWith(QStringLiteral("/rest/v1/"))) {
        DevCaller who;
        Membership member;
        if (auto refused = caller(clean, &who, &member))
            return *refused;
        // A deactivated member still reads their own profile row (and only that one), so the
        // app can tell them apart from someone without a shop.
        if (req.method == u"GET" && req.path == u"/rest/v1/profiles" && who.shopId.isEmpty() && !member.shopId.isEmpty()) {
            // Only the caller of this one read gets the shop id, so writes and other tables still
            // see a caller without a shop.
            who.shopId = member.shopId;
            clean.params.append({QStringLiteral("id"), QStringLiteral("eq.") + who.userId});
        }
        return rest->handle(clean, req.path.mid(9), who);
    }
    return DevHttpResponse::json(404, QJsonDocument(QJsonObject{{"message", "no route matched"}}));
}

// Checks the caller, the function name, the arguments and the offline rules before opening the
// transaction, so those refusals need no rollback. Inside it, the handler runs or an earlier
// answer is replayed, and the result is shaped like a table read after the commit.
DevHttpResponse DevBackendPrivate::handleRpc(const DevHttpRequest& req, const QString& name)
{
    DevCaller who;
    Membership member;
    if (auto refused = caller(req, &who, &member))
        return *refused;
    const auto entry = rpcs.constFind(name);
    if (entry == rpcs.constEnd())
        return restError(DevRefusal(404, QStringLiteral("PGRST202"),
                                    QStringLiteral("Could not find the function public.%1 in the schema cache").arg(name),
                                    QStringLiteral("Searched for the function public.%1 with the given parameters, but no matches were found in the schema cache.").arg(name),
                                    QJsonValue::Null));
    QJsonObject args;
    if (req.method == u"POST") {
        // An empty body is a call without arguments. A body that holds an array or broken JSON is
        // refused.
        if (!req.body.trimmed().isEmpty()) {
            QJsonParseError err{};
            const QJsonDocument doc = QJsonDocument::fromJson(req.body, &err);
            if (err.error != QJsonParseError::NoError || !doc.isObject())
                return restError(DevRefusal(400, QStringLiteral("PGRST102"), QStringLiteral("Empty or invalid json")));
            args = doc.object();
        }
    } else if (req.method == u"GET") {
        // Arguments from the query string arrive as strings, so a handler called with GET sees "5"
        // where a POST could send the number 5.
        for (const auto& p : req.params) {
            if (!isRpcModifier(p.first))
                args.insert(p.first, p.second);
        }
    } else {
        return restError(DevRefusal(405, QStringLiteral("PGRST101"), QStringLiteral("Cannot use the %1 method on RPC").arg(req.method)));
    }

    // PostgREST picks the function by the names of the parameters sent: a call that names one
    // the function lacks, or leaves out one it needs, finds none and runs nothing.
    if (req.method == u"POST") {
        if (auto refused = DevRpcSignatures::mismatch(name, args, options.migratedWrites))
            return restError(*refused);
    }

    // The checks here guarantee that the handler of an offline write and its _client_ops row have
    // an operation id and a shop.
    const bool offline = entry->offlineWrite;
    QString opId;
    if (offline) {
        // A value that is not a string reads as empty and is refused like a missing one.
        opId = args.value(QStringLiteral("p_client_op_id")).toString();
        if (opId.isEmpty())
            return restError(DevRefusal(400, QStringLiteral("22023"), QStringLiteral("p_client_op_id is required")));
        if (who.shopId.isEmpty())
            return restError(DevRefusal(403, QStringLiteral("42501"), QStringLiteral("the caller is not an active member of a shop")));
        // On a migrated backend a write names the shop it was made for (p_shop_id, optional for
        // older callers): from a member since moved to another shop it is refused, never taken
        // into their new shop.
        const QJsonValue forShop = args.value(QStringLiteral("p_shop_id"));
        if (options.migratedWrites && forShop.isString() && !forShop.toString().isEmpty() && forShop.toString() != who.shopId)
            return restError(DevRefusal(403, QStringLiteral("42501"),
                                        QStringLiteral("the caller is not an active member of the shop this write is for")));
    }

    QJsonValue answer;
    bool windowed = false;  // the function answered its own window
    // The lookup of the operation, the handler's writes and the record of its answer share this
    // transaction. If anything fails, none of it stays, so the client can send the same operation
    // id again and have it run.
    store.begin();
    try {
        // Placed inside the try so that a DevRefusal thrown here is rolled back and answered like
        // one from the handler.
        DevNumbers::refuseInexact(args);
        DevNumbers::refuseNul(args);
        bool replay = false;
        if (offline) {
            // Operation ids are unique per shop: the same id sent from two shops is two
            // operations. Within a shop, reusing an id for another function gives a 409, since its
            // kept answer would not fit.
            const auto seen = store.query(QStringLiteral("SELECT fn, answer FROM _client_ops WHERE shop_id = ? AND op_id = ?"),
                                          {who.shopId, opId});
            if (!seen.isEmpty()) {
                if (seen.first().value(0).toString() != name)
                    throw DevRefusal(409, QStringLiteral("23505"),
                                     QStringLiteral("client operation %1 was already used by %2").arg(opId, seen.first().value(0).toString()));
                const QByteArray text = seen.first().value(1).toString().toUtf8();
                // Empty text stands for a function without a result. A null result was stored as
                // the text null, so the two stay apart.
                answer = text.isEmpty() ? QJsonValue(QJsonValue::Undefined) : jsonValueFromText(text);
                replay = true;
            }
        }
        if (!replay) {
            // A write queued on a shared device goes out under whoever is signed in when it is
            // sent; to a migrated backend it names the member who made it (p_made_by). That member is recorded when
            // they are a member of the sender's shop (active or not: a cashier since suspended
            // still made the sale); otherwise the sender is. The sender is an active member
            // here, and their role is what the write is allowed by.
            QString maker = who.userId;
            if (offline && options.migratedWrites) {
                const QJsonValue madeBy = args.value(QStringLiteral("p_made_by"));
                const QString named = madeBy.isString() ? madeBy.toString().trimmed() : QString();
                // If B sends a write naming A, it is recorded under A when A's profile is in B's
                // shop. When A is in another shop or unknown, it is recorded under B.
                if (!named.isEmpty() && named != who.userId && membership(named).shopId == who.shopId)
                    maker = named;
            }
            // The context carries the maker's user id but the sender's role, so a handler that
            // records its user id names the maker while permissions follow the sender.
            RpcContext ctx(store, who.shopId, maker, who.role);
            // Offers the window to the handler, which may claim it and return only the rows asked
            // for.
            ctx.setRowWindow(rpcRowWindow(req, options.maxRows));
            answer = entry->handler(ctx, args);
            // A claimed window must not be applied again: rows 20 to 29 cut once more at offset 20
            // would leave none. An offline write is shaped below in any case, as its replay is,
            // where the flag stays false.
            windowed = ctx.rowWindowClaimed() && !offline;
            // The answer is kept as the handler gave it, before ordering and windowing, so a
            // replay is shaped by the parameters of its own request.
            if (offline)
                store.exec(QStringLiteral("INSERT INTO _client_ops (shop_id, op_id, fn, answer, created_at) VALUES (?, ?, ?, ?, ?)"),
                           {who.shopId, opId, name,
                            answer.isUndefined() ? QString() : QString::fromUtf8(jsonValueText(answer)),
                            DevTime::format(DevTime::nowMicros())});
        }
        store.commit();
    } catch (const DevRefusal& e) {
        store.rollback();
        return restError(e);
    } catch (const std::exception& e) {
        // Any other standard exception also rolls back and becomes a 500 that carries its text, so
        // the transaction does not stay open.
        store.rollback();
        return restError(DevRefusal(500, QStringLiteral("XX000"), QString::fromUtf8(e.what())));
    }
    if (answer.isUndefined())
        return DevHttpResponse::empty(204);
    DevHttpResponse r;
    r.status = 200;
    r.body = jsonValueText(windowed ? answer : shapeRpcRows(answer, req, options.maxRows, options.randomTies));
    r.setHeader("content-type", "application/json; charset=utf-8");
    return r;
}

DevHttpResponse DevBackendPrivate::handleTest(const DevHttpRequest& req, const QString& sub, DevBackend& backend)
{
    // A missing or unreadable body gives an empty object, so each field below takes its default.
    const QJsonObject b = QJsonDocument::fromJson(req.body).object();
    auto ok = [](const QJsonValue& v) {
        DevHttpResponse r;
        r.status = 200;
        r.body = jsonValueText(v);
        r.setHeader("content-type", "application/json; charset=utf-8");
        return r;
    };
    if (sub == u"auth/last-code" && req.method == u"GET") {
        const DevBackend::AuthMail mail = backend.lastAuthMail(req.param(QStringLiteral("email")));
        // An empty code is the sign that nothing was sent, so the endpoint answers 404 and a test
        // can poll until the code appears.
        if (mail.code.isEmpty())
            return DevHttpResponse::json(404, QJsonDocument(QJsonObject{{"message", "no code was sent to that address"}}));
        return ok(QJsonObject{{"type", mail.kind}, {"code", mail.code}, {"auth_code", mail.authCode}});
    }
    if (sub == u"users" && req.method == u"POST")
        return ok(QJsonObject{{"id", backend.createUser(b.value(QStringLiteral("email")).toString(),
                                                        b.value(QStringLiteral("password")).toString(),
                                                        b.value(QStringLiteral("confirmed")).toBool(true))}});
    if (sub == u"shops" && req.method == u"POST")
        return ok(QJsonObject{{"id", backend.createShop(b.value(QStringLiteral("name")).toString(),
                                                        b.value(QStringLiteral("admin_user_id")).toString())}});
    if (sub == u"members" && req.method == u"POST") {
        // Without further fields the user becomes an active member with the role staff. Posting
        // again for the same user replaces role, shop and active flag.
        backend.addMember(b.value(QStringLiteral("shop_id")).toString(), b.value(QStringLiteral("user_id")).toString(),
                          b.value(QStringLiteral("role")).toString(QStringLiteral("staff")),
                          b.value(QStringLiteral("active")).toBool(true));
        return DevHttpResponse::empty(204);
    }
    if (sub == u"token" && req.method == u"POST")
        return ok(QJsonObject{{"access_token", backend.accessTokenFor(b.value(QStringLiteral("user_id")).toString(),
                                                                      b.value(QStringLiteral("aal")).toString(QStringLiteral("aal1")),
                                                                      b.value(QStringLiteral("ttl")).toInt(3600))}});
    if (sub.startsWith(QStringLiteral("rows/"))) {
        const QString table = sub.mid(5);
        if (req.method == u"POST") {
            backend.insertRows(b.value(QStringLiteral("shop_id")).toString(), table, b.value(QStringLiteral("rows")).toArray());
            return DevHttpResponse::empty(204);
        }
        // Any other method on a rows path falls through to the 404 at the end.
        if (req.method == u"GET")
            return ok(backend.rows(table, req.param(QStringLiteral("shop_id"))));
    }
    if (sub == u"faults" && req.method == u"POST") {
        DevBackend::Fault f;
        // Defaults to a fault that hits once and at the first match. With neither status, drop nor
        // delay_ms given, it is used up without a visible effect.
        f.count = b.value(QStringLiteral("count")).toInt(1);
        f.skip = b.value(QStringLiteral("skip")).toInt(0);
        f.status = b.value(QStringLiteral("status")).toInt(0);
        f.code = b.value(QStringLiteral("code")).toString();
        f.message = b.value(QStringLiteral("message")).toString();
        f.dropConnection = b.value(QStringLiteral("drop")).toBool(false);
        f.applyBeforeDrop = b.value(QStringLiteral("apply_before_drop")).toBool(false);
        f.delayMs = b.value(QStringLiteral("delay_ms")).toInt(0);
        // An omitted path_prefix is empty and matches every path, these test endpoints included,
        // so the next call of any kind may be the one hit.
        backend.injectFault(b.value(QStringLiteral("path_prefix")).toString(), f);
        return DevHttpResponse::empty(204);
    }
    if (sub == u"faults" && req.method == u"DELETE") {
        backend.clearFaults();
        return DevHttpResponse::empty(204);
    }
    return DevHttpResponse::json(404, QJsonDocument(QJsonObject{{"message", "no such test endpoint"}}));
}
