#include "core/services/deep_link_service.h"
#include "core/services/pending_invite_service.h"
#include "platform/deep_link_channel.h"
#include "platform/preferences.h"
#include "support/test_support.h"

#include <QProcess>
#include <QStandardPaths>
#include <QSignalSpy>
#include <QTemporaryDir>

class TstDeepLinks : public QObject {
    Q_OBJECT
    QTemporaryDir dir;

private slots:
    void init()
    {
        useFreshPreferences(dir);
    }

    void handle_data()
    {
        QTest::addColumn<QStringList>("links");
        QTest::addColumn<QString>("stored");  // empty: nothing waiting
        QTest::newRow("code") << QStringList{"tolvane://join?code=ABC123"} << "ABC123";
        QTest::newRow("blanks trimmed") << QStringList{"tolvane://join?code=%20%20XY7%20"} << "XY7";
        QTest::newRow("no code") << QStringList{"tolvane://join"} << "";
        QTest::newRow("blank code") << QStringList{"tolvane://join?code=%20"} << "";
        QTest::newRow("other host") << QStringList{"tolvane://pay?code=ABC"} << "";
        QTest::newRow("other scheme") << QStringList{"https://join?code=ABC"} << "";
        QTest::newRow("second replaces first") << QStringList{"tolvane://join?code=ONE", "tolvane://join?code=TWO"} << "TWO";
        QTest::newRow("bad link after good one") << QStringList{"tolvane://join?code=ONE", "tolvane://join?code="} << "ONE";
    }
    void handle()
    {
        QFETCH(QStringList, links);
        QFETCH(QString, stored);
        for (const QString& link : links)
            runTask(DeepLinkService::_handle(link));
        const auto waiting = runTask(PendingInviteService::get());
        QCOMPARE(waiting.value_or(QString()), stored);
        runTask(PendingInviteService::clear());
        QVERIFY(!runTask(PendingInviteService::get()).has_value());
    }

    void startLinkIsStoredByInit()
    {
        DeepLinkChannel::instance().setInitialLink(QStringLiteral("tolvane://join?code=START"));
        runTask(DeepLinkService::init());
        QCOMPARE(runTask(PendingInviteService::get()).value_or(QString()), QStringLiteral("START"));
        DeepLinkChannel::instance().setInitialLink(std::nullopt);
    }

    void linkArgument()
    {
        QCOMPARE(DeepLinkChannel::linkFromArguments({"tolvane", "--x", "tolvane://join?code=A"}).value_or(QString()),
                 QStringLiteral("tolvane://join?code=A"));
        QVERIFY(!DeepLinkChannel::linkFromArguments({"tolvane://join?code=A"}).has_value());  // argument 0 is the program
    }

    // A link that breaks out of its quotes must not hand the toolkit options of its own.
    void linkStartKeepsOnlyTheLink_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("kept");
        QTest::newRow("injected plug-in path")
            << QStringList{"tolvane", "-platformpluginpath", "C:/evil", "tolvane://join?code=A", "-stylesheet", "x.qss"}
            << QStringList{"tolvane", "tolvane://join?code=A"};
        QTest::newRow("scheme in capitals") << QStringList{"tolvane", "--x", "TOLVANE://join?code=B"}
                                            << QStringList{"tolvane", "TOLVANE://join?code=B"};
        QTest::newRow("no link: untouched") << QStringList{"tolvane", "--smoke", "-style", "fusion"}
                                            << QStringList{"tolvane", "--smoke", "-style", "fusion"};
    }
    void linkStartKeepsOnlyTheLink()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, kept);
        QList<QByteArray> bytes;
        for (const QString& a : arguments)
            bytes << a.toUtf8();
        std::vector<char*> argv;
        for (QByteArray& b : bytes)
            argv.push_back(b.data());
        argv.push_back(nullptr);
        int argc = int(arguments.size());
        DeepLinkChannel::keepOnlyLinkArgument(argc, argv.data());
        QStringList result;
        for (int i = 0; i < argc; ++i)
            result << QString::fromUtf8(argv[size_t(i)]);
        QCOMPARE(result, kept);
        QCOMPARE(argv[size_t(argc)], nullptr);
    }

    void schemeRegistrationTexts()
    {
        QCOMPARE(DeepLinkChannel::windowsOpenCommand(QStringLiteral("C:/Program Files/Tolvane/tolvane.exe")),
#ifdef Q_OS_WIN
                 QStringLiteral("\"C:\\Program Files\\Tolvane\\tolvane.exe\" \"%1\""));
#else
                 QStringLiteral("\"C:/Program Files/Tolvane/tolvane.exe\" \"%1\""));
#endif
        const QString entry = DeepLinkChannel::desktopEntry(QStringLiteral("/opt/my $app/100%/tolvane"));
        QVERIFY(entry.startsWith(QStringLiteral("[Desktop Entry]\n")));
        QVERIFY(entry.contains(QStringLiteral("\nExec=\"/opt/my \\$app/100%%/tolvane\" %u\n")));
        QVERIFY(entry.contains(QStringLiteral("\nMimeType=x-scheme-handler/tolvane;\n")));
    }

#ifdef Q_OS_LINUX
    void linuxHandlerFileIsWritten()
    {
        QStandardPaths::setTestModeEnabled(true);
        const QString dir = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
        QFile::remove(dir + QStringLiteral("/tolvane.desktop"));
        DeepLinkChannel::registerScheme();
        QFile file(dir + QStringLiteral("/tolvane.desktop"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(file.readAll()), DeepLinkChannel::desktopEntry(QCoreApplication::applicationFilePath()));
        file.remove();
        QStandardPaths::setTestModeEnabled(false);
    }
#endif

    // A second start of the program hands its link to the running one.
    void linkReachesRunningInstance()
    {
        const QString name = QStringLiteral("tolvane-test-%1").arg(QCoreApplication::applicationPid());
        QVERIFY(DeepLinkChannel::instance().listen(name));
        runTask(DeepLinkService::init());
        QProcess second;
        second.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--forward"), name, QStringLiteral("tolvane://join?code=%20FROM2ND")});
        QVERIFY(second.waitForStarted());
        // A process start takes seconds in a sanitizer build on a busy machine.
        constexpr int kSecondStartMs = 30000;
        QTRY_COMPARE_WITH_TIMEOUT(runTask(PendingInviteService::get()).value_or(QString()), QStringLiteral("FROM2ND"), kSecondStartMs);
        QTRY_COMPARE_WITH_TIMEOUT(second.state(), QProcess::NotRunning, kSecondStartMs);
        QCOMPARE(second.exitCode(), 0);  // the running instance confirmed it
        DeepLinkChannel::instance().close();
        // With nobody listening, the link is not taken and the new start goes on by itself.
        QVERIFY(!DeepLinkChannel::forwardToRunningInstance(QStringLiteral("tolvane://join?code=X"), name));
    }
};

int main(int argc, char** argv)
{
    if (argc == 4 && qstrcmp(argv[1], "--forward") == 0) {
        QCoreApplication app(argc, argv);
        return DeepLinkChannel::forwardToRunningInstance(QString::fromUtf8(argv[3]), QString::fromUtf8(argv[2])) ? 0 : 1;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TstDeepLinks tc;
    return QTest::qExec(&tc, argc, argv);
}
#include "tst_deep_links.moc"
