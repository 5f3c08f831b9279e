// The local copy of the shop's data is readable by its owner only: a new database and its
// write-ahead and shared-memory files, and an older database left readable by everyone.
#include "data/local_db.h"
#include "data/sqlite_db.h"
#include "platform/owner_only_file.h"
#include "support/test_support.h"

#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

class TestLocalDbPrivacy : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
#ifdef Q_OS_UNIX
        ::umask(022);  // the usual default: new files readable by everyone
#else
        QSKIP("Windows keeps the profile folder private to its user");
#endif
    }

    void localCopyIsOwnerOnly_data()
    {
        QTest::addColumn<bool>("existingReadable");  // a database made readable by everyone before
        QTest::newRow("new database") << false;
        QTest::newRow("older readable database") << true;
    }
    void localCopyIsOwnerOnly()
    {
        QFETCH(bool, existingReadable);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("tolvane_offline.db"));
        const QFileDevice::Permissions everyone = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                                  | QFileDevice::ReadOther;
        if (existingReadable) {
            LocalDb::instance().setPath(file);
            LocalDb::instance().init();
            LocalDb::instance().setMeta(QStringLiteral("shop_id"), QStringLiteral("shop-1"));
            LocalDb::instance().close();
            for (const QString& path : {file, file + QStringLiteral("-wal"), file + QStringLiteral("-journal")}) {
                QFile f(path);
                if (!f.exists())
                    QVERIFY(f.open(QIODevice::WriteOnly));
                QVERIFY(QFile::setPermissions(path, everyone));
                QVERIFY(!OwnerOnlyFile::isOwnerOnly(path));
            }
        }

        LocalDb::instance().setPath(file);
        LocalDb::instance().init();
        LocalDb::instance().upsertRows(QStringLiteral("items"), {QJsonObject{{"id", "i1"}, {"shop_id", "shop-1"}}});
        for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
            const QString path = file + QLatin1String(suffix);
            if (QFile::exists(path))
                QVERIFY2(OwnerOnlyFile::isOwnerOnly(path), qPrintable(path));
        }
        QVERIFY(QFile::exists(file + QStringLiteral("-wal")));  // the write-ahead log was there to check
        LocalDb::instance().close();
    }

    // Making the files private while a connection is open must not open and close them: closing
    // any descriptor of a file drops every lock this process holds on it, and another process
    // (a second connection, a support tool) would then take the open database for unused and
    // delete its write-ahead log under it.
    void narrowingKeepsTheOpenConnectionsLocks()
    {
#ifdef Q_OS_UNIX
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("tolvane_offline.db"));
        SqliteDb db(file);
        db.exec(QStringLiteral("PRAGMA journal_mode = WAL"));
        db.exec(QStringLiteral("CREATE TABLE t (x)"));
        db.exec(QStringLiteral("INSERT INTO t VALUES (1)"));
        const QByteArray shm = QFile::encodeName(file + QStringLiteral("-shm"));
        QVERIFY(QFile::exists(QString::fromLocal8Bit(shm)));
        auto lockedByThisProcess = [&shm] {
            // Only another process sees this process's locks: ask from a child.
            const pid_t child = ::fork();
            if (child == 0) {
                const int fd = ::open(shm.constData(), O_RDWR);
                struct flock probe {};
                probe.l_type = F_WRLCK;
                probe.l_whence = SEEK_SET;
                probe.l_start = 0;
                probe.l_len = 0;
                const bool held = fd >= 0 && ::fcntl(fd, F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
                ::_exit(held ? 0 : 1);
            }
            int status = 0;
            ::waitpid(child, &status, 0);
            return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        };
        QVERIFY(lockedByThisProcess());
        OwnerOnlyFile::prepareDatabase(file);
        QVERIFY2(lockedByThisProcess(), "the open connection's locks were dropped");
        QVERIFY(OwnerOnlyFile::isOwnerOnly(file));
        QVERIFY(OwnerOnlyFile::isOwnerOnly(QString::fromLocal8Bit(shm)));
#endif
    }
};

QTEST_MAIN(TestLocalDbPrivacy)
#include "tst_local_db_privacy.moc"
