#include "bench_stand_in_process.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUuid>

namespace {

QString benchDevbackendPath()
{
    const QString given = qEnvironmentVariable("TOLVANE_DEVBACKEND");
    if (!given.isEmpty())
        return given;
    const QDir here(QCoreApplication::applicationDirPath());
    for (const QString& candidate : {QStringLiteral("../tools/devbackend/devbackend"), QStringLiteral("devbackend")}) {
        const QString path = here.absoluteFilePath(candidate);
        if (QFileInfo(path).isExecutable())
            return QDir::cleanPath(path);
    }
    return {};
}

}  // namespace

BenchStandInProcess::BenchStandInProcess() : m_net(std::make_unique<QNetworkAccessManager>()) {}

// Asks the child to end, gives it five seconds, then kills it; the last wait lets the killed
// process finish. Members go in reverse order, so m_process is gone before m_data removes the
// folder the child was using.
BenchStandInProcess::~BenchStandInProcess()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(5000);
    }
}

bool BenchStandInProcess::start()
{
    const QString program = benchDevbackendPath();
    if (program.isEmpty()) {
        m_error = QStringLiteral("the devbackend executable was not found (set TOLVANE_DEVBACKEND)");
        return false;
    }
    m_key = QUuid::createUuid().toString(QUuid::WithoutBraces);
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.start(program, {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--data"), m_data.path(),
                              QStringLiteral("--key"), m_key, QStringLiteral("--test-endpoints")});
    if (!m_process.waitForStarted(10000)) {
        m_error = m_process.errorString();
        return false;
    }
    // One deadline covers the whole wait, so a child that prints many other lines cannot stretch
    // it past 30 seconds.
    const QDeadlineTimer deadline(30000);
    QByteArray seen;
    while (!deadline.hasExpired()) {
        // canReadLine() is asked first because a line already buffered raises no new readyRead,
        // and waiting for one would lose time. The wait also fails when the child exits, which
        // ends the loop early.
        if (!m_process.canReadLine() && !m_process.waitForReadyRead(int(deadline.remainingTime())))
            break;
        while (m_process.canReadLine()) {
            const QByteArray line = m_process.readLine().trimmed();
            seen += line + '\n';
            if (line.startsWith("listening on ")) {
                m_url = QString::fromUtf8(line.mid(13));
                return true;
            }
        }
    }
    m_error = QStringLiteral("the stand-in did not start: ") + QString::fromUtf8(seen + m_process.readAllStandardError());
    return false;
}

QJsonObject BenchStandInProcess::post(const QString& path, const QJsonObject& body, bool* ok)
{
    QNetworkRequest request(QUrl(m_url + path));
    request.setRawHeader("apikey", m_key.toUtf8());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    QNetworkReply* reply = m_net->post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    // Without an HTTP answer, such as after a refused connection, the attribute is absent and
    // toInt() gives 0, which counts as failure.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray answer = reply->readAll();
    reply->deleteLater();
    *ok = status >= 200 && status < 300;
    if (!*ok)
        m_error = QStringLiteral("%1 answered %2: %3").arg(path).arg(status).arg(QString::fromUtf8(answer.left(300)));
    return QJsonDocument::fromJson(answer).object();
}

QString BenchStandInProcess::createUser(const QString& email, const QString& password)
{
    bool ok = false;
    const QJsonObject answer = post(QStringLiteral("/__test/users"), {{"email", email}, {"password", password}}, &ok);
    return ok ? answer.value(QStringLiteral("id")).toString() : QString();
}

QString BenchStandInProcess::createShop(const QString& name, const QString& adminUserId)
{
    bool ok = false;
    const QJsonObject answer = post(QStringLiteral("/__test/shops"), {{"name", name}, {"admin_user_id", adminUserId}}, &ok);
    return ok ? answer.value(QStringLiteral("id")).toString() : QString();
}

QString BenchStandInProcess::accessTokenFor(const QString& userId)
{
    bool ok = false;
    const QJsonObject answer = post(QStringLiteral("/__test/token"), {{"user_id", userId}, {"ttl", 86400}}, &ok);
    return ok ? answer.value(QStringLiteral("access_token")).toString() : QString();
}

bool BenchStandInProcess::insertRows(const QString& shopId, const QString& table, const QJsonArray& rows)
{
    // 12,000 rows go as pieces of 5000, 5000 and 2000; no rows means no request and true. After a
    // failed piece nothing here takes back the earlier ones.
    constexpr qsizetype kPiece = 5000;
    for (qsizetype from = 0; from < rows.size(); from += kPiece) {
        QJsonArray piece;
        for (qsizetype i = from; i < std::min(rows.size(), from + kPiece); ++i)
            piece.append(rows[i]);
        bool ok = false;
        post(QStringLiteral("/__test/rows/") + table, {{"shop_id", shopId}, {"rows", piece}}, &ok);
        if (!ok)
            return false;
    }
    return true;
}
