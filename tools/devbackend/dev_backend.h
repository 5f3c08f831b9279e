#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

#include "dev_refusal.h"

#include <functional>
#include <memory>
#include <optional>

struct sqlite3;
class DevStore;
class DevBackendPrivate;

// What an RPC handler sees: the caller's shop and user, the database and row helpers that keep
// the shop scope and stamp updated_at. Every write of one call runs inside one transaction that
// is rolled back when the handler throws.
class RpcContext {
public:
    RpcContext(DevStore& store, QString shopId, QString userId, QString memberRole);

    const QString& shopId() const { return m_shopId; }
    const QString& userId() const { return m_userId; }
    const QString& memberRole() const { return m_role; }  // "admin" or "staff"
    sqlite3* db() const;
    DevStore& store() const { return m_store; }

    // Refuses (403 / 42501) unless the caller is an active member of a shop.
    void requireMember() const;

    [[noreturn]] void refuse(int status, const QString& code, const QString& message,
                             const QJsonValue& details = QJsonValue::Null,
                             const QJsonValue& hint = QJsonValue::Null) const;

    // Row helpers over the catalogue tables, scoped to shopId(). insertRow fills the key (a new
    // UUID when absent), shop_id, created_at (when the table has it and it is absent) and
    // updated_at, and answers the stored row; a duplicate key refuses with 409 / 23505.
    QJsonObject insertRow(const QString& table, const QJsonObject& row);
    // Merges the patch into the row with that key; nothing when the shop has no such row.
    std::optional<QJsonObject> updateRow(const QString& table, const QString& key, const QJsonObject& patch);
    std::optional<QJsonObject> row(const QString& table, const QString& key) const;
    QJsonArray rows(const QString& table) const;
    bool deleteRow(const QString& table, const QString& key);

    static QString newId();  // random UUID without braces

    // The order, offset and limit (cut at the gateway's row cap) that a call of a set-returning
    // function asks for ("order=item_id.asc&offset=1000&limit=1000"). A function that reads its
    // window straight from an index claims it; its answer then goes out as it stands, otherwise
    // the whole answer is ordered and cut afterwards.
    struct RowWindow {
        QString order;
        qint64 offset = 0;
        std::optional<qint64> limit;
    };
    const RowWindow& rowWindow() const { return m_window; }
    void setRowWindow(RowWindow window) { m_window = std::move(window); }
    void claimRowWindow() { m_windowClaimed = true; }
    bool rowWindowClaimed() const { return m_windowClaimed; }

private:
    DevStore& m_store;
    QString m_shopId;
    QString m_userId;
    QString m_role;
    RowWindow m_window;
    bool m_windowClaimed = false;
};

// The local stand-in for the hosted backend: REST (/rest/v1), RPC (/rest/v1/rpc), auth
// (/auth/v1), storage (/storage/v1) and the realtime change feed (ws /realtime/v1/websocket) over
// SQLite, on 127.0.0.1 only. For integration tests and
// for trying the app locally; never shipped.
class DevBackend : public QObject {
    Q_OBJECT
public:
    struct Options {
        quint16 port = 0;         // 0 picks a free port
        QString dataDir;          // empty: a temporary folder removed with the backend
        QString key;              // the apikey every request must carry; empty: a random key
        bool testEndpoints = false;  // serve /__test/... helpers over HTTP
        int maxRows = 1000;       // the row cap of REST reads and of set-returning RPC answers
        bool randomTies = false;  // rows that tie on the requested order (REST and RPC) come in a
                                  // random order, as a real database may hand them out
        // Sign-in throttling: this many failed attempts per e-mail address or per code within
        // the window make further attempts answer 429 (0: no throttling).
        int authFailureLimit = 5;
        int authFailureWindowSeconds = 300;
        // Inserts and upserts that give a readable "updated_at" keep it instead of stamping now.
        bool keepGivenUpdatedAt = false;
        // The offline writes also take p_shop_id and p_made_by, as a migrated backend's do.
        bool migratedWrites = false;
    };

    struct Fault {
        int count = 1;            // how many of the next calls to the prefix it hits
        int status = 0;           // answer this status (REST error shape with code/message)
        QString code;
        QString message;
        bool dropConnection = false;  // close the socket after the first bytes of an answer
        int delayMs = 0;          // wait before answering (alone: then answer normally)
        bool applyBeforeDrop = false;  // with dropConnection: handle the request (its writes are
                                       // kept), then drop the answer
        int skip = 0;             // how many calls to the prefix pass before it hits
        QByteArray bodyContains;  // when set, only calls whose body holds these bytes are hit (one
                                  // row refused by a policy while the rest go through)
    };

    struct RecordedRequest {
        QString method;
        QString path;             // decoded path, e.g. "/rest/v1/items"
        QByteArray query;         // raw (still percent-encoded) query string
        QMap<QByteArray, QByteArray> headers;  // lower-case names
        QByteArray body;
    };

    using RpcHandler = std::function<QJsonValue(RpcContext&, const QJsonObject& args)>;

    explicit DevBackend(Options options, QObject* parent = nullptr);
    ~DevBackend() override;

    bool start();                 // opens the data and listens; false on failure (see errorText)
    QString errorText() const;
    quint16 port() const;
    QString url() const;          // "http://127.0.0.1:PORT"
    QString key() const;
    QString dataDir() const;

    // Test set-up. createUser answers the new user's id; a repeated e-mail answers the existing id.
    QString createUser(const QString& email, const QString& password, bool confirmed = true);
    QString createShop(const QString& name, const QString& adminUserId);  // also makes the admin member and the shop_profile row
    void addMember(const QString& shopId, const QString& userId, const QString& role = "staff",
                   bool active = true);  // adds or changes the membership
    QString accessTokenFor(const QString& userId, const QString& aal = "aal1", int ttlSeconds = 3600);
    QJsonObject sessionFor(const QString& userId);  // a full auth session JSON (with a refresh token)
    void insertRows(const QString& shopId, const QString& table, const QJsonArray& rows);  // stamps updated_at
    QJsonArray rows(const QString& table, const QString& shopId);  // ordered by updated_at

    // The next f.count calls whose path starts with pathPrefix (e.g. "/rest/v1/rpc/checkout_v1")
    // fail as the fault says. Faults are checked in the order they were injected.
    void injectFault(const QString& pathPrefix, Fault f);
    void clearFaults();

    // Every request received, in order (also those hit by a fault).
    QList<RecordedRequest> requests() const;
    int requestCount(const QString& pathPrefix) const;
    void clearRequests();

    // Registers an RPC function. offlineWrite: the call must carry "p_client_op_id", and a repeated
    // op id of the same shop answers the first answer without running the handler again.
    void registerRpc(const QString& name, RpcHandler handler, bool offlineWrite = false);

    DevStore& store();

    // Realtime test hooks: abort every realtime socket; the channels joined now (all sockets).
    void dropRealtimeConnections();
    int realtimeChannelCount() const;

    // The last one-time code "e-mailed" to the address (signup, recovery or email_change), with
    // its kind and, when the request carried a PKCE challenge, the auth code of the mail's link.
    // Empty code when none was sent. Needs start().
    struct AuthMail {
        QString kind;
        QString code;
        QString authCode;
    };
    AuthMail lastAuthMail(const QString& email) const;
    // Called with each code as it is "sent" (the demo console prints them). Needs start().
    void setAuthMailListener(std::function<void(const QString& email, const AuthMail& mail)> listener);

private:
    void registerBuiltinRpcs();
    std::unique_ptr<DevBackendPrivate> d;
};
