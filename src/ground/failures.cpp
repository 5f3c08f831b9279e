/*
 * Constructs the failure types and turns a captured exception into text by rethrowing it and
 * catching the most specific type first.
 */
#include "ground/failures.h"

#include <utility>

// m_utf8 is built from m_message, so m_message must stay declared first; what() can then return a
// pointer valid as long as the exception.
AppFailure::AppFailure(QString message) : m_message(std::move(message)), m_utf8(m_message.toUtf8()) {}

BackendRefusal::BackendRefusal(int status, QString code, QString message, QString details, QString hint)
    : AppFailure(std::move(message)),
      m_status(status),
      m_code(std::move(code)),
      m_details(std::move(details)),
      m_hint(std::move(hint))
{
}

UnsettledWrite::UnsettledWrite(QString english, QString myanmar)
    : AppFailure(std::move(english)), m_myanmar(std::move(myanmar))
{
}

AuthFailure::AuthFailure(QString message, int status, QString code)
    : AppFailure(std::move(message)), m_status(status), m_code(std::move(code))
{
}

QString failureText(const std::exception_ptr& error)
{
    // rethrow_exception must not be given a null pointer.
    if (!error)
        return {};
    try {
        std::rethrow_exception(error);
    } catch (const AppFailure& f) {
        return f.message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}
