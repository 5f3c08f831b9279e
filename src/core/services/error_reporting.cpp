#include "core/services/error_reporting.h"

#include "ground/build_config.h"
#include "ground/failure_hook.h"
#include "ground/failures.h"
#include "platform/sentry_client.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QPointer>
#include <QRegularExpression>
#include <QtGlobal>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <typeinfo>

#if __has_include(<cxxabi.h>)
#include <cxxabi.h>
#define TOLVANE_HAS_CXXABI 1
#endif

namespace {
const QString kEnvironment = QStringLiteral("windows");
constexpr int kMaxQueuedReports = 100;
// Longer than the client's transfer time-out, so a hanging service still gives an answer.
constexpr std::chrono::milliseconds kTestEventWait{35000};

struct State {
    bool enabled = false;
    QPointer<SentryClient> client;
};

State& state()
{
    static State s;
    return s;
}

SentryClient* liveClient()
{
    State& s = state();
    return s.enabled ? s.client.data() : nullptr;
}

// The value in a database detail "Key (columns)=(value)".
const QRegularExpression& keyDetail()
{
    static const QRegularExpression re(QStringLiteral("(Key \\([^)]*\\)=\\()[^)]*(\\))"));
    return re;
}

// \w is spelled out as the ASCII word characters it stands for in the service's own scrubbing rules.
const QRegularExpression& email()
{
    static const QRegularExpression re(QStringLiteral("[A-Za-z0-9_.+-]+@[A-Za-z0-9_-]+(\\.[A-Za-z0-9_-]+)+"));
    return re;
}

// Six or more ASCII or Myanmar digits, optionally led by "+", optionally split by single
// white-space characters (the full Unicode set, spelled out) or hyphens.
const QRegularExpression& longNumber()
{
    static const QRegularExpression re(QStringLiteral(
        "[+]?[0-9\\x{1040}-\\x{1049}]"
        "(?:[\\t\\n\\x{0B}\\f\\r \\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}\\x{3000}\\x{FEFF}-]?"
        "[0-9\\x{1040}-\\x{1049}]){5,}"));
    return re;
}

// A signed token: three base64url segments joined by dots (the backend's access tokens).
const QRegularExpression& signedToken()
{
    static const QRegularExpression re(QStringLiteral(
        "(?<![A-Za-z0-9_-])[A-Za-z0-9_-]{10,}\\.[A-Za-z0-9_-]{10,}\\.[A-Za-z0-9_-]{10,}(?![A-Za-z0-9_-])"));
    return re;
}

// A base64 or base64url secret: 32 or more such characters holding upper- and lower-case
// letters and digits (refresh tokens, keys), optionally padded. Identifiers in snake_case and
// UUIDs lack one of the three and stay.
const QRegularExpression& base64Secret()
{
    static const QRegularExpression re(QStringLiteral(
        "(?<![A-Za-z0-9+/_-])(?=[A-Za-z0-9+/_-]*[A-Z])(?=[A-Za-z0-9+/_-]*[a-z])(?=[A-Za-z0-9+/_-]*[0-9])"
        "[A-Za-z0-9+/_-]{32,}={0,2}(?![A-Za-z0-9+/_=-])"));
    return re;
}

// A hexadecimal secret: 32 or more hex digits in one run (verifiers, hashes, keys).
const QRegularExpression& hexSecret()
{
    static const QRegularExpression re(QStringLiteral("(?<![A-Za-z0-9])[0-9A-Fa-f]{32,}(?![A-Za-z0-9])"));
    return re;
}

void redactField(QJsonObject& object, const QString& key)
{
    const auto it = object.find(key);
    if (it != object.end() && it->isString())
        *it = ErrorReporting::redact(it->toString());
}

QJsonObject scrubBreadcrumb(QJsonObject crumb)
{
    const auto data = crumb.find(QStringLiteral("data"));
    if (data != crumb.end() && data->isObject()) {
        const QJsonObject all = data->toObject();
        QJsonObject kept;
        for (auto it = all.begin(); it != all.end(); ++it) {
            if (ErrorReporting::kKeptBreadcrumbKeys.contains(it.key()))
                kept.insert(it.key(), it.value());
        }
        *data = kept;
    } else if (data != crumb.end() && !data->isNull()) {
        crumb.erase(data);  // data that is not a map has no keys to keep
    }
    return crumb;
}

// Applies fn to every object of a list that sits either directly under key or under key.values.
template <typename Fn>
void forEachListed(QJsonObject& event, const QString& key, Fn fn)
{
    const auto slot = event.find(key);
    if (slot == event.end())
        return;
    const auto mapArray = [&](QJsonArray list) {
        for (qsizetype i = 0; i < list.size(); ++i) {
            if (list.at(i).isObject())
                list[i] = fn(list.at(i).toObject());
        }
        return list;
    };
    if (slot->isArray()) {
        *slot = mapArray(slot->toArray());
    } else if (slot->isObject()) {
        QJsonObject holder = slot->toObject();
        const auto values = holder.find(QStringLiteral("values"));
        if (values != holder.end() && values->isArray())
            *values = mapArray(values->toArray());
        *slot = holder;
    }
}

// The text of a failure as a report shows it; a backend refusal adds its code, details and hint.
QString reportText(const std::exception_ptr& error)
{
    QString text = failureText(error);
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const BackendRefusal& refusal) {
        QStringList parts;
        if (refusal.status() > 0)
            parts << QStringLiteral("status: %1").arg(refusal.status());
        if (!refusal.code().isEmpty())
            parts << QStringLiteral("code: ") + refusal.code();
        if (!refusal.details().isEmpty())
            parts << QStringLiteral("details: ") + refusal.details();
        if (!refusal.hint().isEmpty())
            parts << QStringLiteral("hint: ") + refusal.hint();
        if (!parts.isEmpty())
            text += QStringLiteral(" (") + parts.join(QStringLiteral(", ")) + QLatin1Char(')');
    } catch (const AuthFailure& failure) {
        if (!failure.code().isEmpty())
            text += QStringLiteral(" (code: ") + failure.code() + QLatin1Char(')');
    } catch (...) {
    }
    return text;
}

QString readableTypeName(const std::type_info& type)
{
    QString name;
#ifdef TOLVANE_HAS_CXXABI
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    name = QString::fromUtf8(status == 0 && demangled ? demangled.get() : type.name());
#else
    name = QString::fromUtf8(type.name());
    for (const char* prefix : {"class ", "struct "}) {
        if (name.startsWith(QLatin1String(prefix)))
            name.remove(0, int(qstrlen(prefix)));
    }
#endif
    return name;
}
}  // namespace

void ErrorReporting::start() { start(BuildConfig::errorReportEndpoint()); }

void ErrorReporting::start(const QString& endpoint)
{
    State& s = state();
    if (s.client) {
        s.client->setDsn(endpoint);
        return;
    }
    if (!QCoreApplication::instance()) {
        qWarning("Error reporting needs the application object; it stays off.");
        return;
    }
    SentryClient::Options options;
    options.dsn = endpoint;
    options.release = BuildConfig::kReleaseTag;
    options.environment = kEnvironment;
    options.maxQueueSize = kMaxQueuedReports;
    options.beforeSend = &ErrorReporting::scrub;
    s.client = new SentryClient(std::move(options), QCoreApplication::instance());
    s.enabled = true;
    FailureHook::setReporter([](const QString& site, const std::exception_ptr& error) { ErrorReporting::report(site, error); });
    FailureHook::setBreadcrumbs([](const QString& message, const QString& category, const QJsonObject& data) {
        ErrorReporting::breadcrumb(message, category, data);
    });
}

QCoro::Task<> ErrorReporting::runWithReporting(std::function<QCoro::Task<>()> appRunner)
{
    start();
    if (appRunner)
        co_await appRunner();
}

QCoro::Task<> ErrorReporting::capture(std::exception_ptr error, QString stackTrace, QString site)
{
    report(site, error, stackTrace);
    co_return;
}

void ErrorReporting::report(const QString& site, const std::exception_ptr& error, const QString& stackTrace)
{
    SentryClient* client = liveClient();
    if (!client)
        return;
    QJsonObject tags;
    if (!site.isEmpty())
        tags.insert(QStringLiteral("site"), site);
    client->captureException(typeName(error), reportText(error), stackTrace.split(QLatin1Char('\n'), Qt::SkipEmptyParts), tags);
}

void ErrorReporting::breadcrumb(const QString& message, const QString& category, const QJsonObject& data)
{
    if (SentryClient* client = liveClient())
        client->addBreadcrumb(message, category, data, QStringLiteral("info"));
}

void ErrorReporting::setShop(const QString& shopId)
{
    SentryClient* client = liveClient();
    if (!client)
        return;
    client->setUser(shopId.isEmpty() ? QJsonObject{} : QJsonObject{{QStringLiteral("id"), shopId}});
}

bool ErrorReporting::isEnabled() { return state().enabled; }

QCoro::Task<bool> ErrorReporting::sendTestEvent()
{
    QPointer<SentryClient> client = liveClient();
    if (!client)
        co_return false;
    const QString id = client->captureMessage(kTestEventMessage, QStringLiteral("info"),
                                              QJsonObject{{QStringLiteral("site"), kTestEventSite}});
    if (id == SentryClient::kEmptyEventId)
        co_return false;
    co_return co_await client->waitForDelivery(id, kTestEventWait);
}

QString ErrorReporting::redact(const QString& text)
{
    QString out = text;
    // Secrets first: their digits are not numbers of a person.
    out.replace(signedToken(), QStringLiteral("[token]"));
    out.replace(base64Secret(), QStringLiteral("[secret]"));
    out.replace(hexSecret(), QStringLiteral("[secret]"));
    out.replace(keyDetail(), QStringLiteral("\\1…\\2"));
    out.replace(email(), QStringLiteral("[email]"));
    out.replace(longNumber(), QStringLiteral("[number]"));
    return out;
}

QJsonObject ErrorReporting::scrub(QJsonObject event)
{
    // 1. Breadcrumb data keeps only the harmless keys.
    forEachListed(event, QStringLiteral("breadcrumbs"), scrubBreadcrumb);

    // 2. Exception texts.
    forEachListed(event, QStringLiteral("exception"), [](QJsonObject exception) {
        redactField(exception, QStringLiteral("value"));
        return exception;
    });

    // 3. The message, in whichever form it was given.
    const auto message = event.find(QStringLiteral("message"));
    if (message != event.end()) {
        if (message->isString()) {
            *message = redact(message->toString());
        } else if (message->isObject()) {
            QJsonObject m = message->toObject();
            redactField(m, QStringLiteral("formatted"));
            redactField(m, QStringLiteral("message"));
            *message = m;
        }
    }

    // 4. Breadcrumb messages.
    forEachListed(event, QStringLiteral("breadcrumbs"), [](QJsonObject crumb) {
        redactField(crumb, QStringLiteral("message"));
        return crumb;
    });
    return event;
}

QString ErrorReporting::typeName(const std::exception_ptr& error)
{
    if (!error)
        return QStringLiteral("Error");
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return readableTypeName(typeid(e));
    } catch (...) {
        return QStringLiteral("UnknownException");
    }
}

SentryClient* ErrorReporting::client() { return liveClient(); }
