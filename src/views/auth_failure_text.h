#pragma once

#include "l10n/tx.h"

#include <QString>

#include <exception>
#include <optional>

class AuthFailure;

// How the sign-in and account pages word a failure in the line under their form. A refusal of
// the auth service is worded by its error code in our own texts, in both languages (the
// service's English message goes only to the error report, for codes we have no words for); an
// unreachable server and a missing password store in the shared words (FailureWords); any other
// failure as the page's prefix followed by the failure's text.
class AuthFailureText {
public:
    static bool isAuthFailure(const std::exception_ptr& error);
    static Tx lineFor(const std::exception_ptr& error, const Tx& otherPrefix);
    // For calls of the auth service alone: a call that could not reach the service counts as
    // one of its refusals too.
    static bool isAuthCallFailure(const std::exception_ptr& error);
    static Tx authCallLineFor(const std::exception_ptr& error, const Tx& otherPrefix);

    // Our words for an auth service error code ("invalid_credentials", "otp_expired"...).
    static std::optional<Tx> wordsForCode(const QString& code);
    // The words for a refusal: by its code, else a general refusal text (the refusal is then
    // reported, so that its code can be given words).
    static Tx refusalWords(const AuthFailure& failure);
};
