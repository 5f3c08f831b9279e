/*
 * The start link and later links from DeepLinkChannel go through the same _handle, which passes a
 * non-blank code to PendingInviteService::save and drops other links without an error.
 */
#include "core/services/deep_link_service.h"

#include "core/services/pending_invite_service.h"
#include "platform/deep_link_channel.h"

#include <QUrl>
#include <QUrlQuery>

QCoro::Task<> DeepLinkService::init()
{
    auto& channel = DeepLinkChannel::instance();
    try {
        if (const auto link = channel.initialLink())
            co_await _handle(*link);
    } catch (...) {
        // A bad start link never stops start-up.
    }
    static bool listening = false;
    if (!listening) {
        listening = true;
        // The link is passed by value, so the coroutine keeps its own copy if the save suspends
        // after the signal's reference has ended.
        QObject::connect(&channel, &DeepLinkChannel::linkReceived, &channel, [](const QString& link) {
            [](QString l) -> QCoro::Task<> {
                try {
                    co_await DeepLinkService::_handle(l);
                } catch (...) {
                }
            }(link);
        });
    }
}

QCoro::Task<> DeepLinkService::_handle(const QString& link)
{
    const QUrl url(link);
    if (url.scheme().compare(QLatin1String("tolvane"), Qt::CaseInsensitive) != 0
        || url.host().compare(QLatin1String("join"), Qt::CaseInsensitive) != 0)
        co_return;
    const QUrlQuery query(url);
    if (!query.hasQueryItem(QStringLiteral("code")))
        co_return;
    // Decoding precedes trimming, so "%20AB12%20" becomes "AB12" and "%20" alone counts as blank.
    const QString code = query.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded).trimmed();
    if (code.isEmpty())
        co_return;
    co_await PendingInviteService::save(code);
}
