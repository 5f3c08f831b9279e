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
// The line a plain start sends; links always start with "tolvane:".
constexpr char kActivate[] = "activate";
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

bool DeepLinkChannel::activateRunningInstance(const QString& serverName)
{
    return forwardToRunningInstance(QString::fromLatin1(kActivate), serverName);
}

bool DeepLinkChannel::handOverToRunningInstance(const QStringList& arguments, const QString& serverName)
{
    const auto link = linkFromArguments(arguments);
    if (link)
        return forwardToRunningInstance(*link, serverName);
    return activateRunningInstance(serverName);
}

bool DeepLinkChannel::listen(const QString& serverName)
{
    close();
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(serverName)) {
        // A server left behind by a crashed instance: remove it and try once more. Only the
        // holder of the profile lock listens, so no running instance loses its server here.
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
                if (link == QLatin1String(kActivate))
                    emit activationRequested();
                else if (!link.isEmpty())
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

QString DeepLinkChannel::windowsOpenCommand(const QString& exe)
{
    return QStringLiteral("\"%1\" \"%2\"").arg(QDir::toNativeSeparators(exe), QStringLiteral("%1"));
}

QString DeepLinkChannel::desktopEntry(const QString& exe)
{
    // Exec quoting of the desktop-entry format: the path in double quotes with the quote, the
    // backtick, the dollar and the backslash escaped (a backslash is escaped again by the string
    // rule, so it takes four), and "%" doubled.
    QString quoted = exe;
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\\\\\"));
    quoted.replace(QLatin1Char('%'), QStringLiteral("%%"));
    for (const char c : {'"', '`', '$'})
        quoted.replace(QLatin1Char(c), QStringLiteral("\\") + QLatin1Char(c));
    return QStringLiteral("[Desktop Entry]\nType=Application\nName=Tolvane\nExec=\"%1\" %u\n"
                          "MimeType=x-scheme-handler/tolvane;\nNoDisplay=true\nTerminal=false\n")
        .arg(quoted);
}

void DeepLinkChannel::keepOnlyLinkArgument(int& argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (argv[i] && qstrnicmp(argv[i], "tolvane:", 8) == 0) {
            argv[1] = argv[i];
            argv[2] = nullptr;  // argv holds argc + 1 entries, and argc is at least 2 here
            argc = 2;
            return;
        }
    }
}

void DeepLinkChannel::registerScheme()
{
    const QString exe = QCoreApplication::applicationFilePath();
#if defined(Q_OS_WIN)
    QSettings classes(QStringLiteral("HKEY_CURRENT_USER\\Software\\Classes\\tolvane"), QSettings::NativeFormat);
    classes.setValue(QStringLiteral("Default"), QStringLiteral("URL:Tolvane"));
    classes.setValue(QStringLiteral("URL Protocol"), QString());
    classes.setValue(QStringLiteral("shell/open/command/Default"), windowsOpenCommand(exe));
#elif defined(Q_OS_LINUX)
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
    if (dir.isEmpty() || !QDir().mkpath(dir))
        return;
    QFile file(dir + QStringLiteral("/tolvane.desktop"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    file.write(desktopEntry(exe).toUtf8());
    file.close();
    const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (!xdgMime.isEmpty() && !QStandardPaths::isTestModeEnabled())
        QProcess::startDetached(xdgMime, {QStringLiteral("default"), QStringLiteral("tolvane.desktop"), QStringLiteral("x-scheme-handler/tolvane")});
#endif
}
