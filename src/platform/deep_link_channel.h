#pragma once

#include <QObject>
#include <QStringList>

#include <optional>

class QLocalServer;

// How "tolvane://" links reach the app on a desktop: the system starts the program with the link
// as an argument. When the app is already running, the new process hands the link to the
// running one over a local socket and leaves.
class DeepLinkChannel : public QObject {
    Q_OBJECT
public:
    static DeepLinkChannel& instance();

    static QString defaultServerName();
    static std::optional<QString> linkFromArguments(const QStringList& arguments);

    // Sends the link to a running instance; true when one took it (this process should exit).
    static bool forwardToRunningInstance(const QString& link, const QString& serverName = defaultServerName());

    // A plain start while the app runs: asks the running instance to bring its window to the
    // front; true when it did (this process should exit).
    static bool activateRunningInstance(const QString& serverName = defaultServerName());
    // What a start does about a running instance: a start for a link forwards the link, a plain
    // start asks for the running window; true when the running instance took it over.
    static bool handOverToRunningInstance(const QStringList& arguments,
                                          const QString& serverName = defaultServerName());

    // Starts receiving links from later starts of the program.
    bool listen(const QString& serverName = defaultServerName());
    void close();

    void setInitialLink(std::optional<QString> link) { m_initialLink = std::move(link); }
    std::optional<QString> initialLink() const { return m_initialLink; }

    // Tells the system that "tolvane:" links open this program (per user, no administrator rights):
    // on Windows the keys under HKEY_CURRENT_USER\Software\Classes\tolvane, on Linux a
    // tolvane.desktop handler in the user's applications folder.
    static void registerScheme();
    // The command the system runs for a link ("exe" "%1") and the Linux handler file's text.
    static QString windowsOpenCommand(const QString& exe);
    static QString desktopEntry(const QString& exe);

    // A start for a link keeps the link and drops every other argument before the toolkit reads
    // them: the system builds that command line from the link's text, and toolkit options (a
    // plug-in path, a style sheet) must never come from a web page. Call before QApplication.
    static void keepOnlyLinkArgument(int& argc, char** argv);

signals:
    void linkReceived(const QString& link);
    // A later plain start of the program asked for this instance's window.
    void activationRequested();

private:
    using QObject::QObject;
    QLocalServer* m_server = nullptr;
    std::optional<QString> m_initialLink;
};
