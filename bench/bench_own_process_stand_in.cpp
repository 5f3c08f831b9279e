/*
 * Runs the devbackend executable as a child process and drives it with JSON requests over HTTP.
 * Both ways in, start and startOn, go through launch and end in signIn. Launch has to come first,
 * because it learns the address that every later request is built on. Failures travel back as
 * false or an empty optional with the reason written through the error pointer, so callers must
 * pass a valid one.
 */
#include "bench_own_process_stand_in.h"

#include "platform/backend/backend_client.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QUuid>

namespace {

// A path from the environment is taken as it stands, without checking that it exists. Otherwise a
// benchmark in /b/bench looks for /b/tools/devbackend/devbackend, with or without .exe. The bare
// name at the end leaves the search to the system's PATH.
QString benchOwnProcessExecutable()
{
    const QString given = qEnvironmentVariable("TOLVANE_DEVBACKEND");
    if (!given.isEmpty())
        return given;
    const QDir bench(QCoreApplication::applicationDirPath());
    for (const char* name : {"devbackend", "devbackend.exe"}) {
        const QString path = bench.filePath(QStringLiteral("../tools/devbackend/") + QLatin1String(name));
        if (QFileInfo::exists(path))
            return QDir::cleanPath(path);
    }
    return QStringLiteral("devbackend");
}

}  // namespace

// The same key goes to the process on its command line and into the apikey header of each request,
// so the two sides agree. startOn replaces it.
BenchOwnProcessStandIn::BenchOwnProcessStandIn() : m_key(QUuid::createUuid().toString(QUuid::WithoutBraces)) {}

BenchOwnProcessStandIn::~BenchOwnProcessStandIn()
{
    // Asks the process to end and kills it only after five seconds. The second wait matters too:
    // the temporary data folder is removed when the members are destroyed, after this body, and
    // the process should be gone by then.
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
}

bool BenchOwnProcessStandIn::start(QString* error)
{
    if (!launch(m_data.path(), error))
        return false;
    // The member is made before the shop, because the shop's request names the member's id as its
    // admin.
    const auto user = post(QStringLiteral("users"),
                           QJsonObject{{"email", "bench@example.com"}, {"password", "bench-password-1"}}, error);
    if (!user)
        return false;
    m_user = user->toObject().value(QStringLiteral("id")).toString();
    const auto shop = post(QStringLiteral("shops"), QJsonObject{{"name", "Bench shop"}, {"admin_user_id", m_user}}, error);
    if (!shop)
        return false;
    m_shop = shop->toObject().value(QStringLiteral("id")).toString();
    return signIn(error);
}

bool BenchOwnProcessStandIn::startOn(const QString& dataDir, const QString& key, const QString& user, const QString& shop,
                                     QString* error)
{
    // Must be set before launch, which puts the key on the command line.
    m_key = key;
    if (!launch(dataDir, error))
        return false;
    m_user = user;
    m_shop = shop;
    return signIn(error);
}

// Needs m_user and a running process. The client exists only once this has succeeded, so client()
// must not be called before start or startOn has returned true.
bool BenchOwnProcessStandIn::signIn(QString* error)
{
    const auto token = post(QStringLiteral("token"), QJsonObject{{"user_id", m_user}, {"ttl", 24 * 3600}}, error);
    if (!token)
        return false;
    m_client = std::make_unique<BackendClient>(m_url, m_key);
    m_client->setAccessToken(token->toObject().value(QStringLiteral("access_token")).toString());
    return true;
}

bool BenchOwnProcessStandIn::launch(const QString& dataDir, QString* error)
{
    m_process.setProgram(benchOwnProcessExecutable());
    // Port 0 lets the system choose a free port; the real one is read from the process's output
    // below.
    m_process.setArguments({QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--data"), dataDir,
                            QStringLiteral("--key"), m_key, QStringLiteral("--test-endpoints")});
    // Standard error passes through to the benchmark's own, while standard output stays readable
    // here for the address.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start();
    if (!m_process.waitForStarted(10000)) {
        *error = QStringLiteral("%1 did not start: %2").arg(m_process.program(), m_process.errorString());
        return false;
    }
    // It prints "listening on http://127.0.0.1:PORT" once it serves.
    static const QRegularExpression listening(QStringLiteral("listening on (http://\\S+)"));
    QByteArray printed;
    QElapsedTimer waited;
    waited.start();
    // Waits in steps of up to 500 ms for about 20 seconds in all. A step without output is no
    // failure while the process still runs; the loop gives up early only when it has exited.
    while (m_url.isEmpty() && waited.elapsed() < 20000) {
        if (!m_process.waitForReadyRead(500) && m_process.state() == QProcess::NotRunning)
            break;
        printed += m_process.readAllStandardOutput();
        const QRegularExpressionMatch m = listening.match(QString::fromUtf8(printed));
        if (m.hasMatch())
            m_url = m.captured(1);
    }
    if (m_url.isEmpty()) {
        *error = QStringLiteral("%1 did not say where it listens: %2").arg(m_process.program(), QString::fromUtf8(printed));
        return false;
    }
    return true;
}

bool BenchOwnProcessStandIn::insertRows(const QString& table, const QJsonArray& rows, QString* error)
{
    return insertRowsAt(m_url, m_key, m_shop, table, rows, error);
}

bool BenchOwnProcessStandIn::insertRowsAt(const QString& url, const QString& key, const QString& shop, const QString& table,
                                          const QJsonArray& rows, QString* error)
{
    // Keeps each request to a bounded size: 12,000 rows go as 5,000, 5,000 and 2,000. An empty
    // array sends nothing and succeeds. When a batch fails, the ones before it are not taken back.
    constexpr qsizetype kBatch = 5000;
    for (qsizetype from = 0; from < rows.size(); from += kBatch) {
        QJsonArray batch;
        for (qsizetype i = from; i < std::min(rows.size(), from + kBatch); ++i)
            batch.append(rows.at(i));
        if (!postTo(url, key, QStringLiteral("rows/") + table, QJsonObject{{"shop_id", shop}, {"rows", batch}}, error))
            return false;
    }
    return true;
}

std::optional<QJsonValue> BenchOwnProcessStandIn::post(const QString& path, const QJsonValue& body, QString* error)
{
    return postTo(m_url, m_key, path, body, error);
}

std::optional<QJsonValue> BenchOwnProcessStandIn::postTo(const QString& url, const QString& key, const QString& path,
                                                         const QJsonValue& body, QString* error)
{
    QNetworkAccessManager manager;
    QNetworkRequest request(QUrl(url + QStringLiteral("/__test/") + path));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setRawHeader("apikey", key.toUtf8());
    request.setTransferTimeout(120000);
    // A body that is neither array nor object is sent as an empty object.
    const QByteArray sent = body.isArray() ? QJsonDocument(body.toArray()).toJson(QJsonDocument::Compact)
                                           : QJsonDocument(body.toObject()).toJson(QJsonDocument::Compact);
    QNetworkReply* reply = manager.post(request, sent);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // The local event loop makes the call blocking. It is entered only while the reply is
    // unfinished, since a quit that came earlier would not end it.
    if (!reply->isFinished())
        loop.exec();
    const QByteArray answer = reply->readAll();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    reply->deleteLater();
    // When no HTTP answer came at all, the status attribute is missing and toInt gives 0, which
    // fails here as well.
    if (status < 200 || status >= 300) {
        *error = QStringLiteral("/__test/%1 answered %2: %3").arg(path).arg(status).arg(QString::fromUtf8(answer.left(300)));
        return std::nullopt;
    }
    // An empty answer is a success with a null value, distinct from the empty optional that means
    // failure.
    if (answer.trimmed().isEmpty())
        return QJsonValue(QJsonValue::Null);
    const QJsonDocument doc = QJsonDocument::fromJson(answer);
    return doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
}
