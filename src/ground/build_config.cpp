/*
 * Answers the app's settings from the constants in build_settings, letting an environment variable
 * win for the three read through envOr. Some values are derived from others: the session key from
 * the project reference, which may itself come from the backend address, and the page addresses
 * from webHost. The environment is read again on each call, and nothing is stored between calls.
 */
#include "ground/build_config.h"

#include "build_settings.h"

#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QUrl>

namespace {
QString envOr(const char* name, const char* fallback)
{
    // A variable that is set but blank counts as unset, so it cannot wipe out the built-in value.
    const QString value = qEnvironmentVariable(name).trimmed();
    return value.isEmpty() ? QString::fromUtf8(fallback) : value;
}
}  // namespace

QString BuildConfig::backendUrl()
{
    QString url = envOr("TOLVANE_BACKEND_URL", build_settings::kBackendUrl);
    // Takes off every trailing slash, not just one, so a path that starts with a slash can be
    // appended.
    while (url.endsWith(QLatin1Char('/')))
        url.chop(1);
    return url;
}

QString BuildConfig::backendKey() { return envOr("TOLVANE_BACKEND_KEY", build_settings::kBackendKey); }

QString BuildConfig::backendProjectRef()
{
    QString ref = QString::fromUtf8(build_settings::kBackendProjectRef);
    if (ref.isEmpty()) {
        // The hosted backend's address is https://<reference>.supabase.co; a local one has none.
        const QString host = QUrl(backendUrl()).host();
        ref = host.section(QLatin1Char('.'), 0, 0);
        if (ref.isEmpty() || host == QLatin1String("127.0.0.1") || host == QLatin1String("localhost"))
            ref = QStringLiteral("local");
    }
    return ref;
}

QString BuildConfig::authSessionKey() { return QStringLiteral("sb-") + backendProjectRef() + QStringLiteral("-auth-token"); }
QString BuildConfig::errorReportEndpoint() { return QString::fromUtf8(build_settings::kErrorReportEndpoint); }
QString BuildConfig::updateManifestUrl() { return QString::fromUtf8(build_settings::kUpdateManifestUrl); }

QStringList BuildConfig::trustedDownloadHosts()
{
    QStringList hosts;
    // Entries come out in lower case, so a host checked against them has to be in lower case as
    // well.
    for (const QString& h : QString::fromUtf8(build_settings::kTrustedDownloadHosts).split(QLatin1Char(','), Qt::SkipEmptyParts))
        hosts << h.trimmed().toLower();
    return hosts;
}

QString BuildConfig::supportMessengerLink() { return QString::fromUtf8(build_settings::kSupportMessengerLink); }
QString BuildConfig::supportMessengerHandle() { return QString::fromUtf8(build_settings::kSupportMessengerHandle); }
QString BuildConfig::supportEmail() { return QString::fromUtf8(build_settings::kSupportEmail); }
QString BuildConfig::webHost()
{
    // Lower case comes before the check because the pattern accepts no capitals. A label may hold
    // a hyphen but not begin or end with one: "my-shop.example" passes, "-shop.example" gives an
    // empty host.
    const QString host = envOr("TOLVANE_WEB_HOST", build_settings::kWebHost).toLower();
    // Letters, digits, dots and hyphens only: nothing in the setting may add a path, a port or a
    // user to the addresses built on it.
    static const QRegularExpression plainHost(QStringLiteral("^[a-z0-9]([a-z0-9-]*[a-z0-9])?(\\.[a-z0-9]([a-z0-9-]*[a-z0-9])?)*$"));
    return plainHost.match(host).hasMatch() ? host : QString();
}

namespace {
QString webPage(const QString& path)
{
    const QString host = BuildConfig::webHost();
    // Without a host the whole address is empty, not a scheme followed by a bare path.
    return host.isEmpty() ? QString() : QStringLiteral("https://") + host + path;
}
}  // namespace

QString BuildConfig::privacyPolicyUrl() { return webPage(QStringLiteral("/tolvane/privacy")); }
QString BuildConfig::termsUrl() { return webPage(QStringLiteral("/tolvane/terms")); }
QString BuildConfig::accountDeletionUrl() { return webPage(QStringLiteral("/tolvane/delete-account")); }
QString BuildConfig::applicationId() { return QString::fromUtf8(build_settings::kApplicationId); }
QString BuildConfig::storeLink() { return QString::fromUtf8(build_settings::kStoreLink); }
