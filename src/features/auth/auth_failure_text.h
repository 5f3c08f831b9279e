#pragma once

#include "l10n/tx.h"

#include <exception>

// How the sign-in pages word a failure in the line under their form: a refusal of the auth
// service as its own message (the same in both languages), any other failure as the page's
// prefix followed by the failure's text.
class AuthFailureText {
public:
    static bool isAuthFailure(const std::exception_ptr& error);
    static Tx lineFor(const std::exception_ptr& error, const Tx& otherPrefix);
    // For calls of the auth service alone: a call that could not reach the service counts as
    // one of its refusals too (its transport text alone).
    static bool isAuthCallFailure(const std::exception_ptr& error);
    static Tx authCallLineFor(const std::exception_ptr& error, const Tx& otherPrefix);
};
