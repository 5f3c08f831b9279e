/*
 * Remembers signed-out sessions as empty files whose shared path prefix ends in a digest of the
 * refresh token. mark() and isMarked() derive the same path from the same token, so the file's
 * existence is the whole record, and forgetAll() finds the marks by the prefix alone.
 */
#include "platform/backend/signed_out_sessions.h"

#include "platform/atomic_file.h"
#include "platform/preferences.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

const QString kMarkSuffix = QStringLiteral(".signed-out-");

// The marks' common start: beside the preferences' file, or in the app's data folder.
QString signedOutMarkStem()
{
    return Preferences::besideStore(kMarkSuffix, QStringLiteral("signed-out-"));
}

QString signedOutMarkPath(const AuthSession& session)
{
    const QByteArray digest = QCryptographicHash::hash(session.refreshToken.toUtf8(), QCryptographicHash::Sha256);
    // 32 hex digits keep the first 16 bytes of the digest.
    return signedOutMarkStem() + QString::fromLatin1(digest.toHex().left(32));
}

}  // namespace

bool SignedOutSessions::mark(const AuthSession& session)
{
    if (session.refreshToken.isEmpty())
        return true;  // a session without a refresh token cannot be renewed: nothing to keep out
    QFile file(signedOutMarkPath(session));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // Closed before the check so that an error on closing also counts; marking twice just
    // truncates the same file.
    file.close();
    return file.error() == QFileDevice::NoError;
}

bool SignedOutSessions::isMarked(const AuthSession& session)
{
    return !session.refreshToken.isEmpty() && QFileInfo::exists(signedOutMarkPath(session));
}

void SignedOutSessions::forgetAll()
{
    // The stem is no file itself: it splits into the folder to search and the name prefix to
    // match.
    const QFileInfo stem(signedOutMarkStem());
    QDir dir = stem.absoluteDir();
    for (const QString& name : dir.entryList({stem.fileName() + QLatin1Char('*')}, QDir::Files | QDir::Hidden))
        dir.remove(name);
}

bool SignedOutSessions::diskIsFull() { return AtomicFile::diskIsFull(signedOutMarkStem()); }

Observable<bool>& SignedOutSessions::notSavedForWantOfSpace()
{
    static Observable<bool> flag(false);
    return flag;
}
