#pragma once

#include <QJsonObject>
#include <QString>

#include <exception>
#include <functional>

// The way up from the lower layers to error reporting and to the wording of errors. The data
// layer and l10n report here; what is installed at start-up (the error-report service, the data
// layer's wording) does the work. Nothing installed: reports and breadcrumbs are dropped, and an
// error is worded by failureText.
class FailureHook {
public:
    using Reporter = std::function<void(const QString& site, const std::exception_ptr& error)>;
    using Breadcrumbs = std::function<void(const QString& message, const QString& category, const QJsonObject& data)>;
    using Wording = std::function<QString(const std::exception_ptr& error)>;

    static void setReporter(Reporter reporter);
    static void setBreadcrumbs(Breadcrumbs breadcrumbs);
    static void setWording(Wording wording);

    // Reports a failure the app survived (site tag such as "sync.cycle"); answers whether a
    // reporter took it. Never throws.
    static bool report(const QString& site, const std::exception_ptr& error);
    // report, and a warning in the log when no reporter is installed.
    static void reportOrLog(const QString& site, const std::exception_ptr& error);
    static void breadcrumb(const QString& message, const QString& category, const QJsonObject& data = {});
    static QString word(const std::exception_ptr& error);
};
