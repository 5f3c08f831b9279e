/*
 * Turns the error text kept on a queued write into words for the member, in English and Myanmar.
 * knownError explains a single write, and failedNote sums up a list of failed ones: each distinct
 * reason once, then what to do about it. Both first ask refusedForMembership; failedNote tells
 * other refusals apart by the code their text starts with. Nothing is stored here, so the wording
 * follows from the writes passed in.
 */
#include "shop/sync/outbox_reasons.h"

#include "data/sync_engine.h"

#include <QRegularExpression>

#include <algorithm>
#include <utility>

bool OutboxReasons::refusedForMembership(const OutboxOp& op)
{
    if (!op.lastError)
        return false;
    // The sync engine's own message must match in full, while the other phrase may stand anywhere
    // in the text and in any case. Recognition rests on this wording, so a changed phrase would no
    // longer count as a membership refusal.
    return *op.lastError == SyncEngine::membershipWaitMessage()
           || op.lastError->contains(QLatin1String("not an active member"), Qt::CaseInsensitive);
}

std::optional<Tx> OutboxReasons::knownError(const OutboxOp& op)
{
    // Only for a write that has not failed, since the text says it is still waiting. A failed
    // write with this error falls through to the membership check.
    if (op.lastError && *op.lastError == SyncEngine::sessionWaitMessage() && !op.isFailed())
        return Tx{"Waits until a member of the shop is signed in here: the server did not take the sign-in it was "
                  "sent under (signed out, or expired).",
                  "ဆိုင်၏ အဖွဲ့ဝင်တစ်ဦး ဤစက်တွင် ဝင်ထားသည်အထိ စောင့်နေသည်။ ပို့စဉ်က အကောင့်ဝင်မှုကို ဆာဗာက "
                  "လက်မခံခဲ့ပါ (ထွက်ပြီး သို့မဟုတ် သက်တမ်းကုန်သွားပြီ)။"};
    // None means there are no special words for this error, which leaves the caller to choose what
    // to show.
    if (!refusedForMembership(op))
        return std::nullopt;
    // Same cause, but the state decides the tense: a failed write was refused, one that has not
    // failed still waits for a member to sign in.
    if (op.isFailed())
        return Tx{"Refused: the signed-in account was not an active member of the shop when this was sent.",
                  "ပို့စဉ်က ဝင်ထားသော အကောင့်သည် ဆိုင်၏ လက်ရှိအဖွဲ့ဝင် မဟုတ်သဖြင့် ဆာဗာက ငြင်းပယ်ခဲ့သည်။"};
    return Tx{"Waits until an active member of the shop is signed in here: the server refused it for want of "
              "membership.",
              "ဆိုင်၏ လက်ရှိအဖွဲ့ဝင်တစ်ဦး ဤစက်တွင် ဝင်ထားသည်အထိ စောင့်နေသည်။ အဖွဲ့ဝင် မဟုတ်သဖြင့် ဆာဗာက ငြင်းပယ်ခဲ့သည်။"};
}

namespace {

// The code a refusal's text starts with ("ITEM_NOT_FOUND: no item with id ..."), or none.
QString outboxRefusalCode(const QString& error)
{
    // The code needs capitals, at least one underscore and a colon right after it:
    // "ITEM_NOT_FOUND: no item" gives ITEM_NOT_FOUND, while "ERROR: no item" gives none.
    static const QRegularExpression code(QStringLiteral("^([A-Z][A-Z0-9]*(?:_[A-Z0-9]+)+):"));
    const QRegularExpressionMatch match = code.match(error);
    return match.hasMatch() ? match.captured(1) : QString();
}

// A refusal's reason in the member's words where the app has them; the code itself otherwise.
Tx outboxRefusalReason(const QString& code)
{
    // Each reason is a fragment without a capital or a full stop, because failedNote joins several
    // of them into one sentence. "Them" refers to the refused writes that sentence opens with.
    static const QList<std::pair<QString, Tx>> reasons{
        {QStringLiteral("ITEM_NOT_FOUND"),
         Tx{"an item in them is no longer on the server (it was deleted on another device)",
            "၎င်းတို့ပါ ပစ္စည်းတစ်ခု ဆာဗာပေါ်တွင် မရှိတော့ပါ (အခြားစက်တစ်ခုတွင် ဖျက်ထားသည်)"}},
        {QStringLiteral("CUSTOMER_NOT_FOUND"),
         Tx{"a customer in them is no longer on the server", "၎င်းတို့ပါ ဖောက်သည်တစ်ဦး ဆာဗာပေါ်တွင် မရှိတော့ပါ"}},
        {QStringLiteral("SUPPLIER_NOT_FOUND"),
         Tx{"a supplier in them is no longer on the server", "၎င်းတို့ပါ ပေးသွင်းသူတစ်ဦး ဆာဗာပေါ်တွင် မရှိတော့ပါ"}},
        {QStringLiteral("CATEGORY_NOT_FOUND"),
         Tx{"a category in them is no longer on the server", "၎င်းတို့ပါ အမျိုးအစားတစ်ခု ဆာဗာပေါ်တွင် မရှိတော့ပါ"}},
        {QStringLiteral("MOVEMENT_NOT_FOUND"),
         Tx{"the sale or stock movement they change is no longer on the server",
            "၎င်းတို့ ပြင်သော အရောင်း သို့မဟုတ် ပစ္စည်းအဝင်အထွက် ဆာဗာပေါ်တွင် မရှိတော့ပါ"}},
        {QStringLiteral("STOCK_NOT_ENOUGH"),
         Tx{"the stock had already been sold by another device", "အခြားစက်တစ်ခုက ပစ္စည်းကို ရောင်းပြီးသား ဖြစ်နေသည်"}},
        {QStringLiteral("DEBT_EXCEEDED"),
         Tx{"a payment is more than what is owed", "ပေးချေငွေသည် ကျန်ရှိသော အကြွေးထက် များနေသည်"}},
        {QStringLiteral("ALREADY_REVERSED"),
         Tx{"the sale had already been reversed", "အရောင်းကို ပြန်ပယ်ဖျက်ပြီးသား ဖြစ်နေသည်"}},
    };
    for (const auto& [known, words] : reasons) {
        if (known == code)
            return words;
    }
    // An unlisted code is shown as it stands in both languages, so a new server code still appears
    // in the note before it has words here.
    return Tx(code, code);
}

}  // namespace

Tx OutboxReasons::failedNote(const QList<OutboxOp>& failed)
{
    // The empty check is needed because all_of is true for an empty list, which would then blame
    // membership. A single write refused for another reason is enough to skip this text and go on
    // to the list of reasons.
    if (!failed.isEmpty() && std::all_of(failed.begin(), failed.end(), &OutboxReasons::refusedForMembership))
        return Tx{"The server refused these because the signed-in account was not an active member of the shop. Once "
                  "the shop's admin has let the account back in, retry them - or discard to remove the change from "
                  "this device.",
                  "ဝင်ထားသော အကောင့်သည် ဆိုင်၏ လက်ရှိအဖွဲ့ဝင် မဟုတ်သဖြင့် ဆာဗာက ဤအရာများကို ငြင်းပယ်ခဲ့သည်။ "
                  "ဆိုင်၏ admin က အကောင့်ကို ပြန်လက်ခံပြီးနောက် ထပ်ကြိုးစားပါ - သို့မဟုတ် ဤစက်မှ "
                  "အပြောင်းအလဲကို ဖယ်ရှားရန် ပယ်ဖျက်ပါ။"};
    // The reasons the writes were refused for, each once, in the order of the writes.
    QStringList codes;
    bool otherReasons = false;
    for (const OutboxOp& op : failed) {
        // Membership is tested before the code, so a text with both counts as membership. The
        // lower-case marker cannot clash with a real code, since the pattern only captures
        // capitals, digits and underscores.
        const QString code = refusedForMembership(op) ? QStringLiteral("membership")
                                                      : outboxRefusalCode(op.lastError.value_or(QString()));
        // Writes without a code share one flag rather than adding their raw texts, so the note
        // gains at most one closing phrase for them.
        if (code.isEmpty())
            otherReasons = true;
        else if (!codes.contains(code))
            codes << code;
    }
    const Tx fixThem{"Fix the cause, then retry - or discard to remove the change from this device.",
                     "အကြောင်းရင်းကို ပြင်ပြီး ထပ်ကြိုးစားပါ - သို့မဟုတ် ဤစက်မှ အပြောင်းအလဲကို ဖယ်ရှားရန် ပယ်ဖျက်ပါ။"};
    // Reached when no write gave a code or a membership refusal, and also for an empty list. The
    // note then only points to the errors shown on the writes.
    if (codes.isEmpty())
        return Tx(QStringLiteral("The server rejected these, each for the reason shown on it. ") + fixThem.en,
                  QStringLiteral("ဆာဗာက ဤအရာများကို ငြင်းပယ်ခဲ့သည်- အကြောင်းရင်းကို တစ်ခုချင်းစီတွင် ပြထားသည်။ ") + fixThem.my);
    QStringList en;
    QStringList my;
    for (const QString& code : codes) {
        const Tx reason = code == QLatin1String("membership")
                              ? Tx{"the signed-in account was not an active member of the shop",
                                   "ဝင်ထားသော အကောင့်သည် ဆိုင်၏ လက်ရှိအဖွဲ့ဝင် မဟုတ်ခဲ့ပါ"}
                              : outboxRefusalReason(code);
        en << reason.en;
        my << reason.my;
    }
    // Comes last, after the named reasons. Two writes with ITEM_NOT_FOUND and one without a code
    // give two phrases: the missing item once, then this one.
    if (otherReasons) {
        en << QStringLiteral("other reasons, shown on each write");
        my << QStringLiteral("အခြားအကြောင်းရင်းများ (ပြင်ဆင်မှုတစ်ခုချင်းစီတွင် ပြထားသည်)");
    }
    // The advice is appended after arg has filled in the reasons, so arg never scans its text for
    // place markers.
    return Tx(QStringLiteral("The server rejected these: %1. ").arg(en.join(QStringLiteral("; "))) + fixThem.en,
              QStringLiteral("ဆာဗာက ဤအရာများကို ငြင်းပယ်ခဲ့သည်- %1။ ").arg(my.join(QStringLiteral("၊ "))) + fixThem.my);
}
