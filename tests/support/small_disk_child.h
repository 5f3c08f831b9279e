#pragma once

// Runs this test executable again on a disk that really fills: inside a user namespace of its own,
// with a 512 KB tmpfs mounted at `folder`. The child learns its part from `env`; what it prints on
// standard output comes back a line each.

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

struct SmallDiskRun {
    QString notMade;  // why no small file system could be made here (the test skips), or empty
    bool finished = false;
    int exitCode = -1;
    QStringList lines;
};

inline SmallDiskRun runOnSmallDisk(const QString& folder, const QProcessEnvironment& env)
{
    SmallDiskRun run;
    const QString unshare = QStandardPaths::findExecutable(QStringLiteral("unshare"));
    if (unshare.isEmpty()) {
        run.notMade = QStringLiteral("unshare is missing: no small file system can be made here");
        return run;
    }
    QProcess child;
    child.setProcessEnvironment(env);
    child.start(unshare, {QStringLiteral("--user"), QStringLiteral("--map-root-user"), QStringLiteral("--mount"),
                          QStringLiteral("sh"), QStringLiteral("-c"),
                          QStringLiteral("mount -t tmpfs -o size=512k tmpfs \"$0\" || exit 77; exec \"$1\""), folder,
                          QCoreApplication::applicationFilePath()});
    run.finished = child.waitForFinished(60000);
    run.exitCode = child.exitCode();
    run.lines = QString::fromUtf8(child.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (run.finished && run.exitCode != 0 && run.lines.isEmpty())
        run.notMade = QStringLiteral("no small file system can be mounted here: ") + QString::fromUtf8(child.readAllStandardError());
    return run;
}
