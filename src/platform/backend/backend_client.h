#pragma once

#include "ground/failures.h"
#include "platform/backend/http_response.h"
#include "platform/backend/http_transport.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <QCoroTask>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>

// How a storage listing is cut and sorted.
struct StorageListOptions {
    int limit = 100;
    int offset = 0;
    QString sortColumn = QStringLiteral("name");  // name, updated_at, created_at, last_accessed_at
    bool ascending = true;
    QString search;
};

// The client of the hosted backend's REST, RPC and storage services (auth and realtime build
// on it). All calls are asynchronous and run on the caller's event loop.
//
// Every request carries "apikey: <publishable key>" and "Authorization: Bearer <token>", where
// the token is the signed-in member's access token, or the publishable key itself while signed
// out. A header of the same name given by the caller replaces these. Requests go to the base
// address's origin only, and a redirect to another origin is not followed (NetworkFailure), so
// the key and the token never reach another server.
//
// Failures:
// - the request got no answer (refused, reset, time-out, DNS, TLS, garbled answer, or a wrapper
//   of the transport refused the answer): NetworkFailure with a readable message;
// - the backend answered with a status outside 200-299: BackendRefusal with the HTTP status and
//   the body's code, message, details and hint (a body that is not JSON gives the status text).
//   Storage answers every client error with HTTP 400 and puts the real status in the body's
//   "statusCode": the refusal carries that one. An expired token at REST (401, PGRST301/303)
//   is a BackendRefusal like any other; refreshing it is the auth layer's business.
//
// The HTTP layer is an HttpTransport (see http_transport.h) that can be wrapped: a wrapper sees
// every answer's status and headers before its body is read.
class BackendClient : public QObject {
    Q_OBJECT
public:
    // Query parameters: unencoded name/value pairs, kept in order (a name may repeat). The client
    // percent-encodes them, so "+" in a time offset reaches the server as "%2B".
    using Params = QList<QPair<QString, QString>>;
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    // A raw answer of call(): any HTTP status.
    struct Reply {
        int status = 0;
        QByteArray reasonPhrase;
        HttpResponse::Headers headers;
        QByteArray body;
        QByteArray header(const QByteArray& name) const;  // case-insensitive; empty when absent
    };

    // What one request may take. Every request must end within requestDeadline (REST, RPC and
    // auth) or, for storage, storageDeadline plus the time its size takes at storageBytesPerSecond;
    // an answer read into memory may hold at most maxAnswerBytes (downloadToFile streams to disk
    // instead). A body past kOrdinaryBodyBytes grows both, by what it holds beyond: its deadline by
    // the time that takes to go out at storageBytesPerSecond, and the silence allowed before the
    // answer begins by the time the server takes to store it at serverBytesPerSecond (a large
    // backup snapshot). A request past its deadline or an answer past the cap is a NetworkFailure
    // that names the limit.
    static constexpr qint64 kOrdinaryBodyBytes = 64 * 1024;
    struct Limits {
        std::chrono::milliseconds requestDeadline{60000};
        std::chrono::milliseconds storageDeadline{60000};
        qint64 storageBytesPerSecond = 16 * 1024;
        qint64 serverBytesPerSecond = 1024 * 1024;
        qint64 maxAnswerBytes = 64LL * 1024 * 1024;
    };

    // baseUrl: "https://<ref>.supabase.co" (a trailing "/" is ignored). Uses a NetworkTransport
    // of its own until setTransport() replaces it.
    BackendClient(const QString& baseUrl, const QString& publishableKey, QObject* parent = nullptr);
    ~BackendClient() override;

    // The client the app uses; installed at start-up (and by tests). Not owned; may be null.
    static BackendClient* shared();
    static void setShared(BackendClient* client);

    QString baseUrl() const { return m_baseUrl; }
    const Limits& limits() const { return m_limits; }
    void setLimits(const Limits& limits) { m_limits = limits; }
    QString publishableKey() const { return m_key; }

    // The signed-in member's access token; empty when signed out.
    void setAccessToken(const QString& token);
    QString accessToken() const { return m_accessToken; }

    // Told after every request of this client: with a null failure when the backend answered
    // (whatever the status), with the NetworkFailure when it could not be reached (refused, reset,
    // timed out...). The app hands this to its online state, so one failed request marks the
    // server unreachable at once and the next answer clears it.
    using ReachListener = std::function<void(const std::exception_ptr& failure)>;
    void setReachListener(ReachListener listener) { m_reachListener = std::move(listener); }

    // Told of every refusal of a REST, RPC or storage call that answers JSON, just before the
    // caller gets it (the app learns from it that the member may have lost their shop).
    using RefusalListener = std::function<void(const BackendRefusal& refusal)>;
    void setRefusalListener(RefusalListener listener) { m_refusalListener = std::move(listener); }

    // Requests in flight keep the transport they started with.
    std::shared_ptr<HttpTransport> transport() const { return m_transport; }
    void setTransport(std::shared_ptr<HttpTransport> transport);

    // ---- REST: /rest/v1/<resource> ----
    // A read; answers the decoded JSON (an array of rows for a table or view).
    QCoro::Task<QJsonValue> restGet(const QString& resource, const QList<QPair<QString, QString>>& params,
                                    const QList<QPair<QByteArray, QByteArray>>& headers = {});
    // The same read, answering the body as it came (a 2xx answer; a refusal as restGet throws it).
    QCoro::Task<QByteArray> restGetText(const QString& resource, const QList<QPair<QString, QString>>& params);
    // Inserts one row (an object) or several (an array of objects with the same keys); answers
    // the inserted rows as an array. params may shape them ("select").
    QCoro::Task<QJsonValue> restInsert(const QString& table, const QJsonValue& rows, const Params& params = {},
                                       const Headers& headers = {});
    // Insert or merge on a conflict of onConflict (comma-separated columns; empty: the primary
    // key); ignoreDuplicates keeps existing rows unchanged instead. Answers the written rows.
    QCoro::Task<QJsonValue> restUpsert(const QString& table, const QJsonValue& rows, const QString& onConflict = {},
                                       bool ignoreDuplicates = false, const Params& params = {},
                                       const Headers& headers = {});
    // Changes the rows that match the filter params ("id","eq.5"); answers the changed rows.
    // Refuses to run without a filter (ArgumentError), which would change every row.
    QCoro::Task<QJsonValue> restUpdate(const QString& table, const QJsonObject& changes, const Params& filters,
                                       const Headers& headers = {});
    // Deletes the rows that match the filter params; answers the deleted rows. Needs a filter.
    QCoro::Task<QJsonValue> restDelete(const QString& table, const Params& filters, const Headers& headers = {});

    // ---- RPC: POST /rest/v1/rpc/<name> with the named arguments ----
    // Answers the function's JSON: object, array, scalar, or null (also for an empty body).
    QCoro::Task<QJsonValue> rpc(const QString& name, const QJsonObject& args = {});
    // The same call with query parameters that shape a set-returning function's answer like a
    // table read: "order" ("item_id.asc"), "offset", "limit", column filters.
    QCoro::Task<QJsonValue> rpc(const QString& name, const QJsonObject& args, const Params& params);

    // ---- Storage: /storage/v1, any bucket ("item-photos") ----
    // Paths are "folder/file.jpg"; each segment is percent-encoded. Answers {"Id","Key"}.
    QCoro::Task<QJsonObject> upload(const QString& bucket, const QString& path, const QByteArray& bytes,
                                    const QString& contentType, bool upsert = false, int cacheControlSeconds = 3600);
    // Reads a (small) object into memory, within the answer cap.
    QCoro::Task<QByteArray> download(const QString& bucket, const QString& path);
    // Streams an object into the file at filePath (replaced only once the whole object arrived);
    // answers its size in bytes.
    QCoro::Task<qint64> downloadToFile(const QString& bucket, const QString& path, const QString& filePath);
    // Answers the removed objects ([] when none matched).
    QCoro::Task<QJsonArray> remove(const QString& bucket, const QStringList& paths);
    // The entries under prefix ("items/"); folders have a null id.
    QCoro::Task<QJsonArray> list(const QString& bucket, const QString& prefix, const StorageListOptions& options = {});
    // The public address of an object of a public bucket; no request.
    QString publicUrl(const QString& bucket, const QString& path) const;

    // ---- The raw call under all of the above ----
    // path below the base ("/rest/v1/items"), already encoded; params are encoded here. Adds
    // the key headers; throws only NetworkFailure (any HTTP status is a Reply). maxAnswerBytes
    // above 0 replaces the limits' cap for this answer (a caller that knows its answer's bound).
    QCoro::Task<Reply> call(QByteArray method, QString path, Params params = {}, QByteArray body = {},
                            Headers headers = {}, qint64 maxAnswerBytes = 0);
    // The same, ending as soon as the answer's head arrived: the body is still to be read, and the
    // request's deadline runs on while it is. storageSize >= 0 gives the request the storage
    // deadline for that many bytes (and more once the answer's length is known).
    QCoro::Task<std::unique_ptr<HttpResponse>> open(QByteArray method, QString path, Params params, QByteArray body,
                                                    Headers headers, qint64 storageSize = -1);

    // ---- Pieces, public for tests ----
    // "a=eq.1&b=in.(%22x%22)" from unencoded pairs.
    static QByteArray encodeQuery(const Params& params);
    // "items/a b.jpg" -> "items/a%20b.jpg"; refuses "", "." and ".." segments (ArgumentError).
    static QString encodeObjectPath(const QString& path);
    // The refusal for a non-2xx answer.
    static BackendRefusal refusalFrom(int status, const QByteArray& reasonPhrase, const QByteArray& body);
    // The JSON of a 2xx body: null for an empty body; NetworkFailure for a body that is not JSON.
    static QJsonValue decodeBody(const QByteArray& body);

private:
    QCoro::Task<QJsonValue> jsonCall(QByteArray method, QString path, Params params, QByteArray body,
                                     Headers headers, qint64 storageSize = -1);
    QCoro::Task<Reply> readReply(std::unique_ptr<HttpResponse> response, qint64 maxAnswerBytes = 0);
    static QString checkedName(const QString& name, const char* what);
    static QString bucketPath(const QString& bucket);

    QString m_baseUrl;
    QString m_key;
    QString m_accessToken;
    Limits m_limits;
    std::shared_ptr<HttpTransport> m_transport;
    void tellReach(const std::exception_ptr& failure) const;
    // The refusal of a non-2xx answer, told to the refusal listener first.
    BackendRefusal refused(const Reply& reply) const;

    ReachListener m_reachListener;
    RefusalListener m_refusalListener;
};
