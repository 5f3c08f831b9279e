/*
 * Sends requests to one hosted backend's REST, RPC and storage services and reads the answers, as
 * coroutines. The service calls check names, paths and filters, then go through open(), which adds
 * the default headers, works out the deadlines and hands the request to the transport. readReply()
 * collects a body into memory, and jsonCall() throws a BackendRefusal for a status outside 200-299
 * and decodes the rest. The client may be destroyed while a request waits: open() then ends in a
 * failure, and later listener calls go through a QPointer. An exception thrown by a listener is
 * swallowed.
 */
#include "platform/backend/backend_client.h"

#include "ground/background_run.h"
#include "platform/backend/network_transport.h"

#include <QJsonDocument>
#include <QPointer>
#include <QJsonParseError>
#include <QRegularExpression>
#include <QSaveFile>

#include <algorithm>
#include <utility>

namespace {

// Not owned: setShared() installs the client, and the destructor clears the pointer if it still
// names the dying one.
BackendClient* s_shared = nullptr;

constexpr QByteArrayView kJson = "application/json";

// An answer from this size on is read on a worker thread: a page of a big shop's rows (a few
// hundred kilobytes of JSON) took the UI thread tens of milliseconds to read, and a screen that
// pages through a year of movements reads dozens of them while the counter goes on.
constexpr qsizetype kReadOnWorkerBytes = 64 * 1024;

// HTTP header names ignore case, so a caller's "authorization" must count as the default
// "Authorization".
bool sameName(const QByteArray& a, const QByteArray& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

bool hasHeader(const BackendClient::Headers& headers, const QByteArray& name)
{
    for (const auto& pair : headers) {
        if (sameName(pair.first, name))
            return true;
    }
    return false;
}

// The caller's headers, then the defaults the caller did not give.
BackendClient::Headers withDefaults(BackendClient::Headers headers, const BackendClient::Headers& defaults)
{
    // The check runs on the growing list, so a name that is repeated among the defaults is added
    // once. A caller's header wins whole; the two values are not merged.
    for (const auto& pair : defaults) {
        if (!hasHeader(headers, pair.first))
            headers.append(pair);
    }
    return headers;
}

// A caller who gives a Prefer header replaces the one here entirely, so it must ask for
// "return=representation" itself to get the written rows back.
BackendClient::Headers withPrefer(const BackendClient::Headers& headers, const QByteArray& prefer)
{
    return withDefaults(headers, {{QByteArray("Prefer"), prefer}});
}

// QJsonDocument holds only an array or an object at the top, so each kind takes its own way out.
// The scalar 5 becomes "[5]", and dropping the first and last byte leaves "5".
QByteArray compact(const QJsonValue& value)
{
    if (value.isArray())
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    if (value.isObject())
        return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    // Scalars: serialise inside an array and strip the brackets.
    QByteArray text = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return text.mid(1, text.size() - 2);
}

// Strings come back without quotes, null and absent values as a null string, and anything else as
// compact JSON, so a refusal's details stay readable when the server sends an object there.
QString jsonText(const QJsonValue& value)
{
    if (value.isString())
        return value.toString();
    if (value.isNull() || value.isUndefined())
        return {};
    return QString::fromUtf8(compact(value));
}

// Names of query parameters that shape the answer rather than choose rows.
bool isFilterParam(const QString& name)
{
    // A name outside this list counts as a row filter. A further parameter that only shapes the
    // answer has to be added here, or it alone would satisfy the filter check of restUpdate() and
    // restDelete().
    static const QStringList kModifiers{QStringLiteral("select"), QStringLiteral("order"), QStringLiteral("limit"),
                                        QStringLiteral("offset"), QStringLiteral("columns"),
                                        QStringLiteral("on_conflict")};
    return !kModifiers.contains(name);
}

// With only {"select","id"} this is false; adding {"id","eq.5"} makes it true.
bool hasFilter(const BackendClient::Params& params)
{
    for (const auto& pair : params) {
        if (isFilterParam(pair.first))
            return true;
    }
    return false;
}

// Throws before anything is sent when the value, or one element of the array, is not an object. An
// empty array passes and goes out as "[]".
QByteArray checkedRowsBody(const QJsonValue& rows)
{
    if (rows.isObject())
        return compact(rows);
    if (rows.isArray()) {
        const QJsonArray array = rows.toArray();
        for (const QJsonValue& row : array) {
            if (!row.isObject())
                throw ArgumentError(QStringLiteral("Rows to write must be JSON objects"));
        }
        return compact(rows);
    }
    throw ArgumentError(QStringLiteral("Rows to write must be a JSON object or an array of objects"));
}

}  // namespace

QByteArray BackendClient::Reply::header(const QByteArray& name) const
{
    // When the server repeats a header, the first one is returned.
    for (const auto& [key, value] : headers) {
        if (sameName(key, name))
            return value;
    }
    return {};
}

BackendClient::BackendClient(const QString& baseUrl, const QString& publishableKey, QObject* parent)
    : QObject(parent), m_baseUrl(baseUrl), m_key(publishableKey), m_transport(std::make_shared<NetworkTransport>())
{
    // Paths are appended with their own leading "/", so a slash kept here would double it. The
    // loop removes several in a row.
    while (m_baseUrl.endsWith(QLatin1Char('/')))
        m_baseUrl.chop(1);
}

BackendClient::~BackendClient()
{
    // Only the installed client clears the pointer; destroying an older one must not uninstall its
    // successor.
    if (s_shared == this)
        s_shared = nullptr;
}

BackendClient* BackendClient::shared() { return s_shared; }

void BackendClient::setShared(BackendClient* client) { s_shared = client; }

// Takes effect with the next open(): a request already handed to the transport carries the
// Authorization header built from the earlier token.
void BackendClient::setAccessToken(const QString& token) { m_accessToken = token; }

void BackendClient::setTransport(std::shared_ptr<HttpTransport> transport)
{
    // The constructor sets a transport and null is refused here, so open() can use m_transport
    // without a check.
    if (!transport)
        throw ArgumentError(QStringLiteral("The backend client needs a transport"));
    m_transport = std::move(transport);
}

// ---------------------------------------------------------------------------------------------
// Pieces

QByteArray BackendClient::encodeQuery(const Params& params)
{
    QByteArray query;
    // Names and values are encoded separately, before the separators are added, so an "&" or "="
    // inside a value cannot start another parameter: {"name","eq.a&b"} gives "name=eq.a%26b".
    for (const auto& [name, value] : params) {
        if (!query.isEmpty())
            query += '&';
        query += QUrl::toPercentEncoding(name);
        query += '=';
        query += QUrl::toPercentEncoding(value);
    }
    return query;
}

QString BackendClient::encodeObjectPath(const QString& path)
{
    QStringList encoded;
    // Splitting comes before encoding because toPercentEncoding() would turn "/" into "%2F". Empty
    // parts are dropped, so "a//b/" becomes "a/b", and "/" alone leaves no segment and is refused
    // below.
    const QStringList segments = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& segment : segments) {
        // Percent-encoding leaves dots as they are, so these segments would reach the address
        // intact and could be resolved to another path.
        if (segment == QLatin1String(".") || segment == QLatin1String(".."))
            throw ArgumentError(QStringLiteral("A storage path may not contain \".\" or \"..\" segments"));
        encoded.append(QString::fromLatin1(QUrl::toPercentEncoding(segment)));
    }
    if (encoded.isEmpty())
        throw ArgumentError(QStringLiteral("A storage path may not be empty"));
    return encoded.join(QLatin1Char('/'));
}

QString BackendClient::checkedName(const QString& name, const char* what)
{
    // The name is put into the path unencoded, so only letters, digits and underscores may pass.
    // "\z" matches at the very end only, whereas "$" would also accept a name followed by a
    // newline.
    static const QRegularExpression kName(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*\\z"));
    if (!kName.match(name).hasMatch())
        throw ArgumentError(QStringLiteral("Not a valid %1 name: \"%2\"").arg(QLatin1String(what), name));
    return name;
}

QString BackendClient::bucketPath(const QString& bucket)
{
    // A bucket is exactly one path segment: a slash or a dot segment would make the address point
    // at something else below the storage service.
    if (bucket.isEmpty() || bucket.contains(QLatin1Char('/')) || bucket == QLatin1String(".")
        || bucket == QLatin1String(".."))
        throw ArgumentError(QStringLiteral("Not a valid storage bucket name: \"%1\"").arg(bucket));
    return QString::fromLatin1(QUrl::toPercentEncoding(bucket));
}

QJsonValue BackendClient::decodeBody(const QByteArray& body)
{
    // An answer without a body, such as a 204, is a valid result and becomes null rather than a
    // failure.
    const QByteArray trimmed = body.trimmed();
    if (trimmed.isEmpty())
        return QJsonValue::Null;
    QJsonParseError error;
    // The first byte decides how to parse. Broken JSON in either branch falls through to the
    // NetworkFailure at the end.
    if (trimmed.startsWith('{') || trimmed.startsWith('[')) {
        const QJsonDocument document = QJsonDocument::fromJson(trimmed, &error);
        if (error.error == QJsonParseError::NoError) {
            if (document.isArray())
                return document.array();
            return document.object();
        }
    } else {
        // A bare scalar: QJsonDocument reads only arrays and objects.
        const QJsonDocument document = QJsonDocument::fromJson("[" + trimmed + "]", &error);
        // The size check refuses text that is valid only because of the added brackets: "42" gives
        // one element and is returned, while "1,2" gives two and fails.
        if (error.error == QJsonParseError::NoError && document.array().size() == 1)
            return document.array().at(0);
    }
    throw NetworkFailure(QStringLiteral("The backend's answer could not be read (not JSON)"));
}

// Works on any body: one that is not a JSON object leaves code, details and hint empty and gets
// its message from the status line. Being static, it can also be used once the client is gone.
BackendRefusal BackendClient::refusalFrom(int status, const QByteArray& reasonPhrase, const QByteArray& body)
{
    QString code;
    QString message;
    QString details;
    QString hint;
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (document.isObject()) {
        // The first of these keys that holds a string wins, in the order of the list.
        const QJsonObject o = document.object();
        // REST {code,message,details,hint}; storage {statusCode,error,code,message};
        // auth {code,message} / {code:<int>,error_code,msg} / {error,error_description}.
        for (const char* key : {"message", "msg", "error_description"}) {
            if (o.value(QLatin1String(key)).isString()) {
                message = o.value(QLatin1String(key)).toString();
                break;
            }
        }
        // "error_code" goes first because an auth answer may carry the HTTP status as a number in
        // "code"; the isString() test passes over such a number.
        if (o.value(QLatin1String("error_code")).isString())
            code = o.value(QLatin1String("error_code")).toString();
        else if (o.value(QLatin1String("code")).isString())
            code = o.value(QLatin1String("code")).toString();
        // "error" plays two parts. Alone it is the message; next to "error_description" it is the
        // code, so {"error":"invalid_grant","error_description":"Expired"} gives code
        // "invalid_grant" and message "Expired". Next to a plain "message" it is left out.
        if (o.value(QLatin1String("error")).isString()) {
            const QString error = o.value(QLatin1String("error")).toString();
            if (message.isEmpty())
                message = error;
            else if (code.isEmpty() && o.contains(QLatin1String("error_description")))
                code = error;
        }
        details = jsonText(o.value(QLatin1String("details")));
        hint = jsonText(o.value(QLatin1String("hint")));
        bool ok = false;
        // Only a string is read: "404" replaces an outer 400, while a number, an absent key or a
        // value outside 100-599 keeps the HTTP status.
        const int bodyStatus = o.value(QLatin1String("statusCode")).toString().toInt(&ok);
        if (ok && bodyStatus >= 100 && bodyStatus <= 599)
            status = bodyStatus;
    }
    // A gateway's HTML page with status 502 ends up here as "HTTP 502 Bad Gateway", or as "HTTP
    // 502" when there is no reason phrase.
    if (message.isEmpty()) {
        message = reasonPhrase.isEmpty() ? QStringLiteral("HTTP %1").arg(status)
                                         : QStringLiteral("HTTP %1 %2").arg(status).arg(QString::fromUtf8(reasonPhrase));
    }
    return BackendRefusal(status, code, message, details, hint);
}

// ---------------------------------------------------------------------------------------------
// Calls

QCoro::Task<std::unique_ptr<HttpResponse>> BackendClient::open(QByteArray method, QString path, Params params,
                                                               QByteArray body, Headers headers, qint64 storageSize)
{
    // The path is taken as already encoded and must begin with "/"; only the parameters are
    // encoded here.
    QByteArray address = m_baseUrl.toUtf8() + path.toUtf8();
    if (!params.isEmpty())
        address += '?' + encodeQuery(params);

    HttpRequest request;
    request.method = std::move(method);
    // StrictMode makes a badly encoded address invalid, where the tolerant mode would repair it
    // into something the caller did not write.
    request.url = QUrl::fromEncoded(address, QUrl::StrictMode);
    if (!request.url.isValid())
        throw ArgumentError(QStringLiteral("Not a valid backend address: %1").arg(QString::fromUtf8(address)));
    // The key and the token go to the backend's own origin and nowhere else.
    const QUrl base(m_baseUrl);
    // The parsed address is compared because the path is simply glued to the base: one without a
    // leading "/" could extend the host name or add a port.
    if (request.url.scheme() != base.scheme() || request.url.host() != base.host() || request.url.port() != base.port())
        throw ArgumentError(QStringLiteral("Not an address of the backend: %1").arg(request.url.toString(QUrl::RemoveQuery)));
    // Read anew for each request, so a renewed token is used from the next call on.
    const QByteArray bearer = (m_accessToken.isEmpty() ? m_key : m_accessToken).toUtf8();
    Headers defaults{{"apikey", m_key.toUtf8()}, {"Authorization", "Bearer " + bearer}};
    // Tested before the body is moved into the request below, which would leave it empty.
    if (!body.isEmpty())
        defaults.append({"Content-Type", kJson.toByteArray()});
    // The caller's headers go in first, so an upload keeps its own Content-Type instead of the
    // JSON default.
    request.headers = withDefaults(std::move(headers), defaults);
    request.body = std::move(body);
    // The lower bound of 1 keeps a limit of zero from dividing by zero below; the server rate gets
    // the same bound.
    const qint64 rate = std::max<qint64>(1, m_limits.storageBytesPerSecond);
    // A large body takes its time to go out (a storage object's size is counted already), and the
    // server its time to store it before answering; an ordinary one fits the ordinary limits.
    const qint64 beyondOrdinary = std::max<qint64>(0, request.body.size() - kOrdinaryBodyBytes);
    // With the default limits, a storage object of 1 MiB gets 60 s + 1048576 * 1000 / 16384 ms =
    // 124 s. For other calls only the bytes past the first 64 KiB add time, so a 1 MiB + 64 KiB
    // body also gets 124 s.
    if (storageSize >= 0) {
        request.deadline = m_limits.storageDeadline + std::chrono::milliseconds(storageSize * 1000 / rate);
        request.minBytesPerSecond = rate;
    } else {
        request.deadline = m_limits.requestDeadline + std::chrono::milliseconds(beyondOrdinary * 1000 / rate);
    }
    // At the default server rate, 1 MiB beyond the ordinary size allows one more second of
    // silence. Storage uploads get this too, as it depends on the body and not on storageSize.
    request.answerWait
        = std::chrono::milliseconds(beyondOrdinary * 1000 / std::max<qint64>(1, m_limits.serverBytesPerSecond));

    // The local copy keeps the transport alive until the answer comes, even if setTransport()
    // replaces it or the client is destroyed meanwhile. For the same reason no member is touched
    // after the wait without asking self.
    const std::shared_ptr<HttpTransport> transport = m_transport;
    QPointer<BackendClient> self(this);
    std::unique_ptr<HttpResponse> response;
    try {
        response = co_await transport->send(std::move(request));
    } catch (const NetworkFailure&) {
        if (self)
            self->tellReach(std::current_exception());
        throw;
    }
    // A client dropped while its request was on the way (a page or a device closing) has nothing
    // left to read the answer with: the request ends as a failure whose outcome is unknown.
    if (!self)
        throw NetworkFailure(QStringLiteral("The request was cancelled"));
    // Told as soon as the head is in, whatever its status. If the body then breaks off,
    // readReply() tells the listener of that failure as well.
    self->tellReach(nullptr);
    co_return response;
}

void BackendClient::tellReach(const std::exception_ptr& failure) const
{
    if (!m_reachListener)
        return;
    // Called through a copy, because the listener may set another listener and would otherwise
    // destroy the function that is still running.
    const ReachListener listener = m_reachListener;
    try {
        listener(failure);
    } catch (...) {
        // The listener's own trouble is not this request's outcome.
    }
}

// Builds the refusal and tells the listener before returning it, so the listener has run by the
// time the caller's exception is thrown. As in tellReach(), a copy of the listener is called.
BackendRefusal BackendClient::refused(const Reply& reply) const
{
    BackendRefusal refusal = refusalFrom(reply.status, reply.reasonPhrase, reply.body);
    if (m_refusalListener) {
        const RefusalListener listener = m_refusalListener;
        try {
            listener(refusal);
        } catch (...) {
            // The listener's own trouble is not this request's outcome.
        }
    }
    return refusal;
}

QCoro::Task<BackendClient::Reply> BackendClient::readReply(std::unique_ptr<HttpResponse> response, qint64 maxAnswerBytes)
{
    QPointer<BackendClient> self(this);
    // The limit is read before the wait, while the client is still there. Zero or less means the
    // general cap.
    const qint64 maxBytes = maxAnswerBytes > 0 ? maxAnswerBytes : m_limits.maxAnswerBytes;
    Reply reply;
    reply.status = response->status();
    reply.reasonPhrase = response->reasonPhrase();
    reply.headers = response->headers();
    try {
        reply.body = co_await response->readAll(maxBytes);
    } catch (const AnswerTooLarge&) {
        // This handler must stay ahead of the NetworkFailure one: an answer over the cap does come
        // from a reachable server, so the reach listener is not told of a failure.
        throw;
    } catch (const NetworkFailure&) {
        // An answer cut off or stalled past its deadline: the server is not reachable after all.
        if (self)
            self->tellReach(std::current_exception());
        throw;
    }
    co_return reply;
}

QCoro::Task<BackendClient::Reply> BackendClient::call(QByteArray method, QString path, Params params, QByteArray body,
                                                      Headers headers, qint64 maxAnswerBytes)
{
    // The status is not looked at: a 404 comes back as a Reply, and the refusal listener hears
    // nothing of it.
    std::unique_ptr<HttpResponse> response
        = co_await open(std::move(method), std::move(path), std::move(params), std::move(body), std::move(headers));
    co_return co_await readReply(std::move(response), maxAnswerBytes);
}

// The common way of the calls that answer JSON: open, read the body, refuse or decode. The status
// is checked before decoding, so an error page that is not JSON becomes a refusal and not an
// unreadable answer.
QCoro::Task<QJsonValue> BackendClient::jsonCall(QByteArray method, QString path, Params params, QByteArray body,
                                                Headers headers, qint64 storageSize)
{
    const QPointer<BackendClient> self(this);
    // (Temporaries with arrays inside a co_await expression trip GCC 12: build the headers first.)
    const Headers acceptJson{{QByteArray("Accept"), kJson.toByteArray()}};
    Headers all = withDefaults(std::move(headers), acceptJson);
    std::unique_ptr<HttpResponse> response = co_await open(std::move(method), std::move(path), std::move(params),
                                                           std::move(body), std::move(all), storageSize);
    const Reply reply = co_await readReply(std::move(response));
    // Without the client there is no listener left to tell, but the caller still gets the same
    // refusal from the static function.
    if (reply.status < 200 || reply.status > 299)
        throw self ? self->refused(reply) : refusalFrom(reply.status, reply.reasonPhrase, reply.body);
    // A body of 65535 bytes is decoded right here, one of 65536 on the worker.
    if (reply.body.size() < kReadOnWorkerBytes)
        co_return decodeBody(reply.body);
    // The lambda holds its own copy of the body and calls a static function, so the worker does
    // not depend on the client. QByteArray shares its data, so the copy is cheap.
    QCoro::Task<QJsonValue> reading = BackgroundRun::of([body = reply.body] { return decodeBody(body); });
    co_return co_await std::move(reading);
}

QCoro::Task<QJsonValue> BackendClient::restGet(const QString& resource, const QList<QPair<QString, QString>>& params,
                                               const QList<QPair<QByteArray, QByteArray>>& headers)
{
    co_return co_await jsonCall("GET", QStringLiteral("/rest/v1/") + checkedName(resource, "table"), params, {},
                                headers);
}

// Follows jsonCall() up to the status check but leaves the body undecoded, so text that is not
// JSON is not noticed here.
QCoro::Task<QByteArray> BackendClient::restGetText(const QString& resource,
                                                  const QList<QPair<QString, QString>>& params)
{
    const QPointer<BackendClient> self(this);
    const Headers acceptJson{{QByteArray("Accept"), kJson.toByteArray()}};
    Headers all = withDefaults({}, acceptJson);
    std::unique_ptr<HttpResponse> response =
        co_await open("GET", QStringLiteral("/rest/v1/") + checkedName(resource, "table"), params, {}, std::move(all), -1);
    const Reply reply = co_await readReply(std::move(response));
    if (reply.status < 200 || reply.status > 299)
        throw self ? self->refused(reply) : refusalFrom(reply.status, reply.reasonPhrase, reply.body);
    co_return reply.body;
}

QCoro::Task<QJsonValue> BackendClient::restInsert(const QString& table, const QJsonValue& rows, const Params& params,
                                                  const Headers& headers)
{
    // Without "return=representation" the REST service answers a write with an empty body, which
    // would be decoded as null instead of the rows.
    co_return co_await jsonCall("POST", QStringLiteral("/rest/v1/") + checkedName(table, "table"), params,
                                checkedRowsBody(rows), withPrefer(headers, "return=representation"));
}

QCoro::Task<QJsonValue> BackendClient::restUpsert(const QString& table, const QJsonValue& rows,
                                                  const QString& onConflict, bool ignoreDuplicates,
                                                  const Params& params, const Headers& headers)
{
    // A copy, because the conflict columns are added to the caller's parameters. With none given
    // the parameter is left out altogether.
    Params all = params;
    if (!onConflict.isEmpty())
        all.append({QStringLiteral("on_conflict"), onConflict});
    // With ignore-duplicates the rows skipped on a conflict are not part of the answer, so it may
    // hold fewer rows than were sent.
    const QByteArray prefer = ignoreDuplicates ? QByteArray("resolution=ignore-duplicates,return=representation")
                                               : QByteArray("resolution=merge-duplicates,return=representation");
    co_return co_await jsonCall("POST", QStringLiteral("/rest/v1/") + checkedName(table, "table"), all,
                                checkedRowsBody(rows), withPrefer(headers, prefer));
}

QCoro::Task<QJsonValue> BackendClient::restUpdate(const QString& table, const QJsonObject& changes,
                                                  const Params& filters, const Headers& headers)
{
    const QString path = QStringLiteral("/rest/v1/") + checkedName(table, "table");
    // All checks come before the request, so a refused update has changed nothing. Parameters such
    // as "select" or "limit" do not count as a filter.
    if (!hasFilter(filters))
        throw ArgumentError(QStringLiteral("An update of \"%1\" needs a filter").arg(table));
    if (changes.isEmpty())
        throw ArgumentError(QStringLiteral("An update of \"%1\" needs at least one column").arg(table));
    co_return co_await jsonCall("PATCH", path, filters, compact(changes),
                                withPrefer(headers, "return=representation"));
}

QCoro::Task<QJsonValue> BackendClient::restDelete(const QString& table, const Params& filters, const Headers& headers)
{
    const QString path = QStringLiteral("/rest/v1/") + checkedName(table, "table");
    // Without a filter the service would take the request as meant for the whole table.
    if (!hasFilter(filters))
        throw ArgumentError(QStringLiteral("A delete from \"%1\" needs a filter").arg(table));
    co_return co_await jsonCall("DELETE", path, filters, {},
                                withPrefer(headers, "return=representation"));
}

QCoro::Task<QJsonValue> BackendClient::rpc(const QString& name, const QJsonObject& args)
{
    // Empty arguments still give the body "{}", so the request goes out with a JSON content type.
    co_return co_await jsonCall("POST", QStringLiteral("/rest/v1/rpc/") + checkedName(name, "function"), {},
                                compact(args), {});
}

QCoro::Task<QJsonValue> BackendClient::rpc(const QString& name, const QJsonObject& args, const Params& params)
{
    // The parameters need no filter here: they act on the rows the function returns, while its
    // arguments travel in the body.
    co_return co_await jsonCall("POST", QStringLiteral("/rest/v1/rpc/") + checkedName(name, "function"), params,
                                compact(args), {});
}

// ---------------------------------------------------------------------------------------------
// Storage

QCoro::Task<QJsonObject> BackendClient::upload(const QString& bucket, const QString& path, const QByteArray& bytes,
                                               const QString& contentType, bool upsert, int cacheControlSeconds)
{
    const QString address = QStringLiteral("/storage/v1/object/") + bucketPath(bucket) + QLatin1Char('/')
                            + encodeObjectPath(path);
    const Headers headers{
        {"Content-Type", contentType.isEmpty() ? QByteArray("application/octet-stream") : contentType.toUtf8()},
        {"x-upsert", upsert ? "true" : "false"},
        {"cache-control", "max-age=" + QByteArray::number(cacheControlSeconds)}};
    // Passing the size selects the storage deadline, also for an empty object, as 0 still counts
    // as a size. An answer that is not an object comes back as an empty one.
    const QJsonValue answer = co_await jsonCall("POST", address, {}, bytes, headers, bytes.size());
    co_return answer.toObject();
}

QCoro::Task<QByteArray> BackendClient::download(const QString& bucket, const QString& path)
{
    const QString address = QStringLiteral("/storage/v1/object/authenticated/") + bucketPath(bucket)
                            + QLatin1Char('/') + encodeObjectPath(path);
    // The size is not known yet, so 0 only selects the storage deadline.
    std::unique_ptr<HttpResponse> response = co_await open("GET", address, {}, {}, {}, 0);
    const Reply reply = co_await readReply(std::move(response));
    // Thrown without telling the refusal listener, which hears only of calls that answer JSON.
    if (reply.status < 200 || reply.status > 299)
        throw refusalFrom(reply.status, reply.reasonPhrase, reply.body);
    co_return reply.body;
}

QCoro::Task<qint64> BackendClient::downloadToFile(const QString& bucket, const QString& path, const QString& filePath)
{
    const QString address = QStringLiteral("/storage/v1/object/authenticated/") + bucketPath(bucket)
                            + QLatin1Char('/') + encodeObjectPath(path);
    std::unique_ptr<HttpResponse> response = co_await open("GET", address, {}, {}, {}, 0);
    // The status is checked before the file is opened, so an error body cannot end up as the
    // file's content. That body is read into memory under the usual cap.
    if (response->status() < 200 || response->status() > 299) {
        const Reply refused = co_await readReply(std::move(response));
        throw refusalFrom(refused.status, refused.reasonPhrase, refused.body);
    }
    // QSaveFile writes to a temporary file and renames it on commit(). If the transfer throws, the
    // destructor discards the partial data and an existing file stays as it was.
    QSaveFile file(filePath);
    if (!file.open(QIODevice::WriteOnly))
        throw StateError(QStringLiteral("The download could not be written: %1").arg(file.errorString()));
    const qint64 size = co_await response->readTo(&file);
    // commit() also reports a write error from earlier on, such as a full disk.
    if (!file.commit())
        throw StateError(QStringLiteral("The download could not be written: %1").arg(file.errorString()));
    co_return size;
}

QCoro::Task<QJsonArray> BackendClient::remove(const QString& bucket, const QStringList& paths)
{
    const QString address = QStringLiteral("/storage/v1/object/") + bucketPath(bucket);
    QJsonArray prefixes;
    for (const QString& path : paths) {
        // Called only for its checks. The path itself goes into the JSON body, where
        // percent-encoding would make it a different name.
        encodeObjectPath(path);  // refuses empty, "." and ".." paths
        prefixes.append(path);
    }
    // An empty list is answered without a request, though the bucket name has been checked by
    // then.
    if (prefixes.isEmpty())
        co_return QJsonArray{};
    const QByteArray body = compact(QJsonObject{{QStringLiteral("prefixes"), prefixes}});
    const QJsonValue answer = co_await jsonCall("DELETE", address, {}, body, {});
    co_return answer.toArray();
}

QCoro::Task<QJsonArray> BackendClient::list(const QString& bucket, const QString& prefix,
                                            const StorageListOptions& options)
{
    const QString address = QStringLiteral("/storage/v1/object/list/") + bucketPath(bucket);
    // The prefix travels in the body, so it is not encoded. A listing stops at the limit: with the
    // default of 100, the next page needs offset 100.
    const QJsonObject body{
        {QStringLiteral("prefix"), prefix},
        {QStringLiteral("limit"), options.limit},
        {QStringLiteral("offset"), options.offset},
        {QStringLiteral("sortBy"),
         QJsonObject{{QStringLiteral("column"), options.sortColumn},
                     {QStringLiteral("order"), options.ascending ? QStringLiteral("asc") : QStringLiteral("desc")}}},
        {QStringLiteral("search"), options.search}};
    const QJsonValue answer = co_await jsonCall("POST", address, {}, compact(body), {});
    co_return answer.toArray();
}

QString BackendClient::publicUrl(const QString& bucket, const QString& path) const
{
    // Throws ArgumentError for a bad bucket or path like the other storage calls, but directly, as
    // this is no coroutine. Whether the object exists is not checked.
    return m_baseUrl + QStringLiteral("/storage/v1/object/public/") + bucketPath(bucket) + QLatin1Char('/')
           + encodeObjectPath(path);
}
