// The backend client's wire format and failure mapping, against a fake transport and a raw
// loopback socket that answers canned HTTP (no backend needed).
#include "ground/failures.h"
#include "platform/backend/backend_client.h"
#include "platform/backend/network_transport.h"
#include "support/test_support.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <functional>
#include <optional>

namespace {

// Answers canned responses in order (then 200 "[]") and keeps every request.
class FakeTransport : public HttpTransport {
public:
    // The defaults make a plain 200 with no headers and an empty body. Members are filled by
    // position, so a test can write {204, {}, {}} for status, headers and body.
    struct Canned {
        int status = 200;
        HttpResponse::Headers headers;
        QByteArray body;
    };
    // Holds what reached the transport, in sending order. Tests read its size as proof of how many
    // calls were really sent, so a call the client refuses beforehand must leave it untouched.
    QList<HttpRequest> requests;
    QList<Canned> answers;

    // Taking the request by value keeps it alive in the coroutine frame. Nothing here waits, so
    // the answer is ready as soon as the task runs. The reason phrase is always empty, which is
    // why reason texts are checked through refusalFrom and the loopback server instead.
    QCoro::Task<std::unique_ptr<HttpResponse>> send(HttpRequest request) override
    {
        // Recorded before the answer is chosen, so a request answered with an error status is kept
        // as well; answersAndRefusals relies on this when it inspects the upload that was refused.
        requests.append(request);
        const Canned c = answers.isEmpty() ? Canned{200, {}, "[]"} : answers.takeFirst();
        co_return std::make_unique<HttpResponse>(request.url, c.status, QByteArray(), c.headers, c.body);
    }
};

// Returns the first match, ignoring case, so tests can ask for lower-case names. A missing header
// and an empty one look the same, and a second header of the same name stays unnoticed; a test
// that cares about duplicates has to count them itself.
QByteArray headerOf(const HttpRequest& request, const QByteArray& name)
{
    for (const auto& [key, value] : request.headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

// A loopback HTTP server that answers each request with raw bytes, so the client meets exactly
// the answers (and the broken connections) a test wants.
class CannedServer : public QObject {
public:
    // Answer writes head and body at once. HoldBody writes the head and waits for releaseBody().
    // CloseWithoutAnswer drops the connection after a complete request. Silent keeps it open and
    // never replies, so only the client's own timeout ends the call.
    enum class Mode { Answer, HoldBody, CloseWithoutAnswer, Silent };

    Mode mode = Mode::Answer;
    QByteArray head;  // status line and headers, ending with the blank line
    QByteArray body;
    // Looked at only in Answer mode, after head and body have been written.
    bool closeAfterAnswer = false;
    QByteArray lastRequestHead;
    // Goes back to false with each complete request and turns true once the body is written. While
    // it is false after a response arrived, the client must have worked from the head alone.
    bool bodySent = false;
    // Counts requests whose head and body arrived in full, not connections, so a resend by the
    // client shows up as a second count.
    int requestCount = 0;

    // Listening without a port number lets the system pick a free one, so tests do not collide;
    // url() reads it back. The loop is needed because several connections can be waiting when
    // newConnection is handled.
    CannedServer()
    {
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection())
                QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onData(socket); });
        });
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }

    // Builds the raw head and body for the next requests. contentLength overrides the true size so
    // that a test can promise more bytes than it sends, which the client sees as a body cut off.
    void answer(int status, const QByteArray& reason, const QByteArray& contentType, const QByteArray& content,
                const QByteArray& extraHeaders = {}, std::optional<int> contentLength = {})
    {
        // This resets the mode, so a test that wants HoldBody has to set it after calling
        // answer(), not before.
        mode = Mode::Answer;
        head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\n";
        if (!contentType.isEmpty())
            head += "Content-Type: " + contentType + "\r\n";
        head += "Content-Length: " + QByteArray::number(contentLength.value_or(int(content.size()))) + "\r\n";
        // extraHeaders must be whole lines, each with its own CRLF. The CRLF added here is the
        // blank line that ends the head; with an unterminated extra line it would merely finish
        // that line and the client would keep waiting for the head to end.
        head += extraHeaders + "\r\n";
        body = content;
    }

    // Does nothing when the connection is gone or the body is already out, so a fallback timer and
    // the test itself can both call it without sending the body twice.
    void releaseBody()
    {
        if (m_socket && !bodySent) {
            m_socket->write(body);
            bodySent = true;
        }
    }

private:
    // Collects bytes until a whole request is there, then acts by mode. TCP may deliver a request
    // in pieces, so an incomplete one just returns and waits for the next readyRead. One buffer
    // serves all connections, so requests have to come one at a time.
    void onData(QTcpSocket* socket)
    {
        m_buffer += socket->readAll();
        const qsizetype end = m_buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        lastRequestHead = m_buffer.left(end);
        qsizetype length = 0;
        for (const QByteArray& line : lastRequestHead.split('\n')) {
            // The prefix is 15 characters long, so mid(15) starts right after the colon; trimmed()
            // removes the space and the '\r' that splitting at '\n' leaves behind. Without this
            // header the length stays 0, as for a GET.
            if (line.toLower().startsWith("content-length:"))
                length = line.mid(15).trimmed().toLongLong();
        }
        // The 4 is the CRLFCRLF after the head. With a head of 100 bytes and the body "{}", the
        // request is complete at 106 bytes. Waiting for the body means a counted write is one the
        // server received entirely.
        if (m_buffer.size() < end + 4 + length)
            return;
        // Cleared so that the next request, on this connection or a new one, is parsed from its
        // own first byte.
        m_buffer.clear();
        ++requestCount;
        // Remembered because releaseBody() runs later, outside this handler, and needs the
        // connection that asked.
        m_socket = socket;
        bodySent = false;
        switch (mode) {
        case Mode::Silent:
            return;
        case Mode::CloseWithoutAnswer:
            socket->close();
            return;
        case Mode::HoldBody:
            socket->write(head);
            return;
        case Mode::Answer:
            socket->write(head);
            socket->write(body);
            bodySent = true;
            // disconnectFromHost() lets pending writes go out before it closes, so the client
            // receives the head and the short body first and only then the end of the connection.
            if (closeAfterAnswer)
                socket->disconnectFromHost();
            return;
        }
    }

    QTcpServer m_server;
    QByteArray m_buffer;
    // A QPointer turns null when the socket is deleted, which is what lets releaseBody() test it
    // after the client has gone.
    QPointer<QTcpSocket> m_socket;
};

// A wrapper that refuses edge pages from the status and headers alone.
class RefusingWrapper : public HttpTransport {
public:
    explicit RefusingWrapper(std::shared_ptr<HttpTransport> inner) : m_inner(std::move(inner)) {}
    // Set before the wrapper decides, so a test can read it whether the response was refused or
    // passed on.
    int seenStatus = 0;
    // Decides between the inner transport's send and the reading of the body. It never touches the
    // body, so it works only if the inner transport delivers the response as soon as the head is
    // in. A response it lets through is handed on unchanged, body still to be read.
    QCoro::Task<std::unique_ptr<HttpResponse>> send(HttpRequest request) override
    {
        auto response = co_await m_inner->send(std::move(request));
        seenStatus = response->status();
        // Either sign is enough. The type is lowered first and compared by prefix, so both
        // "TEXT/HTML" and "text/html; charset=UTF-8" match, while "application/json" passes
        // whatever the status is.
        if (response->hasHeader("cf-mitigated") || response->header("content-type").toLower().startsWith("text/html"))
            throw NetworkFailure(QStringLiteral("edge page (HTTP %1)").arg(response->status()));
        co_return response;
    }

private:
    std::shared_ptr<HttpTransport> m_inner;
};


}  // namespace

// Each slot ending in _data supplies the rows for the slot of the same name. The first tests call
// static functions or use FakeTransport to see exact requests; those after the loopback heading
// use CannedServer, because timeouts, dropped connections and resends only occur on a real socket.
class TstBackendWire : public QObject {
    Q_OBJECT

private:
    // Makes a client whose transport is replaced by a new fake, which is handed back through the
    // argument. The fake is shared, so the test can queue answers and read requests while the
    // client uses it. The base address ends in a slash on purpose: the expected addresses have
    // just one slash before "rest/v1", so the client must not double it.
    std::unique_ptr<BackendClient> fakeClient(std::shared_ptr<FakeTransport>& fake)
    {
        auto client = std::make_unique<BackendClient>(QStringLiteral("https://ref.example.co/"), QStringLiteral("pk_1"));
        fake = std::make_shared<FakeTransport>();
        client->setTransport(fake);
        return client;
    }

private slots:
    // Names and values are percent-encoded apart from characters such as letters, digits, '.', '-'
    // and '_'. Commas, colons, brackets, quotes and '*' are encoded too, although some servers
    // would accept them raw.
    void queryEncoding_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QByteArray>("encoded");
        QTest::newRow("select list") << "select" << "id,name,categories(name)"
                                     << QByteArray("select=id%2Cname%2Ccategories%28name%29");
        // A raw '+' in a query is commonly read as a space, which would spoil the time zone:
        // "+06:30" has to travel as "%2B06%3A30".
        QTest::newRow("plus in offset") << "moved_at" << "gte.2024-05-01T10:00:00+06:30"
                                        << QByteArray("moved_at=gte.2024-05-01T10%3A00%3A00%2B06%3A30");
        // After C++ escaping the value is in.("a,b","say \"hi\""). The backslashes belong to the
        // filter's own quoting, so they are kept and sent as %5C, each followed by %22 for the
        // quote.
        QTest::newRow("quoted in list") << "name" << "in.(\"a,b\",\"say \\\"hi\\\"\")"
                                        << QByteArray("name=in.%28%22a%2Cb%22%2C%22say%20%5C%22hi%5C%22%22%29");
        QTest::newRow("ampersand and equals") << "note" << "eq.a&b=c" << QByteArray("note=eq.a%26b%3Dc");
        // The '%' itself becomes %25; left raw, it could be taken as the start of an escape.
        QTest::newRow("percent and star") << "name" << "ilike.*50%*" << QByteArray("name=ilike.%2A50%25%2A");
        // Non-ASCII text is encoded byte by byte from its UTF-8 form: three characters of three
        // bytes each give nine escapes.
        QTest::newRow("myanmar") << "name" << QString::fromUtf8("eq.ဆန်") << QByteArray("name=eq.%E1%80%86%E1%80%94%E1%80%BA");
        QTest::newRow("embed filter name") << "categories.name" << "eq.X" << QByteArray("categories.name=eq.X");
    }
    void queryEncoding()
    {
        QFETCH(QString, name);
        QFETCH(QString, value);
        QFETCH(QByteArray, encoded);
        QCOMPARE(BackendClient::encodeQuery({{name, value}}), encoded);

        // The address handed to the transport keeps the encoding (QUrl must not turn %2B back).
        std::shared_ptr<FakeTransport> fake;
        auto client = fakeClient(fake);
        // A fixed limit goes first, so the expected address also proves that parameters are joined
        // with '&' in the order given.
        runTask(client->restGet(QStringLiteral("items"), {{QStringLiteral("limit"), QStringLiteral("1")}, {name, value}}));
        QCOMPARE(fake->requests.size(), 1);
        QCOMPARE(fake->requests[0].url.toEncoded(), "https://ref.example.co/rest/v1/items?limit=1&" + encoded);
    }

    // Two conditions on one column form a range, so both must survive. A map keyed by name would
    // drop one of the prices, and a sorted container would move "order" to the front.
    void repeatedParamsKeepTheirOrder()
    {
        const QByteArray q = BackendClient::encodeQuery({{QStringLiteral("price"), QStringLiteral("gte.10")},
                                                         {QStringLiteral("price"), QStringLiteral("lt.20")},
                                                         {QStringLiteral("order"), QStringLiteral("name.asc.nullslast")}});
        QCOMPARE(q, QByteArray("price=gte.10&price=lt.20&order=name.asc.nullslast"));
    }

    // A slash separates segments and stays as it is; each segment is encoded on its own. Empty
    // segments vanish, so "/items//x.jpg" gives "items/x.jpg", and "/" has nothing left and is
    // refused. Segments "." and ".." are refused rather than resolved.
    void objectPaths_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("encoded");  // empty: refused
        QTest::newRow("plain") << "items/abc.jpg" << "items/abc.jpg";
        QTest::newRow("space and hash") << "items/a b#1.jpg" << "items/a%20b%231.jpg";
        QTest::newRow("myanmar") << QString::fromUtf8("shop/ဆိုင်.png") << "shop/%E1%80%86%E1%80%AD%E1%80%AF%E1%80%84%E1%80%BA.png";
        QTest::newRow("doubled slashes collapse") << "/items//x.jpg" << "items/x.jpg";
        QTest::newRow("parent segment") << "items/../secret" << "";
        QTest::newRow("dot segment") << "./x" << "";
        QTest::newRow("empty") << "/" << "";
        // Input is taken as a plain name, never as already encoded text. The '%' becomes %25, so
        // decoding once yields the name "a%2Fb" again and not a path with one more level.
        QTest::newRow("encoded slash stays a name") << "items/a%2Fb" << "items/a%252Fb";
    }
    void objectPaths()
    {
        QFETCH(QString, path);
        QFETCH(QString, encoded);
        // The return matters: falling through would call encodeObjectPath again outside the check
        // and let the ArgumentError escape.
        if (encoded.isEmpty()) {
            QVERIFY_THROWS_EXCEPTION(ArgumentError, BackendClient::encodeObjectPath(path));
            return;
        }
        QCOMPARE(BackendClient::encodeObjectPath(path), encoded);
    }

    // The first three columns are the input and the other five are what refusalFrom must make of
    // it. The rows cover several JSON error shapes plus bodies that are no JSON at all; absent or
    // null fields come out as empty strings.
    void refusalDecoding_data()
    {
        QTest::addColumn<int>("httpStatus");
        QTest::addColumn<QByteArray>("reason");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("details");
        QTest::addColumn<QString>("hint");
        QTest::newRow("rest unique")
            << 409 << QByteArray("Conflict")
            << QByteArray(R"({"code":"23505","message":"duplicate key value","details":"Key (sku)=(X) already exists.","hint":null})")
            << 409 << "23505" << "duplicate key value" << "Key (sku)=(X) already exists." << "";
        QTest::newRow("rest jwt expired")
            << 401 << QByteArray("Unauthorized") << QByteArray(R"({"code":"PGRST303","message":"JWT expired","details":null,"hint":null})")
            << 401 << "PGRST303" << "JWT expired" << "" << "";
        QTest::newRow("raise exception")
            << 400 << QByteArray("Bad Request") << QByteArray(R"({"code":"P0001","message":"DEBT_EXCEEDED: limit 5000","details":null,"hint":"lower it"})")
            << 400 << "P0001" << "DEBT_EXCEEDED: limit 5000" << "" << "lower it";
        // Details given as an object instead of text are kept as compact JSON, so no information
        // is lost.
        QTest::newRow("details object")
            << 400 << QByteArray() << QByteArray(R"({"code":"X","message":"m","details":{"a":1}})")
            << 400 << "X" << "m" << R"({"a":1})" << "";
        QTest::newRow("gateway key")
            << 401 << QByteArray("Unauthorized") << QByteArray(R"({"message":"Invalid API key","hint":"Double check your key"})")
            << 401 << "" << "Invalid API key" << "" << "Double check your key";
        // The status inside the body wins over the HTTP status: the line says 400, statusCode
        // holds the string "404", and the refusal reports 404. The code comes from "code", and
        // "error" is ignored because "code" is there.
        QTest::newRow("storage missing object")
            << 400 << QByteArray("Bad Request")
            << QByteArray(R"({"statusCode":"404","error":"not_found","code":"NoSuchKey","message":"Object not found"})")
            << 404 << "NoSuchKey" << "Object not found" << "" << "";
        QTest::newRow("auth new shape")
            << 400 << QByteArray() << QByteArray(R"({"code":"invalid_credentials","message":"Invalid login credentials"})")
            << 400 << "invalid_credentials" << "Invalid login credentials" << "" << "";
        // Here "code" is the number 422 and not a usable code, so error_code supplies it, and
        // "msg" stands in for the missing "message".
        QTest::newRow("auth old shape")
            << 422 << QByteArray() << QByteArray(R"({"code":422,"error_code":"weak_password","msg":"Password is too weak"})")
            << 422 << "weak_password" << "Password is too weak" << "" << "";
        // With neither "code" nor "message" present, "error" becomes the code and
        // "error_description" the message.
        QTest::newRow("oauth shape")
            << 400 << QByteArray() << QByteArray(R"({"error":"invalid_grant","error_description":"Refresh token is not valid"})")
            << 400 << "invalid_grant" << "Refresh token is not valid" << "" << "";
        // When the body cannot be read as JSON, the message is built from the status and the
        // reason phrase. The markup must not leak into it. Without a reason the text is just "HTTP
        // 503", with no trailing space.
        QTest::newRow("html body")
            << 502 << QByteArray("Bad Gateway") << QByteArray("<html><body>bad gateway</body></html>")
            << 502 << "" << "HTTP 502 Bad Gateway" << "" << "";
        QTest::newRow("empty body, no reason") << 503 << QByteArray() << QByteArray() << 503 << "" << "HTTP 503" << "" << "";
    }
    void refusalDecoding()
    {
        QFETCH(int, httpStatus);
        QFETCH(QByteArray, reason);
        QFETCH(QByteArray, body);
        const BackendRefusal r = BackendClient::refusalFrom(httpStatus, reason, body);
        // QTEST compares against the column of that name in the current row, so the expected
        // columns need no QFETCH.
        QTEST(r.status(), "status");
        QTEST(r.code(), "code");
        QTEST(r.message(), "message");
        QTEST(r.details(), "details");
        QTEST(r.hint(), "hint");
    }

    // The expected value stands inside an array because a QJsonDocument holds only an object or an
    // array at the top, while a body may be a bare number, string, bool or null. A body that is
    // empty or only whitespace counts as null.
    void bodyDecoding_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("json");  // compact form inside [ ]; empty: NetworkFailure
        QTest::newRow("empty") << QByteArray("") << QByteArray("[null]");
        QTest::newRow("blank") << QByteArray(" \n") << QByteArray("[null]");
        QTest::newRow("null") << QByteArray("null") << QByteArray("[null]");
        QTest::newRow("number") << QByteArray("42") << QByteArray("[42]");
        QTest::newRow("text") << QByteArray("\"ok\"") << QByteArray("[\"ok\"]");
        QTest::newRow("bool") << QByteArray("true") << QByteArray("[true]");
        QTest::newRow("object") << QByteArray("{\"a\":1}") << QByteArray("[{\"a\":1}]");
        QTest::newRow("rows") << QByteArray("[{\"a\":1},{\"a\":2}]") << QByteArray("[[{\"a\":1},{\"a\":2}]]");
        QTest::newRow("html") << QByteArray("<html></html>") << QByteArray();
        // A decoder that simply put brackets around the body would read this as the valid array
        // [1,2]. It has to fail, since "1,2" is not one JSON value.
        QTest::newRow("two scalars") << QByteArray("1,2") << QByteArray();
        QTest::newRow("cut off") << QByteArray("[{\"a\":1}") << QByteArray();
    }
    void bodyDecoding()
    {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, json);
        if (json.isEmpty()) {
            QVERIFY_THROWS_EXCEPTION(NetworkFailure, BackendClient::decodeBody(body));
            return;
        }
        QCOMPARE(QJsonDocument(QJsonArray{BackendClient::decodeBody(body)}).toJson(QJsonDocument::Compact), json);
    }

    // The key is sent as apikey in both cases checked. The authorization header carries the access
    // token while one is set and falls back to the key before that and after the token is cleared,
    // so signing out must not leave the old token in use.
    void authHeaders()
    {
        std::shared_ptr<FakeTransport> fake;
        auto client = fakeClient(fake);
        runTask(client->restGet(QStringLiteral("items"), {}));
        client->setAccessToken(QStringLiteral("jwt.abc"));
        // A header given by the caller has to replace the client's default Accept, not be added
        // next to it.
        runTask(client->restGet(QStringLiteral("items"), {}, {{"Accept", "application/vnd.pgrst.object+json"}}));
        client->setAccessToken({});
        runTask(client->rpc(QStringLiteral("get_my_access"), {}));
        QCOMPARE(fake->requests.size(), 3);
        QCOMPARE(headerOf(fake->requests[0], "apikey"), "pk_1");
        QCOMPARE(headerOf(fake->requests[0], "authorization"), "Bearer pk_1");
        QCOMPARE(headerOf(fake->requests[0], "accept"), "application/json");
        QCOMPARE(headerOf(fake->requests[1], "apikey"), "pk_1");
        QCOMPARE(headerOf(fake->requests[1], "authorization"), "Bearer jwt.abc");
        QCOMPARE(headerOf(fake->requests[1], "accept"), "application/vnd.pgrst.object+json");
        // headerOf stops at the first match and would miss a second Accept, so the headers are
        // counted here.
        int accepts = 0;
        for (const auto& h : fake->requests[1].headers)
            accepts += h.first.compare("accept", Qt::CaseInsensitive) == 0;
        QCOMPARE(accepts, 1);
        QCOMPARE(headerOf(fake->requests[2], "authorization"), "Bearer pk_1");
    }

    // The number in "which" picks the call in the switch of writeRequests, so rows and cases must
    // be changed together. The rpc rows expect an empty Prefer, which through headerOf also covers
    // a header that was not sent.
    void writeRequests_data()
    {
        QTest::addColumn<int>("which");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("address");
        QTest::addColumn<QByteArray>("prefer");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("insert one") << 0 << QByteArray("POST") << QByteArray("/rest/v1/customers?select=id")
                                    << QByteArray("return=representation") << QByteArray(R"({"name":"Ko Aung"})");
        QTest::newRow("insert many") << 1 << QByteArray("POST") << QByteArray("/rest/v1/customers")
                                     << QByteArray("return=representation") << QByteArray(R"([{"name":"A"},{"name":"B"}])");
        QTest::newRow("upsert") << 2 << QByteArray("POST") << QByteArray("/rest/v1/backup_snapshots?on_conflict=shop_id%2Ctaken_at")
                                << QByteArray("resolution=merge-duplicates,return=representation") << QByteArray(R"([{"id":1}])");
        QTest::newRow("upsert ignore") << 3 << QByteArray("POST") << QByteArray("/rest/v1/items")
                                       << QByteArray("resolution=ignore-duplicates,return=representation") << QByteArray(R"({"id":"x"})");
        QTest::newRow("update") << 4 << QByteArray("PATCH") << QByteArray("/rest/v1/expenses?id=eq.5")
                                << QByteArray("return=representation") << QByteArray(R"({"amount":100})");
        QTest::newRow("delete") << 5 << QByteArray("DELETE") << QByteArray("/rest/v1/restock_items?id=in.%281%2C2%29")
                                << QByteArray("return=representation") << QByteArray();
        // A call without arguments still posts "{}", not an empty body.
        QTest::newRow("rpc no args") << 6 << QByteArray("POST") << QByteArray("/rest/v1/rpc/get_my_access") << QByteArray() << QByteArray("{}");
        QTest::newRow("rpc args") << 7 << QByteArray("POST") << QByteArray("/rest/v1/rpc/checkout_v1") << QByteArray()
                                  << QByteArray(R"({"p_client_op_id":"u1"})");
    }
    void writeRequests()
    {
        QFETCH(int, which);
        QFETCH(QByteArray, address);
        std::shared_ptr<FakeTransport> fake;
        auto client = fakeClient(fake);
        const QString id = QStringLiteral("id");
        switch (which) {
        case 0: runTask(client->restInsert(QStringLiteral("customers"), QJsonObject{{QStringLiteral("name"), QStringLiteral("Ko Aung")}}, {{QStringLiteral("select"), id}})); break;
        case 1: runTask(client->restInsert(QStringLiteral("customers"), QJsonArray{QJsonObject{{QStringLiteral("name"), QStringLiteral("A")}}, QJsonObject{{QStringLiteral("name"), QStringLiteral("B")}}})); break;
        case 2: runTask(client->restUpsert(QStringLiteral("backup_snapshots"), QJsonArray{QJsonObject{{id, 1}}}, QStringLiteral("shop_id,taken_at"))); break;
        // The empty conflict list leaves on_conflict out of the address, and the final true turns
        // merge-duplicates into ignore-duplicates.
        case 3: runTask(client->restUpsert(QStringLiteral("items"), QJsonObject{{id, QStringLiteral("x")}}, {}, true)); break;
        case 4: runTask(client->restUpdate(QStringLiteral("expenses"), QJsonObject{{QStringLiteral("amount"), 100}}, {{id, QStringLiteral("eq.5")}})); break;
        case 5: runTask(client->restDelete(QStringLiteral("restock_items"), {{id, QStringLiteral("in.(1,2)")}})); break;
        case 6: runTask(client->rpc(QStringLiteral("get_my_access"))); break;
        default: runTask(client->rpc(QStringLiteral("checkout_v1"), QJsonObject{{QStringLiteral("p_client_op_id"), QStringLiteral("u1")}})); break;
        }
        QCOMPARE(fake->requests.size(), 1);
        const HttpRequest& r = fake->requests[0];
        QTEST(r.method, "method");
        QCOMPARE(r.url.toEncoded(), "https://ref.example.co" + address);
        QTEST(headerOf(r, "prefer"), "prefer");
        QTEST(r.body, "body");
        // The delete row has no body, so no content type is demanded of it.
        if (!r.body.isEmpty())
            QCOMPARE(headerOf(r, "content-type"), "application/json");
    }

    // These calls could touch more than intended: a write to all rows, or a name that changes the
    // address. They must fail with ArgumentError in the client, before the transport is reached.
    void unsafeCallsAreRefusedBeforeSending_data()
    {
        QTest::addColumn<int>("which");
        QTest::newRow("update without filter") << 0;
        // "select" shapes the answer and does not narrow the rows, so it must not count as a
        // filter. The delete case makes the same point with "order".
        QTest::newRow("update with select only") << 1;
        QTest::newRow("delete without filter") << 2;
        QTest::newRow("table name with path") << 3;
        QTest::newRow("rpc name with query") << 4;
        QTest::newRow("insert of a scalar") << 5;
        QTest::newRow("storage path escaping") << 6;
        QTest::newRow("bucket with slash") << 7;
    }
    void unsafeCallsAreRefusedBeforeSending()
    {
        QFETCH(int, which);
        std::shared_ptr<FakeTransport> fake;
        auto client = fakeClient(fake);
        const QJsonObject change{{QStringLiteral("a"), 1}};
        // Catching the error as a pointer lets one check serve all cases; a null pointer means the
        // call went through without complaint.
        const std::exception_ptr error = failureOf([&] {
            switch (which) {
            case 0: runTask(client->restUpdate(QStringLiteral("expenses"), change, {})); break;
            case 1: runTask(client->restUpdate(QStringLiteral("expenses"), change, {{QStringLiteral("select"), QStringLiteral("*")}})); break;
            case 2: runTask(client->restDelete(QStringLiteral("expenses"), {{QStringLiteral("order"), QStringLiteral("id")}})); break;
            case 3: runTask(client->restGet(QStringLiteral("items/../auth"), {})); break;
            case 4: runTask(client->rpc(QStringLiteral("x?y=1"))); break;
            case 5: runTask(client->restInsert(QStringLiteral("items"), QJsonValue(3))); break;
            case 6: runTask(client->upload(QStringLiteral("item-photos"), QStringLiteral("items/../../x"), "x", QStringLiteral("image/jpeg"))); break;
            default: runTask(client->download(QStringLiteral("item-photos/x"), QStringLiteral("y"))); break;
            }
        });
        QVERIFY(error);
        QVERIFY_THROWS_EXCEPTION(ArgumentError, std::rethrow_exception(error));
        // The exception alone is not enough: it could also come after sending. An empty request
        // list shows that nothing left the client.
        QCOMPARE(fake->requests.size(), 0);
    }

    void answersAndRefusals()
    {
        std::shared_ptr<FakeTransport> fake;
        auto client = fakeClient(fake);
        // The fake uses these up in order, so the four calls below must stay in the same sequence.
        // A 204 without a body gives null, and "7" gives the number 7.
        fake->answers = {{204, {}, {}},
                         {200, {}, "7"},
                         {400, {}, R"({"code":"P0001","message":"CATEGORY_NAME_TAKEN"})"},
                         {400, {}, R"({"statusCode":"409","error":"Duplicate","code":"KeyAlreadyExists","message":"The resource already exists"})"}};
        QCOMPARE(runTask(client->rpc(QStringLiteral("set_restock_done_v1"))), QJsonValue(QJsonValue::Null));
        QCOMPARE(runTask(client->rpc(QStringLiteral("count_it"))), QJsonValue(7));
        try {
            runTask(client->rpc(QStringLiteral("upsert_category_v1")));
            QFAIL("no refusal");
        } catch (const BackendRefusal& r) {
            QCOMPARE(r.status(), 400);
            QCOMPARE(r.code(), QStringLiteral("P0001"));
            QCOMPARE(r.message(), QStringLiteral("CATEGORY_NAME_TAKEN"));
        }
        try {
            runTask(client->upload(QStringLiteral("item-photos"), QStringLiteral("items/a b.jpg"), "jpeg", QStringLiteral("image/jpeg")));
            QFAIL("no refusal");
        } catch (const BackendRefusal& r) {
            // The HTTP status was 400, but the body's statusCode "409" takes over, here through a
            // whole upload and not only in refusalFrom.
            QCOMPARE(r.status(), 409);
            QCOMPARE(r.code(), QStringLiteral("KeyAlreadyExists"));
        }
        const HttpRequest& up = fake->requests.last();
        QCOMPARE(up.url.toEncoded(), QByteArray("https://ref.example.co/storage/v1/object/item-photos/items/a%20b.jpg"));
        QCOMPARE(headerOf(up, "content-type"), "image/jpeg");
        QCOMPARE(headerOf(up, "x-upsert"), "false");
        QCOMPARE(headerOf(up, "cache-control"), "max-age=3600");
        QCOMPARE(up.body, "jpeg");
    }

    // The paths to remove travel in the body, while the address names only the bucket. The limit
    // of 100 and the ascending order are not passed by the test, so they are the client's defaults
    // for list().
    void storageRequests()
    {
        std::shared_ptr<FakeTransport> fake;
        auto client = fakeClient(fake);
        fake->answers = {{200, {}, "[]"}, {200, {}, "[]"}, {200, {}, "bytes"}};
        runTask(client->remove(QStringLiteral("item-photos"), {QStringLiteral("items/a.jpg"), QStringLiteral("shop/logo.png")}));
        runTask(client->list(QStringLiteral("item-photos"), QStringLiteral("items/")));
        QCOMPARE(runTask(client->download(QStringLiteral("item-photos"), QStringLiteral("items/a.jpg"))), QByteArray("bytes"));
        // An empty list of paths is answered with an empty array on the spot, so the count below
        // stays at 3.
        QCOMPARE(runTask(client->remove(QStringLiteral("item-photos"), {})), QJsonArray());  // no request
        QCOMPARE(fake->requests.size(), 3);
        QCOMPARE(fake->requests[0].method, "DELETE");
        QCOMPARE(fake->requests[0].url.path(), QStringLiteral("/storage/v1/object/item-photos"));
        QCOMPARE(fake->requests[0].body, R"({"prefixes":["items/a.jpg","shop/logo.png"]})");
        QCOMPARE(fake->requests[1].method, "POST");
        QCOMPARE(fake->requests[1].url.path(), QStringLiteral("/storage/v1/object/list/item-photos"));
        const QJsonObject listBody = QJsonDocument::fromJson(fake->requests[1].body).object();
        QCOMPARE(listBody.value("prefix").toString(), QStringLiteral("items/"));
        QCOMPARE(listBody.value("limit").toInt(), 100);
        QCOMPARE(listBody.value("sortBy").toObject().value("order").toString(), QStringLiteral("asc"));
        QCOMPARE(fake->requests[2].method, "GET");
        // Downloads use the "authenticated" address, whereas publicUrl builds the "public" one.
        // Both encode the object path by segments, as the space in the last check shows.
        QCOMPARE(fake->requests[2].url.path(), QStringLiteral("/storage/v1/object/authenticated/item-photos/items/a.jpg"));
        QCOMPARE(client->publicUrl(QStringLiteral("item-photos"), QStringLiteral("items/ab c.jpg")),
                 QStringLiteral("https://ref.example.co/storage/v1/object/public/item-photos/items/ab%20c.jpg"));
    }

    // ---- over a real loopback socket ----

    void socketFailures_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("phrase");
        QTest::newRow("refused") << 0 << "Connection refused";
        QTest::newRow("closed without answer") << 1 << "Connection closed";
        QTest::newRow("body cut off") << 2 << "Connection closed";
        QTest::newRow("no answer in time") << 3 << "timed out";
    }
    void socketFailures()
    {
        QFETCH(int, mode);
        QFETCH(QString, phrase);
        QString url;
        CannedServer server;
        if (mode == 0) {
            // The probe obtains a free port and closes again at the end of this block. Nothing
            // listens there afterwards, so connecting to it is refused.
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost));
            url = QStringLiteral("http://127.0.0.1:%1").arg(probe.serverPort());
        } else {
            url = server.url();
        }
        if (mode == 1)
            server.mode = CannedServer::Mode::CloseWithoutAnswer;
        if (mode == 2) {
            // The head promises 200 bytes, but the body has only 10, and then the connection
            // closes. The client must report a failure and not hand over the partial rows.
            server.answer(200, "OK", "application/json", R"([{"id":1},)", {}, 200);
            server.closeAfterAnswer = true;
        }
        if (mode == 3)
            server.mode = CannedServer::Mode::Silent;

        BackendClient client(url, QStringLiteral("pk"));
        auto transport = std::make_shared<NetworkTransport>();
        // Short enough to make the silent server fail quickly; the elapsed check at the end allows
        // 5000 ms, so only a real hang fails it on a slow machine.
        transport->setTimeout(std::chrono::milliseconds(300));
        client.setTransport(transport);
        QElapsedTimer clock;
        clock.start();
        try {
            runTask(client.restGet(QStringLiteral("items"), {}));
            QFAIL("no failure");
        } catch (const NetworkFailure& f) {
            QVERIFY2(f.message().contains(phrase, Qt::CaseInsensitive), qPrintable(f.message()));
            // The message has to name the host as well as the cause.
            QVERIFY2(f.message().contains(QStringLiteral("127.0.0.1")), qPrintable(f.message()));
        }
        QVERIFY(clock.elapsed() < 5000);
    }

    // Only a failure that comes before anything was sent means the server did nothing: a write
    // whose connection broke later may have been carried out.
    void neverReachedOnlyBeforeSending_data()
    {
        QTest::addColumn<int>("error");
        QTest::addColumn<bool>("neverReached");
        QTest::newRow("refused") << int(QNetworkReply::ConnectionRefusedError) << true;
        QTest::newRow("unknown host") << int(QNetworkReply::HostNotFoundError) << true;
        QTest::newRow("no network") << int(QNetworkReply::NetworkSessionFailedError) << true;
        // Unlike the rows above, this one can strike after part of the request has gone out, so it
        // proves nothing about the server.
        QTest::newRow("temporary network failure") << int(QNetworkReply::TemporaryNetworkFailureError) << false;
        QTest::newRow("closed by the server") << int(QNetworkReply::RemoteHostClosedError) << false;
        QTest::newRow("timed out") << int(QNetworkReply::TimeoutError) << false;
        // Qt reports this when a request needed sending again and could not be. A first attempt
        // was therefore already made, and the server may have acted on it.
        QTest::newRow("not resent") << int(QNetworkReply::ContentReSendError) << false;
        QTest::newRow("unknown") << int(QNetworkReply::UnknownNetworkError) << false;
    }
    void neverReachedOnlyBeforeSending()
    {
        QFETCH(int, error);
        QFETCH(bool, neverReached);
        QCOMPARE(NetworkTransport::neverReached(QNetworkReply::NetworkError(error)), neverReached);
    }

    // Qt resends a request by itself when the connection drops before the answer. A write may
    // already have been carried out then, so writes fail instead; reads may be resent.
    void droppedWriteIsNotSentAgain_data()
    {
        QTest::addColumn<bool>("write");
        QTest::newRow("rpc") << true;
        QTest::newRow("read") << false;
    }
    void droppedWriteIsNotSentAgain()
    {
        QFETCH(bool, write);
        CannedServer server;
        server.mode = CannedServer::Mode::CloseWithoutAnswer;
        BackendClient client(server.url(), QStringLiteral("pk"));
        const std::exception_ptr error = failureOf([&] {
            if (write)
                runTask(client.rpc(QStringLiteral("checkout_v1"), QJsonObject{{QStringLiteral("p_client_op_id"), 1}}));
            else
                runTask(client.restGet(QStringLiteral("items"), {}));
        });
        QVERIFY_THROWS_EXCEPTION(NetworkFailure, std::rethrow_exception(error));
        // A write must arrive exactly once. For a read, how often Qt tries again is left open, so
        // at least one request is enough.
        if (write)
            QCOMPARE(server.requestCount, 1);
        else
            QVERIFY(server.requestCount >= 1);
    }

    void refusalsOverTheSocket_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("reason");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("extra");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");
        // Qt's network layer looks at a 401 with a WWW-Authenticate challenge itself. The JSON
        // body must still come through, because the code PGRST303 is found only there.
        QTest::newRow("jwt expired with bearer challenge")
            << 401 << QByteArray("Unauthorized") << QByteArray("application/json")
            << QByteArray(R"({"code":"PGRST303","message":"JWT expired","details":null,"hint":null})")
            << QByteArray("WWW-Authenticate: Bearer error=\"invalid_token\", error_description=\"JWT expired\"\r\n")
            << "PGRST303" << "JWT expired";
        QTest::newRow("bad request") << 400 << QByteArray("Bad Request") << QByteArray("application/json")
                                     << QByteArray(R"({"code":"42703","message":"column items.nope does not exist"})")
                                     << QByteArray() << "42703" << "column items.nope does not exist";
        QTest::newRow("conflict") << 409 << QByteArray("Conflict") << QByteArray("application/json")
                                  << QByteArray(R"({"code":"23505","message":"duplicate key"})") << QByteArray() << "23505"
                                  << "duplicate key";
        // Qt has no network error of its own for 418, so the refusal must be built from the status
        // number in the answer and not from Qt's error value.
        QTest::newRow("teapot") << 418 << QByteArray("I'm a teapot") << QByteArray("application/json")
                                << QByteArray(R"({"code":"PT418","message":"short and stout"})") << QByteArray() << "PT418"
                                << "short and stout";
        QTest::newRow("not found") << 404 << QByteArray("Not Found") << QByteArray("application/json")
                                   << QByteArray(R"({"code":"PGRST205","message":"Could not find the table"})") << QByteArray()
                                   << "PGRST205" << "Could not find the table";
        // The body is not JSON, so the message needs the reason phrase as it was read from the
        // real status line, which the fake transport does not supply.
        QTest::newRow("plain text gateway") << 502 << QByteArray("Bad Gateway") << QByteArray("text/plain")
                                            << QByteArray("upstream went away") << QByteArray() << "" << "HTTP 502 Bad Gateway";
        QTest::newRow("server error") << 500 << QByteArray("Internal Server Error") << QByteArray("application/json")
                                      << QByteArray(R"({"code":"XX000","message":"boom"})") << QByteArray() << "XX000" << "boom";
    }
    void refusalsOverTheSocket()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, reason);
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, extra);
        CannedServer server;
        server.answer(status, reason, contentType, body, extra);
        BackendClient client(server.url(), QStringLiteral("pk"));
        client.setAccessToken(QStringLiteral("old.jwt"));
        try {
            runTask(client.restGet(QStringLiteral("items"), {{QStringLiteral("select"), QStringLiteral("*")}}));
            QFAIL("no refusal");
        } catch (const BackendRefusal& r) {
            QCOMPARE(r.status(), status);
            QTEST(r.code(), "code");
            QTEST(r.message(), "message");
        }
    }

    void plusReachesTheServerEncoded()
    {
        CannedServer server;
        server.answer(200, "OK", "application/json", "[]");
        BackendClient client(server.url(), QStringLiteral("pk"));
        runTask(client.restGet(QStringLiteral("stock_movements"),
                               {{QStringLiteral("moved_at"), QStringLiteral("gte.2024-05-01T00:00:00+06:30")}}));
        // The head still contains the CRs between its lines, so cutting at the first one leaves
        // just the request line, exactly as it crossed the socket.
        const QByteArray requestLine = server.lastRequestHead.left(server.lastRequestHead.indexOf('\r'));
        QCOMPARE(requestLine,
                 QByteArray("GET /rest/v1/stock_movements?moved_at=gte.2024-05-01T00%3A00%3A00%2B06%3A30 HTTP/1.1"));
        QVERIFY(server.lastRequestHead.contains("apikey: pk"));
    }

    // The transport hands the answer over with its head only; a wrapper can refuse it without
    // waiting for the body, and the body can still be read later.
    void headComesBeforeBody()
    {
        CannedServer server;
        server.answer(200, "OK", "application/json", R"([{"id":1}])");
        // Has to follow answer(), which sets the mode back to Answer.
        server.mode = CannedServer::Mode::HoldBody;
        // If send() waited for the body, this would end the wait after three seconds, and the
        // check on bodySent would then fail plainly instead of the test hanging.
        QTimer::singleShot(3000, &server, [&server] { server.releaseBody(); });  // only if the head wait hangs

        NetworkTransport transport;
        HttpRequest request;
        request.url = QUrl(server.url() + QStringLiteral("/rest/v1/items"));
        std::unique_ptr<HttpResponse> response = runTask(transport.send(request));
        // The response is in hand although the server has written only the head.
        QVERIFY(!server.bodySent);
        QCOMPARE(response->status(), 200);
        QCOMPARE(response->header("content-type"), "application/json");
        // Reading starts after the head was delivered on its own, so readAll() has to pick up
        // bytes that arrive later.
        server.releaseBody();
        QCOMPARE(runTask(response->readAll()), QByteArray(R"([{"id":1}])"));
    }

    void wrapperRefusesEdgePages_data()
    {
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("extra");
        QTest::addColumn<bool>("refused");
        QTest::newRow("challenge") << QByteArray("text/html; charset=UTF-8") << QByteArray("cf-mitigated: challenge\r\n") << true;
        QTest::newRow("html in capitals") << QByteArray("TEXT/HTML") << QByteArray() << true;
        QTest::newRow("json 502 passes") << QByteArray("application/json") << QByteArray() << false;
    }
    void wrapperRefusesEdgePages()
    {
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, extra);
        QFETCH(bool, refused);
        CannedServer server;
        // The two kinds of row use different statuses, 403 and 502, so the checks below can tell
        // which answer was seen.
        server.answer(refused ? 403 : 502, "X", contentType, refused ? "<html>…</html>" : R"({"message":"gateway"})", extra);
        if (refused)
            server.mode = CannedServer::Mode::HoldBody;  // never sent: the head alone decides
        BackendClient client(server.url(), QStringLiteral("pk"));
        // The wrapper is put around the transport the client already has and then installed in its
        // place, so requests still go over the real socket.
        auto wrapper = std::make_shared<RefusingWrapper>(client.transport());
        client.setTransport(wrapper);
        try {
            runTask(client.rpc(QStringLiteral("checkout_v1"), {}));
            QFAIL("no failure");
        } catch (const NetworkFailure& f) {
            // Both catch blocks check the flag, so a row that ends in the wrong kind of failure is
            // caught. A refused page is a NetworkFailure, while a JSON error that passes the
            // wrapper becomes a BackendRefusal with the server's own message.
            QVERIFY(refused);
            QCOMPARE(f.message(), QStringLiteral("edge page (HTTP 403)"));
        } catch (const BackendRefusal& r) {
            QVERIFY(!refused);
            QCOMPARE(r.status(), 502);
            QCOMPARE(r.message(), QStringLiteral("gateway"));
        }
        QCOMPARE(wrapper->seenStatus, refused ? 403 : 502);
    }
};

TOLVANE_TEST_MAIN(TstBackendWire)
#include "tst_backend_wire.moc"
