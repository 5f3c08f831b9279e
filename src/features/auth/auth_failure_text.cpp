/*
 * Finds the kind of a failure by rethrowing it and catching by type, then words it: a matching
 * type gives its own text for both languages, any other gets the page's prefix in front.
 */
#include "features/auth/auth_failure_text.h"

#include "core/ground/failures.h"

bool AuthFailureText::isAuthFailure(const std::exception_ptr& error)
{
    // Rethrowing a null exception_ptr is undefined behaviour, so null is answered first; lineFor()
    // then uses the prefix.
    if (!error)
        return false;
    try {
        std::rethrow_exception(error);
    } catch (const AuthFailure&) {
        return true;
    } catch (...) {
        return false;
    }
}

Tx AuthFailureText::lineFor(const std::exception_ptr& error, const Tx& otherPrefix)
{
    const QString text = failureText(error);
    if (isAuthFailure(error))
        return Tx(text, text);
    return Tx(otherPrefix.en + text, otherPrefix.my + text);
}

bool AuthFailureText::isAuthCallFailure(const std::exception_ptr& error)
{
    if (!error)
        return false;
    try {
        std::rethrow_exception(error);
    } catch (const AuthFailure&) {
        return true;
    } catch (const NetworkFailure&) {
        return true;
    } catch (...) {
        return false;
    }
}

Tx AuthFailureText::authCallLineFor(const std::exception_ptr& error, const Tx& otherPrefix)
{
    const QString text = failureText(error);
    if (isAuthCallFailure(error))
        return Tx(text, text);
    return Tx(otherPrefix.en + text, otherPrefix.my + text);
}
