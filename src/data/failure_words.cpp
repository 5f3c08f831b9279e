/*
 * Turns a caught failure into words for the screen in English and Burmese, or tells the caller
 * there are none. The choice is made by exception type in of(), and line(), loadError() and text()
 * all go through it, falling back to failureText when it yields nothing. A new kind of failure
 * therefore needs its words and a handler in of() to reach all of them. Nothing is kept between
 * calls.
 */
#include "data/failure_words.h"

#include "data/sqlite_error.h"
#include "ground/failures.h"
#include "platform/secure/secure_store_unavailable.h"

#include <sqlite3.h>

Tx FailureWords::serverUnreachable()
{
    return Tx{"Can't reach the server. Check the internet connection and try again.",
              "ဆာဗာနှင့် ချိတ်ဆက်၍ မရပါ။ အင်တာနက် ချိတ်ဆက်မှုကို စစ်ဆေးပြီး ထပ်မံကြိုးစားပါ။"};
}

Tx FailureWords::answerTooLarge()
{
    return Tx{"The server's answer is larger than this app takes in one answer, so it was refused.",
              "ဆာဗာ၏ အဖြေသည် ဤအက်ပ်က တစ်ကြိမ်တွင် လက်ခံနိုင်သည်ထက် ကြီးနေသဖြင့် လက်မခံပါ။"};
}

Tx FailureWords::noPasswordStore()
{
    return Tx{"This computer has no password store, so the app cannot keep you signed in: start the desktop's "
              "keyring (such as GNOME Keyring or KWallet), or open the app with ./scripts/run, then try again.",
              "ဤကွန်ပျူတာတွင် စကားဝှက် သိမ်းဆည်းရာ မရှိသဖြင့် အက်ပ်က သင့်ကို အကောင့်ဝင်ထားပေး၍ မရပါ: "
              "desktop ၏ keyring (GNOME Keyring သို့မဟုတ် KWallet ကဲ့သို့) ကို ဖွင့်ပါ၊ သို့မဟုတ် ./scripts/run ဖြင့် "
              "အက်ပ်ကို ဖွင့်ပြီး ထပ်မံကြိုးစားပါ။"};
}

Tx FailureWords::diskFull()
{
    return Tx{"The device's disk is full: free some space on it, then try again.",
              "ဤစက်၏ disk ပြည့်နေပါသည်- နေရာလွတ် အချို့ ရှင်းပြီးမှ ထပ်မံကြိုးစားပါ။"};
}

Tx FailureWords::unsettledWrite(const std::exception_ptr& notKept)
{
    const std::optional<Tx> why = of(notKept);
    // A full disk is recognised by its English text, because of() turns both DiskFull and an
    // SqliteError with SQLITE_FULL into diskFull(). If of() gave either of them other words, this
    // test would miss it. A null or unknown notKept has no words and takes the general message.
    if (!why || why->en != diskFull().en)
        return Tx{"This could not be kept on this device, and the server's answer did not arrive, so it may have been saved "
                  "there all the same. Look for it before entering it again.",
                  "ဤစက်တွင် မသိမ်းနိုင်ပါ၊ ဆာဗာ၏ အဖြေ မရောက်လာသော်လည်း ဆာဗာတွင် သိမ်းပြီး ဖြစ်နိုင်ပါသည်။ "
                  "ထပ်မထည့်မီ ၎င်းကို ရှာကြည့်ပါ။"};
    return Tx{"The device's disk is full, so this could not be kept here, and the server's answer did not arrive, so it "
              "may have been saved there all the same. Free some space on the disk, then look for it before entering it again.",
              "ဤစက်၏ disk ပြည့်နေသဖြင့် ဤစက်တွင် မသိမ်းနိုင်ပါ၊ ဆာဗာ၏ အဖြေ မရောက်လာသော်လည်း ဆာဗာတွင် သိမ်းပြီး "
              "ဖြစ်နိုင်ပါသည်။ disk တွင် နေရာလွတ် အချို့ ရှင်းပြီး ထပ်မထည့်မီ ၎င်းကို ရှာကြည့်ပါ။"};
}

Tx FailureWords::answerLost()
{
    return Tx{"The server's answer did not arrive, so this may have been saved there all the same. Look for it before "
              "entering it again.",
              "ဆာဗာ၏ အဖြေ မရောက်လာသော်လည်း ဆာဗာတွင် သိမ်းပြီး ဖြစ်နိုင်ပါသည်။ ထပ်မထည့်မီ ၎င်းကို ရှာကြည့်ပါ။"};
}

std::optional<Tx> FailureWords::of(const std::exception_ptr& error)
{
    if (!error)
        return std::nullopt;
    try {
        // Handlers are tried from the top, so AnswerTooLarge has to stay ahead of NetworkFailure
        // in case it is caught as one.
        std::rethrow_exception(error);
    } catch (const AnswerTooLarge&) {
        return answerTooLarge();  // the server was reached
    } catch (const NetworkFailure&) {
        return serverUnreachable();
    } catch (const SecureStoreUnavailable&) {
        return noPasswordStore();
    } catch (const UnsettledWrite& e) {
        return Tx(e.message(), e.myanmar());
    } catch (const DiskFull&) {
        return diskFull();
    } catch (const SqliteError& e) {
        // Any other SQLite code leaves the handler without an answer and ends at the nullopt
        // below.
        if (e.code() == SQLITE_FULL)
            return diskFull();
    } catch (...) {
    }
    return std::nullopt;
}

Tx FailureWords::line(const Tx& prefix, const std::exception_ptr& error)
{
    const std::optional<Tx> words = of(error);
    // Without words of ours the same raw text follows both prefixes: a failure reading "x" gives
    // "Load error: x" in English, and the Burmese prefix followed by that same "x".
    const QString raw = words ? QString() : failureText(error);
    return Tx(prefix.en + (words ? words->en : raw), prefix.my + (words ? words->my : raw));
}

Tx FailureWords::loadError(const std::exception_ptr& error)
{
    return line(Tx{"Load error: ", "ဖွင့်ရာတွင် ချို့ယွင်းချက်: "}, error);
}

QString FailureWords::text(const std::exception_ptr& error)
{
    if (const auto words = of(error))
        return words->text();
    return failureText(error);
}
