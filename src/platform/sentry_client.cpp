/*
 * Turns errors and messages into Sentry JSON events and posts them over HTTP one at a time.
 * captureException and captureMessage shape an event and hand it to captureEvent, which completes
 * it, runs the hook and appends the envelope to m_queue. sendNext posts the head of that queue.
 * onReplyFinished then removes it or, after a temporary failure, leaves it there and starts the
 * retry timer, which calls sendNext again. A set m_inFlight keeps a second post from starting.
 * deliveryFinished reports how an attempt ended, and waitForDelivery listens to it.
 */
#include "platform/sentry_client.h"

#include "ground/signal_wait.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSysInfo>
#include <QTimer>
#include <QUuid>

#include <algorithm>

namespace {
const QString kSdkName = QStringLiteral("tolvane.qt");
const QString kSdkVersion = QStringLiteral("1.0.0");
constexpr int kTransferTimeoutMs = 30000;

bool isLoopbackHost(const QString& host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

QString nowUtc() { return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs); }
}  // namespace

QUrl SentryDsn::envelopeUrl() const
{
    QUrl url;
    url.setScheme(scheme);
    url.setHost(host);
    if (port > 0)
        url.setPort(port);
    QString path = QStringLiteral("/");
    if (!pathPrefix.isEmpty())
        path += pathPrefix + QLatin1Char('/');
    url.setPath(path + QStringLiteral("api/") + projectId + QStringLiteral("/envelope/"));
    return url;
}

QByteArray SentryDsn::authHeader(const QString& clientName) const
{
    return QStringLiteral("Sentry sentry_version=7, sentry_client=%1, sentry_key=%2").arg(clientName, publicKey).toUtf8();
}

SentryDsn SentryDsn::parse(const QString& text)
{
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || url.userName().isEmpty())
        return {};
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("https") && !(scheme == QLatin1String("http") && isLoopbackHost(url.host())))
        return {};
    // The key goes into a header and the segments into a URL path, so both are held to plain
    // characters. Unlike $, \z does not accept a trailing line break.
    static const QRegularExpression plainPart(QStringLiteral("\\A[A-Za-z0-9_-]+\\z"));
    if (!plainPart.match(url.userName()).hasMatch())
        return {};

    QStringList segments = url.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (segments.isEmpty())
        return {};
    for (const QString& segment : segments) {
        if (!plainPart.match(segment).hasMatch())
            return {};
    }

    SentryDsn dsn;
    // The path /errors/42 gives projectId "42" and pathPrefix "errors". The project has to be
    // taken off before the join, or it would show up in the prefix too.
    dsn.projectId = segments.takeLast();
    dsn.pathPrefix = segments.join(QLatin1Char('/'));
    dsn.scheme = scheme;
    dsn.publicKey = url.userName();
    dsn.host = url.host();
    dsn.port = url.port();
    return dsn;
}

SentryClient::SentryClient(Options options, QObject* parent)
    : QObject(parent),
      m_options(std::move(options)),
      m_net(new QNetworkAccessManager(this)),
      m_retryTimer(new QTimer(this))
{
    m_retryTimer->setSingleShot(true);
    connect(m_retryTimer, &QTimer::timeout, this, &SentryClient::sendNext);
    setDsn(m_options.dsn);
}

SentryClient::~SentryClient()
{
    // abort() emits finished at once; without the disconnect, onReplyFinished would run in the
    // middle of destruction and could start the timer or emit.
    if (m_inFlight) {
        m_inFlight->disconnect(this);
        m_inFlight->abort();
    }
}

void SentryClient::setDsn(const QString& dsn)
{
    m_options.dsn = dsn;
    m_dsn = SentryDsn::parse(dsn);
    // A receiver on this machine is reached directly, whatever proxy the environment names.
    if (m_dsn.isValid() && isLoopbackHost(m_dsn.host))
        m_net->setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    else
        m_net->setProxy(QNetworkProxy(QNetworkProxy::DefaultProxy));
    // Queued envelopes hold no endpoint, so they can go to the new one, without the pause built up
    // by the old. If a post is still running, its onReplyFinished carries the queue on instead.
    if (m_dsn.isValid() && !m_queue.isEmpty() && !m_inFlight) {
        m_retryTimer->stop();
        m_nextRetry = m_firstRetry;
        sendNext();
    }
}

void SentryClient::setRetryDelays(std::chrono::milliseconds first, std::chrono::milliseconds longest)
{
    m_firstRetry = first;
    m_longestRetry = std::max(first, longest);
    m_nextRetry = first;
}

void SentryClient::addBreadcrumb(const QString& message, const QString& category, const QJsonObject& data,
                                 const QString& level)
{
    QJsonObject crumb{
        {QStringLiteral("timestamp"), nowUtc()},
        {QStringLiteral("type"), QStringLiteral("default")},
        {QStringLiteral("level"), level},
    };
    if (!message.isEmpty())
        crumb.insert(QStringLiteral("message"), message);
    if (!category.isEmpty())
        crumb.insert(QStringLiteral("category"), category);
    if (!data.isEmpty())
        crumb.insert(QStringLiteral("data"), data);
    m_breadcrumbs.append(crumb);
    // The oldest go first; a limit of zero or less keeps none. captureEvent does not clear the
    // list, so successive events repeat the breadcrumbs they share.
    while (m_breadcrumbs.size() > std::max(0, m_options.maxBreadcrumbs))
        m_breadcrumbs.removeFirst();
}

QString SentryClient::captureException(const QString& type, const QString& value, const QStringList& frames,
                                       const QJsonObject& tags)
{
    QJsonObject exception{{QStringLiteral("type"), type}, {QStringLiteral("value"), value}};
    if (!frames.isEmpty()) {
        // The service lists frames outermost first.
        QJsonArray list;
        // Walking backwards turns {"inner", " ", "main"} into main, inner; the blank line gives no
        // frame.
        for (auto it = frames.crbegin(); it != frames.crend(); ++it) {
            const QString line = it->trimmed();
            if (!line.isEmpty())
                list.append(QJsonObject{{QStringLiteral("function"), line}});
        }
        if (!list.isEmpty())
            exception.insert(QStringLiteral("stacktrace"), QJsonObject{{QStringLiteral("frames"), list}});
    }
    QJsonObject event{
        {QStringLiteral("level"), QStringLiteral("error")},
        {QStringLiteral("exception"), QJsonObject{{QStringLiteral("values"), QJsonArray{exception}}}},
    };
    if (!tags.isEmpty())
        event.insert(QStringLiteral("tags"), tags);
    return captureEvent(event);
}

QString SentryClient::captureMessage(const QString& message, const QString& level, const QJsonObject& tags)
{
    QJsonObject event{
        {QStringLiteral("level"), level},
        {QStringLiteral("message"), QJsonObject{{QStringLiteral("formatted"), message}}},
    };
    if (!tags.isEmpty())
        event.insert(QStringLiteral("tags"), tags);
    return captureEvent(event);
}

QString SentryClient::captureEvent(QJsonObject event)
{
    // The event being posted still sits in the queue and counts towards the limit: with a limit of
    // 2, one in flight and one waiting, a third is refused.
    if (!m_dsn.isValid() || m_queue.size() >= std::max(0, m_options.maxQueueSize))
        return kEmptyEventId;

    const QString eventId = QUuid::createUuid().toString(QUuid::Id128);
    event.insert(QStringLiteral("event_id"), eventId);
    event.insert(QStringLiteral("timestamp"), nowUtc());
    event.insert(QStringLiteral("platform"), QStringLiteral("native"));
    if (!event.contains(QStringLiteral("level")))
        event.insert(QStringLiteral("level"), QStringLiteral("error"));
    if (!m_options.release.isEmpty())
        event.insert(QStringLiteral("release"), m_options.release);
    if (!m_options.environment.isEmpty())
        event.insert(QStringLiteral("environment"), m_options.environment);
    event.insert(QStringLiteral("sdk"), QJsonObject{{QStringLiteral("name"), kSdkName}, {QStringLiteral("version"), kSdkVersion}});
    event.insert(QStringLiteral("contexts"),
                 QJsonObject{{QStringLiteral("os"), QJsonObject{{QStringLiteral("name"), QSysInfo::productType()},
                                                                {QStringLiteral("version"), QSysInfo::productVersion()}}}});
    if (!m_user.isEmpty())
        event.insert(QStringLiteral("user"), m_user);
    if (!m_breadcrumbs.isEmpty())
        event.insert(QStringLiteral("breadcrumbs"), QJsonObject{{QStringLiteral("values"), m_breadcrumbs}});

    // The hook runs after the user, breadcrumbs and contexts are in place, so it sees them, and
    // before the envelope is built, so its changes reach the stored bytes.
    if (m_options.beforeSend) {
        try {
            event = m_options.beforeSend(std::move(event));
        } catch (...) {
            // A hook that fails cannot vouch for what it would have removed: the event stays here.
            return kEmptyEventId;
        }
        if (event.isEmpty())
            return kEmptyEventId;
    }

    m_queue.append(Pending{eventId, envelopeFor(eventId, event)});
    // During a post or a retry pause the new event just waits its turn; sending now would cut the
    // pause short.
    if (!m_inFlight && !m_retryTimer->isActive())
        sendNext();
    return eventId;
}

QByteArray SentryClient::envelopeFor(const QString& eventId, const QJsonObject& event)
{
    // The envelope is three lines: header, item header, payload. Compact JSON holds no line
    // breaks, so the newlines added below separate them cleanly. The length counts the payload's
    // UTF-8 bytes without the closing newline.
    const QByteArray payload = QJsonDocument(event).toJson(QJsonDocument::Compact);
    const QJsonObject header{
        {QStringLiteral("event_id"), eventId},
        {QStringLiteral("sdk"), QJsonObject{{QStringLiteral("name"), kSdkName}, {QStringLiteral("version"), kSdkVersion}}},
    };
    const QJsonObject itemHeader{
        {QStringLiteral("type"), QStringLiteral("event")},
        {QStringLiteral("length"), payload.size()},
        {QStringLiteral("content_type"), QStringLiteral("application/json")},
    };
    QByteArray envelope = QJsonDocument(header).toJson(QJsonDocument::Compact);
    envelope += '\n';
    envelope += QJsonDocument(itemHeader).toJson(QJsonDocument::Compact);
    envelope += '\n';
    envelope += payload;
    envelope += '\n';
    return envelope;
}

void SentryClient::sendNext()
{
    if (m_inFlight || m_queue.isEmpty() || !m_dsn.isValid())
        return;
    QNetworkRequest request(m_dsn.envelopeUrl());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-sentry-envelope"));
    request.setRawHeader(QByteArrayLiteral("X-Sentry-Auth"), m_dsn.authHeader(kSdkName + QLatin1Char('/') + kSdkVersion));
    request.setTransferTimeout(kTransferTimeoutMs);
    // Redirects are not followed, so a 3xx answer reaches onReplyFinished as such and the event is
    // dropped.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    m_inFlight = m_net->post(request, m_queue.first().envelope);
    QNetworkReply* reply = m_inFlight;
    connect(reply, &QNetworkReply::finished, this, [this, reply] { onReplyFinished(reply); });
}

void SentryClient::onReplyFinished(QNetworkReply* reply)
{
    reply->deleteLater();
    if (reply != m_inFlight)
        return;
    m_inFlight = nullptr;
    if (m_queue.isEmpty())
        return;
    const QString eventId = m_queue.first().eventId;

    const QVariant statusAttr = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // No HTTP status means that no answer arrived, as with a failed connection; the 0 leads to the
    // retry branch.
    const int status = statusAttr.isValid() ? statusAttr.toInt() : 0;

    if (status >= 200 && status < 300) {
        m_queue.removeFirst();
        m_nextRetry = m_firstRetry;
        // A slot may capture a new event during the emit. m_inFlight is already null, so that can
        // start the next post, and the sendNext below then returns at once.
        emit deliveryFinished(eventId, true);
        sendNext();
        return;
    }
    if (status == 0 || status == 429 || status >= 500) {
        // Not reached, or asked to come back later: the event keeps its place.
        int retryAfter = 0;
        // A Retry-After that is missing or given as a date reads as 0, and retryLater falls back
        // to its own pause.
        if (status == 429)
            retryAfter = reply->rawHeader(QByteArrayLiteral("Retry-After")).trimmed().toInt();
        // The timer starts before the emit, so an event captured by a slot waits behind the pause
        // instead of being posted at once.
        retryLater(retryAfter);
        emit deliveryFinished(eventId, false);
        return;
    }
    // Refused for good (malformed, too large, wrong key, redirected): sending it again would not help.
    m_queue.removeFirst();
    emit deliveryFinished(eventId, false);
    sendNext();
}

// With the default delays the pauses run 5, 10, 20, 40, 80, 160 and then 300 s. A Retry-After of
// 60 replaces the current pause and one of 600 is cut to 300; the doubling advances in both cases.
void SentryClient::retryLater(int retryAfterSeconds)
{
    std::chrono::milliseconds delay = m_nextRetry;
    if (retryAfterSeconds > 0)
        delay = std::chrono::milliseconds(qint64(retryAfterSeconds) * 1000);
    delay = std::min(delay, m_longestRetry);
    m_nextRetry = std::min(m_nextRetry * 2, m_longestRetry);
    m_retryTimer->start(delay);
}

QCoro::Task<bool> SentryClient::waitForDelivery(QString eventId, std::chrono::milliseconds timeout)
{
    if (eventId.isEmpty() || eventId == kEmptyEventId)
        co_return false;
    // An event no longer queued will signal nothing more, so the answer is false at once, even if
    // it was accepted earlier.
    const bool queued = std::any_of(m_queue.cbegin(), m_queue.cend(), [&](const Pending& p) { return p.eventId == eventId; });
    if (!queued)
        co_return false;
    QDeadlineTimer deadline(timeout);
    // Signals for other events wake the loop too; each round waits just for what is left of the
    // deadline, so they do not extend the timeout.
    while (!deadline.hasExpired()) {
        // Named, not a temporary inside the co_await (GCC 12 mishandles those).
        SignalWait delivered(this, &SentryClient::deliveryFinished,
                             std::chrono::milliseconds(std::max<qint64>(1, deadline.remainingTime())));
        const auto result = co_await delivered;
        if (!result)
            co_return false;
        const auto& [id, accepted] = *result;
        // A temporary failure also ends the wait with false, though the event stays queued for
        // another try.
        if (id == eventId)
            co_return accepted;
    }
    co_return false;
}
