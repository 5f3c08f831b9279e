#pragma once

#include "ground/f.h"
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
    // A balance below 0 is money the shop holds for the customer: "The shop owes this customer
    // 5,200 MMK", never a debt of -5,200.
    static Tx shopOwesBefore() { return Tx{"The shop owes this customer ", "ဆိုင်မှ ဤဖောက်သည်အား "}; }
    static Tx shopOwesAfter() { return Tx{"", " ပြန်ပေးရန် ရှိပါသည်"}; }
    static Tx shopOwes(double amount)
    {
        const QString money = F::mmk(amount);
        return Tx(shopOwesBefore().en + money + shopOwesAfter().en, shopOwesBefore().my + money + shopOwesAfter().my);
    }
    // A customer's balance as a value: the money owed, or what the shop owes below 0.
    static Tx balance(double debt)
    {
        if (debt < 0)
            return shopOwes(-debt);
        const QString money = F::mmk(debt);
        return Tx(money, money);
    }
    // "Debt: " and the money, or what the shop owes below 0.
    static Tx balanceLine(double debt)
    {
        if (debt < 0)
            return shopOwes(-debt);
        const QString money = F::mmk(debt);
        return Tx(debtLine().en + money, debtLine().my + money);
    }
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
