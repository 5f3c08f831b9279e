/*
 * Fetches a JSON manifest, compares its build number with the running one and publishes a newer
 * build for a banner. check() starts from "unavailable" and changes that only after the transfer,
 * status, encoding, JSON and type tests have passed. refresh() puts an available update into the
 * shared pending() value unless that build or a later one was dismissed, and dismiss() clears the
 * value and stores the build number in the preferences.
 */
#include "core/services/update_check_service.h"

#include "ground/build_config.h"
#include "platform/preferences.h"

#include <QCoroNetworkReply>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStringDecoder>
#include <QTimer>

#include <memory>

namespace {
constexpr int kStepTimeoutMs = 8000;
const QString kDismissedKey = QStringLiteral("update_banner_dismissed_build");

// Unset means the address from the build settings. An override set to an empty text still counts
// as set and makes check() answer "unavailable" without a request.
std::optional<QString>& manifestOverride()
{
    static std::optional<QString> url;
    return url;
}

// A key of the wrong type (a version given as a number, notes as a list) makes the manifest
// unusable rather than being read as absent.
bool hasExpectedTypes(const QJsonObject& manifest)
{
    // Missing and null values pass here; whether enough is present is decided later in check(). A
    // "windows_build" of "41" in quotes fails the number test below.
    for (const char* key : {"windows_version", "version", "windows_url", "notes_en", "notes_my"}) {
        const QJsonValue v = manifest.value(QLatin1String(key));
        if (!v.isUndefined() && !v.isNull() && !v.isString())
            return false;
    }
    for (const char* key : {"windows_build", "build"}) {
        const QJsonValue v = manifest.value(QLatin1String(key));
        if (!v.isUndefined() && !v.isNull() && !v.isDouble())
            return false;
    }
    return true;
}
}  // namespace

void UpdateCheckService::setManifestUrl(const QString& url) { manifestOverride() = url; }

QCoro::Task<UpdateCheck> UpdateCheckService::check()
{
    const QString address = manifestOverride() ? *manifestOverride() : BuildConfig::updateManifestUrl();
    UpdateCheck result;
    if (address.isEmpty())
        co_return result;

    // A client of its own for each check, closed before the result is returned.
    auto manager = std::make_unique<QNetworkAccessManager>();
    QNetworkRequest request{QUrl(address)};
    request.setTransferTimeout(kStepTimeoutMs);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    std::unique_ptr<QNetworkReply> reply(manager->get(request));
    // Steps of at most 8 seconds each: connecting, the response head, then the body (timed from
    // the head, so a server that trickles its body is cut off too).
    auto* deadline = new QTimer(reply.get());
    // The timer is a child of the reply, so it is destroyed with it and cannot fire on a deleted
    // reply.
    deadline->setSingleShot(true);
    QObject::connect(deadline, &QTimer::timeout, reply.get(), &QNetworkReply::abort);
    QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, deadline, [deadline] { deadline->start(kStepTimeoutMs); });
    // Connecting and the response head share 2 x 8000 = 16000 ms; when the head arrives, the
    // handler above restarts the same timer with 8000 ms for the body.
    deadline->start(2 * kStepTimeoutMs);
    // The limit of 3 x 8000 + 1000 = 25000 ms lies one second beyond the 16 + 8 seconds of the
    // timer, so the timer normally ends a slow transfer first.
    co_await qCoro(reply.get()).waitForFinished(std::chrono::milliseconds(3 * kStepTimeoutMs + 1000));

    try {
        if (reply->error() == QNetworkReply::NoError
            && reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200) {
            const QByteArray body = reply->readAll();
            QStringDecoder decoder(QStringDecoder::Utf8);
            const QString text = decoder.decode(body);
            QJsonParseError parseError{};
            const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &parseError);
            // The decoder's error state is tested as well, because invalid UTF-8 is replaced while
            // decoding and could still parse as JSON.
            if (!decoder.hasError() && parseError.error == QJsonParseError::NoError && doc.isObject()
                && hasExpectedTypes(doc.object())) {
                const UpdateInfo info = UpdateInfo::fromManifest(doc.object()).withTrustedUrlOnly();
                // Without a version text or a positive build number the result stays "unavailable"
                // rather than "up to date".
                if (!info.version.isEmpty() && info.build > 0) {
                    // Only build numbers decide, not version texts. With an own build of 40, a
                    // manifest build of 41 is available, while 40 or 39 is up to date.
                    if (BuildConfig::kBuildNumber < info.build) {
                        result.status = UpdateCheckStatus::available;
                        result.info = info;
                    } else {
                        result.status = UpdateCheckStatus::upToDate;
                    }
                }
            }
        }
    } catch (...) {
        result = UpdateCheck{};
    }
    reply->abort();
    // The reply goes before the manager: the manager is its parent and would delete it too,
    // leaving this pointer to delete it a second time.
    reply.reset();
    manager.reset();
    co_return result;
}

Observable<std::optional<UpdateInfo>>& UpdateBannerService::pending()
{
    static Observable<std::optional<UpdateInfo>> notifier;
    return notifier;
}

QCoro::Task<> UpdateBannerService::refresh()
{
    const UpdateCheck result = co_await UpdateCheckService::check();
    // Any other outcome leaves pending() as it is, so a failed check does not take away an update
    // already on offer.
    if (result.status != UpdateCheckStatus::available || !result.info)
        co_return;
    bool ok = false;
    int dismissed = Preferences::store().value(kDismissedKey, 0).toInt(&ok);
    if (!ok)
        dismissed = 0;
    // Dismissing build 41 silences 41 and anything lower; build 42 is offered again.
    if (dismissed < result.info->build)
        pending().set(result.info);
}

QCoro::Task<> UpdateBannerService::dismiss(const UpdateInfo& info)
{
    pending().set(std::nullopt);
    Preferences::store().setValue(kDismissedKey, info.build);
    Preferences::store().sync();
    co_return;
}
