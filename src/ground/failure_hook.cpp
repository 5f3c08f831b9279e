/*
 * Keeps three replaceable callbacks in one shared struct and forwards calls to them, swallowing
 * whatever they throw. With no callback set, report answers false, a breadcrumb is dropped and
 * word falls back to failureText.
 */
#include "ground/failure_hook.h"

#include "ground/failures.h"

#include <QDebug>

#include <utility>

namespace {
struct Hooks {
    FailureHook::Reporter reporter;
    FailureHook::Breadcrumbs breadcrumbs;
    FailureHook::Wording wording;
};

Hooks& hooks()
{
    // Built on first use, so a setter may run even during static initialisation.
    static Hooks h;
    return h;
}
}  // namespace

void FailureHook::setReporter(Reporter reporter) { hooks().reporter = std::move(reporter); }
void FailureHook::setBreadcrumbs(Breadcrumbs breadcrumbs) { hooks().breadcrumbs = std::move(breadcrumbs); }
void FailureHook::setWording(Wording wording) { hooks().wording = std::move(wording); }

bool FailureHook::report(const QString& site, const std::exception_ptr& error)
{
    if (!hooks().reporter)
        return false;
    // A reporter that throws still counts as having taken the error, so reportOrLog writes no
    // warning then.
    try {
        hooks().reporter(site, error);
    } catch (...) {
    }
    return true;
}

void FailureHook::reportOrLog(const QString& site, const std::exception_ptr& error)
{
    if (!report(site, error))
        qWarning().noquote() << site << failureText(error);
}

void FailureHook::breadcrumb(const QString& message, const QString& category, const QJsonObject& data)
{
    if (!hooks().breadcrumbs)
        return;
    try {
        hooks().breadcrumbs(message, category, data);
    } catch (...) {
    }
}

QString FailureHook::word(const std::exception_ptr& error)
{
    if (hooks().wording) {
        // A wording that throws falls through to failureText below.
        try {
            return hooks().wording(error);
        } catch (...) {
        }
    }
    return failureText(error);
}
