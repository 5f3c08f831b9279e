/*
 * Reads an update manifest into an UpdateInfo and judges whether its download address may be used.
 * fromManifest copies the address as written; hosts are checked only through withTrustedUrlOnly or
 * isTrustedDownloadUrl. The host list comes from the build settings until setTrustedHosts installs
 * an override, which then holds for the whole process.
 */
#include "core/rules/update_info.h"

#include "ground/build_config.h"

#include <QJsonValue>
#include <QUrl>

#include <cmath>

namespace {
std::optional<QStringList>& trustedOverride()
{
    static std::optional<QStringList> hosts;
    return hosts;
}

QString textOf(const QJsonObject& m, const char* key) { return m.value(QLatin1String(key)).toString().trimmed(); }

std::optional<QString> notesOf(const QJsonObject& m, const char* key)
{
    const QString text = textOf(m, key);
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

int buildOf(const QJsonValue& v)
{
    if (!v.isDouble())
        return 0;
    const double d = std::trunc(v.toDouble());
    // The range is tested before the cast because converting a double that does not fit an int is
    // undefined. A build of 7.9 has already become 7 here.
    if (!std::isfinite(d) || d > 2147483647.0 || d < -2147483648.0)
        return 0;
    return int(d);
}
}  // namespace

UpdateInfo UpdateInfo::fromManifest(const QJsonObject& m)
{
    UpdateInfo info;
    info.version = textOf(m, "windows_version");
    if (info.version.isEmpty())
        info.version = textOf(m, "version");
    const QJsonValue windowsBuild = m.value(QLatin1String("windows_build"));
    // Only an absent or null "windows_build" falls back to "build"; one of another type, such as
    // text, gives 0.
    info.build = windowsBuild.isUndefined() || windowsBuild.isNull() ? buildOf(m.value(QLatin1String("build")))
                                                                    : buildOf(windowsBuild);
    info.url = textOf(m, "windows_url");
    info.notesEn = notesOf(m, "notes_en");
    info.notesMy = notesOf(m, "notes_my");
    return info;
}

UpdateInfo UpdateInfo::withTrustedUrlOnly() const
{
    UpdateInfo copy = *this;
    if (!isTrustedDownloadUrl(copy.url))
        copy.url.clear();
    return copy;
}

bool UpdateInfo::isTrustedDownloadUrl(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    // port() is -1 only when the address names no port, so even an explicit ":443" is refused.
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.port() != -1)
        return false;
    const QStringList hosts = trustedOverride() ? *trustedOverride() : BuildConfig::trustedDownloadHosts();
    // The match is on the whole host, so a subdomain needs its own entry, and entries must be
    // lower case.
    return !url.host().isEmpty() && hosts.contains(url.host().toLower());
}

std::optional<QString> UpdateInfo::notesFor(const QString& languageCode) const
{
    if (languageCode == QLatin1String("my") && notesMy)
        return notesMy;
    return notesEn;
}

void UpdateInfo::setTrustedHosts(const QStringList& hosts) { trustedOverride() = hosts; }
