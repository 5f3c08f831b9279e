/*
 * Fetches a JSON manifest, compares its build number with the running one and keeps a shared
 * notice of a newer build. check() leaves its result at the default for every failure, from a
 * missing address to an unusable manifest, so callers look only at the status. refresh() publishes
 * a newer build through pending() unless the user has dismissed it, and dismiss() withdraws the
 * notice and stores that build number in the preferences.
 */
#include "core/update_check_service.h"

#include "core/build_config.h"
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

std::optional<QString>& manifestOverride()
{
    static std::optional<QString> url;
    return url;
}
}  // namespace

void UpdateCheckService::setManifestUrl(const QString& url) { manifestOverride() = url; }

QCoro::Task<UpdateCheck> UpdateCheckService::check()
{
    // An override that has been set wins even when it is empty, and then nothing is fetched.
    const QString address = manifestOverride() ? *manifestOverride() : BuildConfig::updateManifestUrl();
    UpdateCheck result;
    if (address.isEmpty())
        co_return result;

    // A client of its own for each check, closed before the result is returned.
    auto manager = std::make_unique<QNetworkAccessManager>();
    QNetworkRequest request{QUrl(address)};
    // Qt restarts this timeout whenever bytes move, so a slow trickle could go on for long; the
    // single shot below limits the whole transfer.
    request.setTransferTimeout(kStepTimeoutMs);
    // Follows redirects, but not from https down to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    std::unique_ptr<QNetworkReply> reply(manager->get(request));
    // Three steps of at most 8 seconds each: connect, response head, body.
    QTimer::singleShot(3 * kStepTimeoutMs, reply.get(), [r = reply.get()] { r->abort(); });
    // Waits 25 seconds, one more than the abort at 24, so that the abort is what ends a stuck
    // request.
    co_await qCoro(reply.get()).waitForFinished(std::chrono::milliseconds(3 * kStepTimeoutMs + 1000));

    try {
        if (reply->error() == QNetworkReply::NoError
            && reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200) {
            const QByteArray body = reply->readAll();
            // Kept as an object for its error flag: bad bytes decode to replacement characters,
            // which could still parse as JSON.
            QStringDecoder decoder(QStringDecoder::Utf8);
            const QString text = decoder.decode(body);
            QJsonParseError parseError{};
            const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &parseError);
            if (!decoder.hasError() && parseError.error == QJsonParseError::NoError && doc.isObject()) {
                const UpdateInfo info = UpdateInfo::fromManifest(doc.object()).withTrustedUrlOnly();
                if (!info.version.isEmpty() && info.build > 0) {
                    // With build 40 running, a manifest with 41 is available, while 40 or 39 is up
                    // to date and carries no info.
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
    // The manager is the reply's QObject parent and would delete it too, so the reply must go
    // first.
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
    if (result.status != UpdateCheckStatus::available || !result.info)
        co_return;
    bool ok = false;
    int dismissed = Preferences::store().value(kDismissedKey, 0).toInt(&ok);
    // A stored value that is not a number counts as nothing dismissed.
    if (!ok)
        dismissed = 0;
    // After dismissing 41, build 41 stays hidden and 42 is shown.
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
