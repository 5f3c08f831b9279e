/*
 * Turns a set of replaceable source functions into a twelve-line text for support. The sources
 * live in one shared set that setSources swaps whole and build copies before calling any of them.
 * Gaps are filled on the way into the set, so build can call each function unchecked.
 */
#include "core/services/diagnostics_service.h"

#include "ground/build_config.h"

#include <QLocale>
#include <QStringList>
#include <QSysInfo>

#include <utility>

namespace {
// Calling an empty std::function throws std::bad_function_call, so after this each member holds
// something callable.
DiagnosticsService::Sources withFallbacks(DiagnosticsService::Sources s)
{
    if (!s.shopName)
        s.shopName = [] { return QStringLiteral("My Shop"); };
    if (!s.shopId)
        s.shopId = [] { return QString(); };
    if (!s.currentUser)
        s.currentUser = [] { return std::optional<DiagnosticsService::User>(); };
    if (!s.online)
        s.online = [] { return true; };
    if (!s.pendingWrites)
        s.pendingWrites = [] { return 0; };
    if (!s.failedWrites)
        s.failedWrites = [] { return 0; };
    if (!s.lastSync)
        s.lastSync = [] { return QDateTime(); };
    if (!s.lastBackup)
        s.lastBackup = []() -> QCoro::Task<QDateTime> { co_return QDateTime(); };
    if (!s.osVersion)
        s.osVersion = [] { return QSysInfo::prettyProductName(); };
    if (!s.localeName)
        s.localeName = [] { return QLocale::system().name(); };
    if (!s.now)
        s.now = [] { return QDateTime::currentDateTimeUtc(); };
    return s;
}

DiagnosticsService::Sources& sources()
{
    static DiagnosticsService::Sources s = withFallbacks({});
    return s;
}
}  // namespace

// The whole set is exchanged: a call that fills in online alone puts the other sources back on
// their fallbacks, even ones wired by an earlier call.
void DiagnosticsService::setSources(Sources s) { sources() = withFallbacks(std::move(s)); }

QString DiagnosticsService::stamp(const QDateTime& time)
{
    // An invalid time covers both an absent record and a failed backup read. A valid 09:30:15 at
    // +06:30 comes out as 03:00:15Z; milliseconds are dropped.
    if (!time.isValid())
        return QStringLiteral("never");
    return time.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + QLatin1Char('Z');
}

QCoro::Task<QString> DiagnosticsService::build()
{
    // Copied, so a change of sources while the backup time is read does not touch this run.
    const Sources s = sources();

    std::optional<User> user;
    try {
        user = s.currentUser();
    } catch (...) {
        user.reset();
    }
    QDateTime lastBackup;
    try {
        // The one point where build can suspend. The user is read before it, the shop, counts and
        // other sources after it, so those show the state once the backup time is known.
        lastBackup = co_await s.lastBackup();
    } catch (...) {
        lastBackup = QDateTime();
    }

    QString shop = QStringLiteral("Shop: ") + s.shopName();
    const QString shopId = s.shopId();
    if (!shopId.isEmpty())
        shop += QStringLiteral(" [") + shopId + QLatin1Char(']');

    QString userLine = QStringLiteral("User: ");
    if (user) {
        // A signed-in account without an e-mail gives "User: - [id]"; no account gives "User: -".
        userLine += user->email.isEmpty() ? QStringLiteral("-") : user->email;
        userLine += QStringLiteral(" [") + user->id + QLatin1Char(']');
    } else {
        userLine += QLatin1Char('-');
    }

    const QStringList lines{
        QStringLiteral("App: %1 %2+%3 (%4)").arg(BuildConfig::kAppName, BuildConfig::kVersion).arg(BuildConfig::kBuildNumber).arg(BuildConfig::kPlatform),
        QStringLiteral("Package: ") + BuildConfig::applicationId(),
        QStringLiteral("Device: windows ") + s.osVersion(),
        QStringLiteral("Locale: ") + s.localeName(),
        shop,
        userLine,
        QStringLiteral("Online: ") + (s.online() ? QStringLiteral("true") : QStringLiteral("false")),
        QStringLiteral("Pending writes: ") + QString::number(s.pendingWrites()),
        QStringLiteral("Failed writes: ") + QString::number(s.failedWrites()),
        QStringLiteral("Last sync: ") + stamp(s.lastSync()),
        QStringLiteral("Last backup: ") + stamp(lastBackup),
        QStringLiteral("Generated: ") + stamp(s.now()),
    };
    co_return lines.join(QLatin1Char('\n'));
}
