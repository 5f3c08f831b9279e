#include "shop/reports/figure_basis.h"

Tx FigureBasis::returns(Returns r)
{
    return r == Returns::after ? Tx{"after returns", "ပြန်အမ်းပြီးနောက်"} : Tx{"before returns", "ပြန်အမ်းမီ"};
}

Tx FigureBasis::profit(Returns r, Cost c)
{
    const Tx cost = c == Cost::whenSold ? Tx{"cost when sold", "ရောင်းစဉ်က ဝယ်ဈေး"} : Tx{"today's cost", "ယနေ့ ဝယ်ဈေး"};
    const Tx ret = returns(r);
    return Tx(ret.en + QStringLiteral(", ") + cost.en, ret.my + QStringLiteral("၊ ") + cost.my);
}

Tx FigureBasis::netProfitToday()
{
    return Tx{"after returns & expenses, cost when sold", "ပြန်အမ်းငွေ၊ အသုံးစရိတ် နုတ်ပြီး၊ ရောင်းစဉ်က ဝယ်ဈေး"};
}

Tx FigureBasis::ledgerProfit()
{
    const Tx basis = profit(Returns::before, Cost::whenSold);
    return Tx(QStringLiteral("rows shown, ") + basis.en, QStringLiteral("ပြသထားသော မှတ်တမ်းများ၊ ") + basis.my);
}

Tx FigureBasis::labelled(const Tx& figure, const Tx& basis)
{
    return Tx(figure.en + QStringLiteral(" (") + basis.en + QLatin1Char(')'),
              figure.my + QStringLiteral(" (") + basis.my + QLatin1Char(')'));
}
