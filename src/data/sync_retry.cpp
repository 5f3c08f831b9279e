/*
 * Judges the exception of a failed send by its type, then by its refusal code, and last by its
 * text. isTransient decides whether a retry makes sense at all, and isStuck then ends the retries
 * of an op that has used up its attempts. The other two tests look only at a BackendRefusal, so
 * any other exception gives false.
 */
#include "data/sync_retry.h"

#include "data/connectivity_service.h"
#include "data/outbox_op.h"
#include "ground/failures.h"

#include <QStringList>

#include <algorithm>

namespace {

// Compared whole with what refusalCode returns. HTTP statuses stand beside database codes because
// a refusal without a code is known by its status.
const QStringList kTransientCodes = {
    "408",   "425",   "429",   "500",   "502",   "503",   "504",   "522",      "524",      "40001", "40P01",
    "53200", "53300", "55P03", "57014", "57P01", "57P02", "57P03", "58030", "PGRST301", "PGRST303",
};

// Kept in lower case, because the failure text is lowered before the search.
const QStringList kTransientPhrases = {
    "is already being applied", "jwt expired",         "jwt is expired",      "token is expired",
    "invalid refresh token",    "statement timeout",   "canceling statement", "too many connections",
    "deadlock detected",        "could not serialize access", "server is starting up", "terminating connection",
    "service unavailable",      "bad gateway",         "gateway timeout",     "too many requests",
};

// The error must not be null, since std::rethrow_exception requires one; isTransient checks that
// first.
bool isAuthFailure(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const AuthFailure&) {
        return true;
    } catch (...) {
    }
    return false;
}

// The code of a REST refusal (its HTTP status when the body named none), or nothing.
std::optional<QString> refusalCode(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const BackendRefusal& e) {
        // A status of 503 with an empty code gives "503"; once the body names a code, the status
        // is no longer looked at here.
        return e.code().isEmpty() ? QString::number(e.status()) : e.code();
    } catch (...) {
    }
    return std::nullopt;
}

}  // namespace

bool SyncRetry::isTransient(const std::exception_ptr& error)
{
    if (!error)
        return false;
    if (ConnectivityService::isNetworkError(error))
        return true;
    if (const auto code = refusalCode(error)) {
        // Any five-character code beginning with 08 counts, so "08006" passes and "080" does not.
        if (kTransientCodes.contains(*code) || (code->size() == 5 && code->startsWith(QLatin1String("08"))))
            return true;
    }
    if (isAuthFailure(error))
        return true;
    const QString text = failureText(error).toLower();
    return std::any_of(kTransientPhrases.begin(), kTransientPhrases.end(),
                       [&](const QString& phrase) { return text.contains(phrase); });
}

bool SyncRetry::isStuck(const OutboxOp& op, const std::exception_ptr& error)
{
    if (ConnectivityService::isNetworkError(error) || isAuthFailure(error))
        return false;
    // Token troubles can also arrive as something other than an AuthFailure, so the text is
    // searched too.
    const QString text = failureText(error).toLower();
    if (text.contains(QLatin1String("jwt")) || text.contains(QLatin1String("token")))
        return false;
    // With a limit of 24, an op with 23 counted attempts goes on and one with 24 is stuck.
    return op.attempts >= kMaxCountedAttempts;
}

bool SyncRetry::isMembershipRefusal(const std::exception_ptr& error)
{
    if (!error)
        return false;
    try {
        std::rethrow_exception(error);
    } catch (const BackendRefusal& refusal) {
        return refusal.status() == 403 && refusal.code() == u"42501";
    } catch (...) {
        return false;
    }
}

bool SyncRetry::isSessionRefusal(const std::exception_ptr& error)
{
    if (!error)
        return false;
    try {
        std::rethrow_exception(error);
    } catch (const BackendRefusal& refusal) {
        static const QStringList codes{QStringLiteral("PGRST301"), QStringLiteral("PGRST302"), QStringLiteral("PGRST303")};
        // Either sign is enough: a 401 with any code, or one of these codes under any status.
        return refusal.status() == 401 || codes.contains(refusal.code());
    } catch (...) {
        return false;
    }
}
