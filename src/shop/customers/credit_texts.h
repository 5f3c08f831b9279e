#pragma once

#include "l10n/tx.h"

// Texts the customer and credit-book pages share.
class CreditTexts {
public:
    static Tx queued() { return Tx{"Saved on this device - will sync when back online",
                                   "ဒီဖုန်းထဲမှာ သိမ်းထားပါပြီ - အင်တာနက် ပြန်ရရင် sync လုပ်ပါမည်"}; }
    static Tx saveError() { return Tx{"Save error: ", "သိမ်း ချို့ယွင်းချက်: "}; }
    static Tx deleteError() { return Tx{"Delete error: ", "ဖျက် ချို့ယွင်းချက်: "}; }
    static Tx loadError() { return Tx{"Load error: ", "ဖွင့်၍မရပါ: "}; }
    static Tx customerDeleted() { return Tx{"Customer deleted", "ဖောက်သည် ဖျက်ပြီးပါပြီ"}; }
    static Tx debtChanged()
    {
        return Tx{"This debt changed since the list was loaded - the balance has been refreshed, please check it and try again.",
                  "ဤကြွေးကျန်မှာ စာရင်းဖတ်ပြီးနောက် ပြောင်းသွားပါပြီ - လက်ကျန်ကို ပြန်စစ်ပြီး ထပ်ကြိုးစားပါ။"};
    }
    static Tx debtLine() { return Tx{"Debt: ", "ကြွေး: "}; }
    // What returns of credit sales refunded, which is no longer owed.
    static Tx refunded(const QString& money)
    {
        return Tx(QStringLiteral("Refunded (returns): ") + money, QStringLiteral("ပြန်အမ်းပြီး (ပစ္စည်းပြန်): ") + money);
    }
    static Tx deletedItem() { return Tx{"Deleted/Unknown item", "ဖျက်ပြီး/မသိသော ပစ္စည်း"}; }
    static Tx amountExceeds(const QString& money)
    {
        return Tx(QStringLiteral("Amount exceeds current debt (") + money + QStringLiteral(")"),
                  QStringLiteral("ပမာဏသည် လက်ကျန်ကြွေး (") + money + QStringLiteral(") ထက် ကျော်နေသည်"));
    }
};
