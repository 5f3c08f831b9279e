#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>

class SentryClient;

// The one door to the error-report service. Reports carry a site tag, lowerCamelCase words
// joined by dots ("sync.cycle", "shopProfile.load"); the user named on them is the current
// shop (its id), never a person. Every event is scrubbed before it leaves the device:
// breadcrumb data keeps only a few harmless keys, and database key details, e-mail addresses
// and long numbers are masked in exception texts, messages and breadcrumb messages.
// Every operation does nothing until the client has been started.
class ErrorReporting {
public:
    static inline const QStringList kKeptBreadcrumbKeys = {
        QStringLiteral("kind"),     QStringLiteral("table"), QStringLiteral("status"), QStringLiteral("count"),
        QStringLiteral("attempts"), QStringLiteral("phase"), QStringLiteral("code"),   QStringLiteral("online"),
    };
    static inline const QString kTestEventMessage = QStringLiteral("Test report from Tolvane");
    static inline const QString kTestEventSite = QStringLiteral("diagnostics.testEvent");

    // Starts the client with the build's error-report endpoint (none configured: events are
    // built and scrubbed but nothing is sent) and routes the screens' unexpected failures here.
    static void start();
    // The same with a given endpoint. A later call only points the running client elsewhere.
    static void start(const QString& endpoint);

    // Starts the client, then runs the application's start-up inside it.
    static QCoro::Task<> runWithReporting(std::function<QCoro::Task<>()> appRunner);

    // Reports a failure the app survived. The stack trace, when there is one, is its printed
    // text, innermost call first. Queues the report and returns at once.
    static QCoro::Task<> capture(std::exception_ptr error, QString stackTrace, QString site);
    static void report(const QString& site, const std::exception_ptr& error, const QString& stackTrace = {});

    static void breadcrumb(const QString& message, const QString& category, const QJsonObject& data = {});

    // Names the shop on later reports; an empty id removes the report user.
    static void setShop(const QString& shopId);

    static bool isEnabled();

    // Sends "Test report from Tolvane" and answers whether the service took it.
    static QCoro::Task<bool> sendTestEvent();

    // Masks database key details, e-mail addresses and long numbers, in that order.
    static QString redact(const QString& text);
    // The before-send hook: applied to every event before it is queued for sending.
    static QJsonObject scrub(QJsonObject event);

    // The exception type name shown on a report.
    static QString typeName(const std::exception_ptr& error);

    // The running client (null before start); tests read its queue.
    static SentryClient* client();
};
