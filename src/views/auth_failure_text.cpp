/*
 * Chooses the line a page shows for a failed sign-in or account call. The error arrives as an
 * exception_ptr, which can only be examined by rethrowing it, so both helpers in the unnamed
 * namespace rethrow and catch by type. A line comes from the shared failure words first, then from
 * the auth service's error code, and last from the page's prefix with the failure's own text. The
 * two yes-or-no checks differ in whether a network failure counts, while the two line functions
 * give the same result.
 */
#include "views/auth_failure_text.h"

#include "data/failure_words.h"
#include "ground/failures.h"
#include "widgets/ui_guard.h"

#include <QHash>
#include <QStringList>

#include <utility>

namespace {

// The error must hold an exception, because rethrowing a null exception_ptr is undefined.
Tx otherLine(const std::exception_ptr& error, const Tx& prefix)
{
    // The shared words come first, so a failure they cover never reaches the refusal texts, even
    // if it is an AuthFailure.
    if (const auto words = FailureWords::of(error))
        return *words;
    try {
        std::rethrow_exception(error);
    } catch (const AuthFailure& f) {
        // Returning from inside the handler keeps the caught failure alive while refusalWords
        // reads it.
        return AuthFailureText::refusalWords(f);
    } catch (...) {
    }
    // Reached by failures of other types. The same text follows both prefixes, so with the prefix
    // "Could not save: " and the text "disk full" the English side reads "Could not save: disk
    // full", and the Myanmar side ends in "disk full" too.
    const QString text = failureText(error);
    return Tx(prefix.en + text, prefix.my + text);
}

// Catching by const reference also accepts types derived from Failure.
template <typename Failure>
bool authFailureTextHolds(const std::exception_ptr& error)
{
    // A null pointer means there was no failure, and it must be caught before the rethrow.
    if (!error)
        return false;
    try {
        std::rethrow_exception(error);
    } catch (const Failure&) {
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace

bool AuthFailureText::isAuthFailure(const std::exception_ptr& error) { return authFailureTextHolds<AuthFailure>(error); }

Tx AuthFailureText::lineFor(const std::exception_ptr& error, const Tx& otherPrefix) { return otherLine(error, otherPrefix); }

bool AuthFailureText::isAuthCallFailure(const std::exception_ptr& error)
{
    return authFailureTextHolds<AuthFailure>(error) || authFailureTextHolds<NetworkFailure>(error);
}

Tx AuthFailureText::authCallLineFor(const std::exception_ptr& error, const Tx& otherPrefix)
{
    return otherLine(error, otherPrefix);
}

// The lookup is exact, and an unknown code gives nothing, which lets refusalWords go on to its
// fallbacks. The table is built once, on the first call.
std::optional<Tx> AuthFailureText::wordsForCode(const QString& code)
{
    // Codes that mean the same to the member share their words.
    static const QHash<QString, Tx> words = [] {
        const std::pair<QStringList, Tx> byMeaning[] = {
            {{QStringLiteral("invalid_credentials")}, Tx{"Wrong email or password.", "အီးမေးလ် သို့မဟုတ် စကားဝှက် မှားနေပါသည်။"}},
            {{QStringLiteral("email_not_confirmed")},
             Tx{"This email address is not confirmed yet.", "ဤအီးမေးလ်လိပ်စာကို အတည်မပြုရသေးပါ။"}},
            {{QStringLiteral("otp_expired")},
             Tx{"The code is wrong or has expired. Ask for a new one.",
                "ကုဒ် မှားနေသည် သို့မဟုတ် သက်တမ်းကုန်သွားပါပြီ။ ကုဒ်အသစ် တောင်းပါ။"}},
            {{QStringLiteral("email_exists"), QStringLiteral("user_already_exists")},
             Tx{"An account with this email address already exists.", "ဤအီးမေးလ်ဖြင့် အကောင့် ရှိပြီးသား ဖြစ်ပါသည်။"}},
            {{QStringLiteral("weak_password")},
             Tx{"The password is too weak. Choose a longer one.", "စကားဝှက် အားနည်းလွန်းပါသည်။ ပိုရှည်သော စကားဝှက်ကို ရွေးပါ။"}},
            {{QStringLiteral("same_password")},
             Tx{"The new password must differ from the old one.", "စကားဝှက်အသစ်သည် အဟောင်းနှင့် မတူရပါ။"}},
            {{QStringLiteral("over_request_rate_limit")},
             Tx{"Too many attempts. Please wait a moment and try again.", "ကြိုးစားမှု များနေပါသည်။ ခဏစောင့်ပြီး ထပ်မံကြိုးစားပါ။"}},
            {{QStringLiteral("over_email_send_rate_limit")},
             Tx{"Too many emails were sent. Please wait a moment and try again.",
                "အီးမေးလ် ပို့မှု များနေပါသည်။ ခဏစောင့်ပြီး ထပ်မံကြိုးစားပါ။"}},
            {{QStringLiteral("email_address_invalid")}, Tx{"Please enter a valid email address.", "မှန်ကန်သော အီးမေးလ်လိပ်စာ ထည့်ပါ။"}},
            {{QStringLiteral("signup_disabled")}, Tx{"New accounts cannot be made right now.", "ယခု အကောင့်အသစ် ဖွင့်၍ မရသေးပါ။"}},
            {{QStringLiteral("mfa_verification_failed")},
             Tx{"The authenticator code is wrong. Enter the current code.",
                "Authenticator ကုဒ် မှားနေပါသည်။ လက်ရှိကုဒ်ကို ထည့်ပါ။"}},
            {{QStringLiteral("mfa_challenge_expired"), QStringLiteral("mfa_challenge_not_found")},
             Tx{"The code request has expired. Please try again.", "ကုဒ်တောင်းဆိုမှု သက်တမ်းကုန်သွားပါပြီ။ ထပ်မံကြိုးစားပါ။"}},
            {{QStringLiteral("mfa_factor_not_found")},
             Tx{"This authenticator is no longer set up.", "ဤ Authenticator ကို သတ်မှတ်ထားခြင်း မရှိတော့ပါ။"}},
            {{QStringLiteral("insufficient_aal")},
             Tx{"Confirm with your authenticator code first.", "Authenticator ကုဒ်ဖြင့် ဦးစွာ အတည်ပြုပါ။"}},
            {{QStringLiteral("reauthentication_needed")},
             Tx{"Please sign in again to make this change.", "ဤအပြောင်းအလဲ ပြုလုပ်ရန် ထပ်မံ အကောင့်ဝင်ပါ။"}},
            {{QStringLiteral("session_not_found"), QStringLiteral("refresh_token_not_found")},
             Tx{"Your session has ended. Please sign in again.", "သင့် အကောင့်ဝင်ထားမှု ပြီးဆုံးသွားပါပြီ။ ထပ်မံ အကောင့်ဝင်ပါ။"}},
            {{QStringLiteral("user_not_found")}, Tx{"This account no longer exists.", "ဤအကောင့် မရှိတော့ပါ။"}},
        };
        QHash<QString, Tx> byCode;
        // Flattens the groups into one entry for each code, so email_exists and
        // user_already_exists both lead to the same text. If a code stood in two groups, the later
        // group would win.
        for (const auto& [codes, text] : byMeaning)
            for (const QString& code : codes)
                byCode.insert(code, text);
        return byCode;
    }();
    const auto it = words.constFind(code);
    if (it == words.constEnd())
        return std::nullopt;
    return *it;
}

Tx AuthFailureText::refusalWords(const AuthFailure& failure)
{
    // The code goes before the status: over_email_send_rate_limit arriving with status 429 keeps
    // its own words about emails instead of the general ones below.
    if (const auto words = wordsForCode(failure.code()))
        return *words;
    // The result is dereferenced unchecked, so over_request_rate_limit must stay in the table of
    // wordsForCode. This path returns before the report.
    if (failure.status() == 429)
        return *wordsForCode(QStringLiteral("over_request_rate_limit"));
    // A code without words of ours: the service's text is for the developers, not the member.
    UiGuard::report(QStringLiteral("auth.unwordedRefusal"), std::make_exception_ptr(failure));
    return Tx{"The sign-in service refused the request. Please check what you entered and try again.",
              "အကောင့်ဝင် ဝန်ဆောင်မှုက တောင်းဆိုမှုကို လက်မခံပါ။ ထည့်သွင်းထားသည်များကို စစ်ဆေးပြီး ထပ်မံကြိုးစားပါ။"};
}
