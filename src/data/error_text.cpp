/*
 * Gathers a failure's parts into one comma-joined text, leaving out empty ones; a null error gives
 * an empty text.
 */
#include "data/error_text.h"

#include "ground/failures.h"

#include <QStringList>

QString errorText(const std::exception_ptr& error)
{
    if (!error)
        return {};
    try {
        std::rethrow_exception(error);
    } catch (const BackendRefusal& f) {
        QStringList parts{f.message()};
        if (!f.code().isEmpty())
            parts.append(QStringLiteral("code: ") + f.code());
        if (!f.details().isEmpty())
            parts.append(QStringLiteral("details: ") + f.details());
        if (!f.hint().isEmpty())
            parts.append(QStringLiteral("hint: ") + f.hint());
        return parts.join(QStringLiteral(", "));
    } catch (...) {
    }
    // Any failure that is not a BackendRefusal arrives here, because the catch-all swallows the
    // rethrown copy.
    return failureText(error);
}
