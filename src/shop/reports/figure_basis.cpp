/*
 * Builds the English and Myanmar wording that says on what basis a sales figure is counted. Each
 * Tx carries both languages as en and my, and longer phrases are joined from shorter ones, so a
 * change to returns() also shows in profit(), ledgerProfit() and averageReceipt(). Nothing is
 * stored, so the calls need no order.
 */
#include "shop/reports/figure_basis.h"

Tx FigureBasis::returns(Returns r)
{
    return r == Returns::after ? Tx{"after returns", "ပြန်အမ်းပြီးနောက်"} : Tx{"before returns", "ပြန်အမ်းမီ"};
}

Tx FigureBasis::profit(Returns r, Cost c)
{
    const Tx cost = c == Cost::whenSold ? Tx{"cost when sold", "ရောင်းစဉ်က ဝယ်ဈေး"} : Tx{"today's cost", "ယနေ့ ဝယ်ဈေး"};
    const Tx ret = returns(r);
    // Each language is joined with its own separator, so the two texts must be built side by side
    // rather than translated afterwards.
    return Tx(ret.en + QStringLiteral(", ") + cost.en, ret.my + QStringLiteral("၊ ") + cost.my);
}

Tx FigureBasis::netProfitToday()
{
    return Tx{"after returns & expenses, cost when sold", "ပြန်အမ်းငွေ၊ အသုံးစရိတ် နုတ်ပြီး၊ ရောင်းစဉ်က ဝယ်ဈေး"};
}

Tx FigureBasis::ledgerProfit()
{
    // Fixed to one basis: the English text reads "rows shown, before returns, cost when sold".
    const Tx basis = profit(Returns::before, Cost::whenSold);
    return Tx(QStringLiteral("rows shown, ") + basis.en, QStringLiteral("ပြသထားသော မှတ်တမ်းများ၊ ") + basis.my);
}

Tx FigureBasis::receipts()
{
    return Tx{"all receipts, before returns and reversals", "ဘောက်ချာ အားလုံး၊ ပြန်အမ်းခြင်းနှင့် ပြန်ပြင်ခြင်း မနုတ်မီ"};
}

Tx FigureBasis::standingReceipts() { return Tx{"reversed sales left out", "ပြန်ပြင်ထားသော အရောင်း မပါ"}; }

Tx FigureBasis::averageReceipt(Returns r)
{
    const Tx standing = standingReceipts();
    const Tx ret = returns(r);
    return Tx(standing.en + QStringLiteral(", ") + ret.en, standing.my + QStringLiteral("၊ ") + ret.my);
}

Tx FigureBasis::monthChangeRule(FromNothing rule)
{
    // The wording states a calculation done elsewhere, so the rule passed must be the one the page
    // computes with.
    return rule == FromNothing::hundred
               ? Tx{"Growth on last month, after returns; +100% when last month is 0 and this month is not",
                    "ပြီးခဲ့သောလထက် တိုးနှုန်း၊ ပြန်အမ်းပြီးနောက်၊ ပြီးခဲ့သောလ 0 ဖြစ်ပြီး ဤလ 0 မဟုတ်လျှင် +100%"}
               : Tx{"Change on last month, after returns; +0.0% when last month is 0",
                    "ပြီးခဲ့သောလထက် ပြောင်းလဲမှု၊ ပြန်အမ်းပြီးနောက်၊ ပြီးခဲ့သောလ 0 ဖြစ်လျှင် +0.0%"};
}

Tx FigureBasis::labelled(const Tx& figure, const Tx& basis)
{
    return Tx(figure.en + QStringLiteral(" (") + basis.en + QLatin1Char(')'),
              figure.my + QStringLiteral(" (") + basis.my + QLatin1Char(')'));
}
