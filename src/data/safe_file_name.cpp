/*
 * Turns free text into file names and manages the one folder where the app puts its own temporary
 * files. Both name makers share _kept as their character test and count code points, not UTF-16
 * units. tempPath joins a cleaned name to tempDir, which makes the folder and resets its mode on
 * each call. The delete path asks isOwnTempFile first, so a path elsewhere is left alone.
 */
#include "data/safe_file_name.h"

#include "platform/share_service.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringView>

namespace {

const char kFolder[] = "temp";

// Takes a whole code point, so letters beyond the 16-bit range are classed correctly. Of the
// numbers only decimal digits pass: fractions and Roman numeral signs are dropped, as are symbols
// such as emoji.
bool _kept(char32_t c)
{
    if (c == U'-' || c == U'_' || c == U' ')
        return true;
    switch (QChar::category(c)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Number_DecimalDigit:
        return true;
    default:
        return false;
    }
}

}  // namespace

// Example: "Inv. 12/7" becomes "Inv 127".
QString SafeFileName::clean(const QString& text)
{
    QString kept;
    kept.reserve(text.size());
    for (const char32_t c : QStringView(text).toUcs4()) {
        if (_kept(c))
            kept.append(QString::fromUcs4(&c, 1));
    }
    kept = kept.trimmed();
    // Cut by whole characters: a surrogate pair counts as one and is never split.
    QString out;
    int count = 0;
    for (const char32_t c : QStringView(kept).toUcs4()) {
        if (count == kMaxLength)
            break;
        out.append(QString::fromUcs4(&c, 1));
        ++count;
    }
    // The cut can fall just after a space, so the ends are trimmed once more.
    return out.trimmed();
}

// Example: "Inv. 12/7" becomes "Inv_ 12_7". Only blank text ends as "-"; "..." gives "___".
QString SafeFileName::replaced(const QString& text)
{
    QString out;
    int count = 0;
    for (const char32_t c : QStringView(text.trimmed()).toUcs4()) {
        if (count == kMaxLength)
            break;
        if (_kept(c))
            out.append(QString::fromUcs4(&c, 1));
        else
            out.append(QLatin1Char('_'));
        ++count;
    }
    out = out.trimmed();
    return out.isEmpty() ? QStringLiteral("-") : out;
}

QString SafeFileName::tempDir()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (base.isEmpty())
        base = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    // Last resort when the platform names neither location: a hidden folder in the user's home.
    if (base.isEmpty())
        base = QDir::home().filePath(QStringLiteral(".tolvane"));
    const QString dir = QDir(base).filePath(QLatin1String(kFolder));
    const QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    if (!QFileInfo(dir).isDir()) {
        QDir().mkpath(base);
        // The mode is passed at creation, so the folder does not exist with wider access first.
        // mkdir makes a single level, hence mkpath for the base before it.
        QDir().mkdir(dir, ownerOnly);
    }
    // A folder made before (or by an older version of the app) is brought back to its owner.
    QFile::setPermissions(dir, ownerOnly);
    return dir;
}

void SafeFileName::keepToOwner(const QString& path)
{
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
}

void SafeFileName::writeOwnFile(const QString& path, const QByteArray& bytes)
{
    DesktopShareService::writeFile(path, bytes);
    keepToOwner(path);
}

// Cleaning removes dots and separators, so the name stays inside the folder and its only dot is
// the one added here: "A/12" with ".pdf" gives "A12.pdf". Texts that clean to the same name share
// one path.
QString SafeFileName::tempPath(const QString& baseName, const QString& extension, const QString& fallback)
{
    QString base = clean(baseName);
    if (base.isEmpty())
        base = clean(fallback);
    if (base.isEmpty())
        base = QStringLiteral("file");
    const QString ext = clean(extension).remove(QLatin1Char(' '));
    const QString name = ext.isEmpty() ? base : base + QLatin1Char('.') + ext;
    return QDir(tempDir()).filePath(name);
}

// Compares canonical parent folders, so ".." and linked folders are resolved before the test. The
// file itself need not exist. A folder or a symbolic link is refused even when it lies directly
// inside.
bool SafeFileName::isOwnTempFile(const QString& path)
{
    if (path.isEmpty())
        return false;
    const QFileInfo file(path);
    const QString own = QFileInfo(tempDir()).canonicalFilePath();
    const QString parent = QFileInfo(file.absolutePath()).canonicalFilePath();
    // canonicalFilePath is empty for a missing folder, and two empty results would otherwise count
    // as equal.
    return !own.isEmpty() && parent == own && !file.isDir() && !file.isSymLink();
}

bool SafeFileName::removeOwnTempFile(const QString& path)
{
    if (!isOwnTempFile(path))
        return false;
    return QFile::remove(path);
}
