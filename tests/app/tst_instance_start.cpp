// One running instance per profile: the lock beside the local database decides who runs. A
// second attempt, in this process or another, finds it held; a lock left by a process that
// died is taken over; a second start of the program hands its link or its wish for the window
// to the running one, says so in one line and ends without touching the database.

#include "app/instance_start.h"
#include "platform/deep_link_channel.h"
#include "platform/profile_lock.h"
#include "support/test_support.h"

#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <cstdio>

class TstInstanceStart : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

    QString database() const { return m_dir.filePath(QStringLiteral("profile/tolvane_offline.db")); }

private slots:
    void secondLockAttemptFindsItHeld()
    {
        ProfileLock first(database());
        QCOMPARE(first.take(), ProfileLock::State::held);
        QVERIFY(QFile::exists(ProfileLock::lockPathFor(database())));
        ProfileLock second(database());
        QCOMPARE(second.take(), ProfileLock::State::heldElsewhere);
        QCOMPARE(second.holderPid(), QCoreApplication::applicationPid());
        first.release();
        QCOMPARE(second.take(), ProfileLock::State::held);
    }

    // Another process holds the lock; once it has died without letting go, the lock is taken over.
    void lockOfADeadProcessIsTakenOver()
    {
        QProcess holder;
        holder.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--hold"), database()});
        QVERIFY(holder.waitForStarted());
        QVERIFY(holder.waitForReadyRead(10000));
        QCOMPARE(holder.readAllStandardOutput().trimmed(), QByteArray("held"));
        ProfileLock mine(database());
        QCOMPARE(mine.take(), ProfileLock::State::heldElsewhere);
        QCOMPARE(mine.holderPid(), holder.processId());
        holder.kill();
        QVERIFY(holder.waitForFinished());
        QVERIFY(QFile::exists(mine.lockPath()));  // left behind
        QCOMPARE(mine.take(), ProfileLock::State::held);
    }

    void secondStart_data()
    {
        QTest::addColumn<bool>("listening");
        QTest::addColumn<QString>("link");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("line");
        QTest::newRow("plain start") << true << "" << 0 << "Tolvane is already running; its window was brought to the front.";
        QTest::newRow("start for a link") << true << "tolvane://join?code=AB12" << 0
                                          << "Tolvane is already running; the link was handed to its window.";
        QTest::newRow("running instance silent") << false << "" << 1 << "Tolvane is already running (process %1) but did not answer";
    }
    void secondStart()
    {
        QFETCH(bool, listening);
        QFETCH(QString, link);
        QFETCH(int, exitCode);
        QFETCH(QString, line);
        ProfileLock running(database());
        QCOMPARE(running.take(), ProfileLock::State::held);
        const QString server = QStringLiteral("tolvane-instance-test-%1").arg(QCoreApplication::applicationPid());
        if (listening)
            QVERIFY(DeepLinkChannel::instance().listen(server));
        QSignalSpy raised(&DeepLinkChannel::instance(), &DeepLinkChannel::activationRequested);
        QSignalSpy links(&DeepLinkChannel::instance(), &DeepLinkChannel::linkReceived);

        QProcess second;
        QStringList arguments{QStringLiteral("--start"), database(), server};
        if (!link.isEmpty())
            arguments << link;
        second.start(QCoreApplication::applicationFilePath(), arguments);
        QVERIFY(second.waitForStarted());
        QTRY_COMPARE_WITH_TIMEOUT(second.state(), QProcess::NotRunning, 10000);
        QCOMPARE(second.exitCode(), exitCode);
        const QString printed = QString::fromUtf8(second.readAllStandardOutput() + second.readAllStandardError()).trimmed();
        QVERIFY2(printed.startsWith(line.arg(QCoreApplication::applicationPid())), qPrintable(printed));
        QVERIFY(!printed.contains(QLatin1Char('\n')));  // one line
        QCOMPARE(raised.size(), listening && link.isEmpty() ? 1 : 0);
        QCOMPARE(links.size(), listening && !link.isEmpty() ? 1 : 0);
        // The running instance keeps its lock, and its server when it had one.
        QCOMPARE(running.state(), ProfileLock::State::held);
        QCOMPARE(ProfileLock(database()).take(), ProfileLock::State::heldElsewhere);
        QVERIFY(!QFile::exists(database()));  // the second start never opened the database
        DeepLinkChannel::instance().close();
    }
};

int main(int argc, char** argv)
{
    // The other processes of these tests: one that holds the lock until it is killed, and a
    // second start of the program.
    if (argc == 3 && qstrcmp(argv[1], "--hold") == 0) {
        QCoreApplication app(argc, argv);
        ProfileLock lock(QString::fromLocal8Bit(argv[2]));
        if (lock.take() != ProfileLock::State::held)
            return 3;
        std::puts("held");
        std::fflush(stdout);
        return app.exec();
    }
    if (argc >= 4 && qstrcmp(argv[1], "--start") == 0) {
        QCoreApplication app(argc, argv);
        ProfileLock lock(QString::fromLocal8Bit(argv[2]));
        QStringList arguments{QCoreApplication::applicationFilePath()};
        if (argc == 5)
            arguments << QString::fromLocal8Bit(argv[4]);
        const InstanceStart::Result result = InstanceStart::claim(lock, arguments, QString::fromLocal8Bit(argv[3]));
        if (!result.endsHere())
            return 3;
        std::puts(qPrintable(result.line));
        return result.exitCode;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TstInstanceStart tc;
    return QTest::qExec(&tc, argc, argv);
}
#include "tst_instance_start.moc"
