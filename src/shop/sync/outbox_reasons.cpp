#include "shop/sync/outbox_reasons.h"

#include "data/sync_engine.h"

#include <algorithm>

bool OutboxReasons::refusedForMembership(const OutboxOp& op)
{
    if (!op.lastError)
        return false;
    return *op.lastError == SyncEngine::membershipWaitMessage()
           || op.lastError->contains(QLatin1String("not an active member"), Qt::CaseInsensitive);
}

std::optional<Tx> OutboxReasons::knownError(const OutboxOp& op)
{
    if (!refusedForMembership(op))
        return std::nullopt;
    if (op.isFailed())
        return Tx{"Refused: the signed-in account was not an active member of the shop when this was sent.",
                  "ပို့စဉ်က ဝင်ထားသော အကောင့်သည် ဆိုင်၏ လက်ရှိအဖွဲ့ဝင် မဟုတ်သဖြင့် ဆာဗာက ငြင်းပယ်ခဲ့သည်။"};
    return Tx{"Waits until an active member of the shop is signed in here: the server refused it for want of "
              "membership.",
              "ဆိုင်၏ လက်ရှိအဖွဲ့ဝင်တစ်ဦး ဤစက်တွင် ဝင်ထားသည်အထိ စောင့်နေသည်။ အဖွဲ့ဝင် မဟုတ်သဖြင့် ဆာဗာက ငြင်းပယ်ခဲ့သည်။"};
}

Tx OutboxReasons::failedNote(const QList<OutboxOp>& failed)
{
    if (!failed.isEmpty() && std::all_of(failed.begin(), failed.end(), &OutboxReasons::refusedForMembership))
        return Tx{"The server refused these because the signed-in account was not an active member of the shop. Once "
                  "the shop's admin has let the account back in, retry them - or discard to remove the change from "
                  "this device.",
                  "ဝင်ထားသော အကောင့်သည် ဆိုင်၏ လက်ရှိအဖွဲ့ဝင် မဟုတ်သဖြင့် ဆာဗာက ဤအရာများကို ငြင်းပယ်ခဲ့သည်။ "
                  "ဆိုင်၏ admin က အကောင့်ကို ပြန်လက်ခံပြီးနောက် ထပ်ကြိုးစားပါ - သို့မဟုတ် ဤစက်မှ "
                  "အပြောင်းအလဲကို ဖယ်ရှားရန် ပယ်ဖျက်ပါ။"};
    return Tx{"The server rejected these. Most often the stock had already been sold by another device. Fix the cause, "
              "then retry - or discard to remove the change from this device.",
              "ဆာဗာက ဤအရာများကို ငြင်းပယ်ခဲ့သည်။ အများအားဖြင့် အခြားစက်တစ်ခုက ပစ္စည်းကို ရောင်းပြီးသား "
              "ဖြစ်နေခြင်းကြောင့်ဖြစ်သည်။ အကြောင်းရင်းကို ပြင်ပြီး ထပ်ကြိုးစားပါ - သို့မဟုတ် ဤစက်မှ "
              "အပြောင်းအလဲကို ဖယ်ရှားရန် ပယ်ဖျက်ပါ။"};
}
