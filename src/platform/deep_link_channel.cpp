#include "platform/deep_link_channel.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>

namespace {
constexpr int kMaxLinkBytes = 4096;
constexpr int kTimeoutMs = 1500;
}  // namespace

DeepLinkChannel& DeepLinkChannel::instance()
{
    static DeepLinkChannel* channel = new DeepLinkChannel(nullptr);
    return *channel;
}

QString DeepLinkChannel::defaultServerName()
{
    // One name per user account, so two users on one computer do not see each other's links.
    const QByteArray user = qgetenv("USERNAME") + qgetenv("USER") + QDir::homePath().toUtf8();
    return QStringLiteral("tolvane-links-") + QString::fromLatin1(QCryptographicHash::hash(user, QCryptographicHash::Sha256).toHex().left(16));
}

std::optional<QString> DeepLinkChannel::linkFromArguments(const QStringList& arguments)
{
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (arguments[i].startsWith(QLatin1String("tolvane:"), Qt::CaseInsensitive))
            return arguments[i];
    }
    return std::nullopt;
}

bool DeepLinkChannel::forwardToRunningInstance(const QString& link, const QString& serverName)
{
    QLocalSocket socket;
    socket.connectToServer(serverName);
    if (!socket.waitForConnected(kTimeoutMs))
        return false;
    const QByteArray payload = link.toUtf8().left(kMaxLinkBytes) + '\n';
    socket.write(payload);
    if (!socket.waitForBytesWritten(kTimeoutMs))
        return false;
    // Wait for the running instance to confirm, so a dying instance does not swallow the link.
    if (!socket.waitForReadyRead(kTimeoutMs))
        return false;
    return socket.readAll().startsWith("ok");
}

bool DeepLinkChannel::listen(const QString& serverName)
{
    close();
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(serverName)) {
        // A server left behind by a crashed instance: remove it and try once more.
        QLocalServer::removeServer(serverName);
        if (!m_server->listen(serverName))
            return false;
    }
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = m_server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                if (socket->bytesAvailable() > kMaxLinkBytes + 1) {
                    socket->abort();
                    return;
                }
                if (!socket->canReadLine())
                    return;
                const QString link = QString::fromUtf8(socket->readLine()).trimmed();
                socket->write("ok\n");
                socket->flush();
                socket->disconnectFromServer();
                if (!link.isEmpty())
                    emit linkReceived(link);
            });
        }
    });
    return true;
}

void DeepLinkChannel::close()
{
    if (m_server) {
        m_server->close();
        m_server->deleteLater();
        m_server = nullptr;
    }
}

void DeepLinkChannel::registerScheme()
{
    const QString exe = QDir::toNativeSeparators(QCoreApplication::applicationFilePath());
#if defined(Q_OS_WIN)
    QSettings classes(QStringLiteral("HKEY_CURRENT_USER\\Software\\Classes\\tolvane"), QSettings::NativeFormat);
    classes.setValue(QStringLiteral("Default"), QStringLiteral("URL:Tolvane"));
    classes.setValue(QStringLiteral("URL Protocol"), QString());
    classes.setValue(QStringLiteral("shell/open/command/Default"), QStringLiteral("\"%1\" \"%2\"").arg(exe, QStringLiteral("%1")));
#elif defined(Q_OS_LINUX)
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
    if (dir.isEmpty() || !QDir().mkpath(dir))
        return;
    QFile file(dir + QStringLiteral("/tolvane.desktop"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    QString quoted = exe;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    file.write(QStringLiteral("[Desktop Entry]\nType=Application\nName=Tolvane\nExec=\"%1\" %u\n"
                              "MimeType=x-scheme-handler/tolvane;\nNoDisplay=true\nTerminal=false\n")
                   .arg(quoted)
                   .toUtf8());
    file.close();
    const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (!xdgMime.isEmpty())
        QProcess::startDetached(xdgMime, {QStringLiteral("default"), QStringLiteral("tolvane.desktop"), QStringLiteral("x-scheme-handler/tolvane")});
#endif
}
