/*
 * Turns a cash difference into a status, bilingual wording and a theme colour. Both text methods
 * take their status from judge, so they share one threshold, and they format the amount without
 * its sign because the words tell the direction.
 */
#include "shop/shifts/drawer_variance.h"

#include "core/theme/app_colors.h"
#include "ground/f.h"

#include <cmath>

DrawerVariance::Status DrawerVariance::judge(double variance)
{
    // Differences of 0.5 and -0.99 are balanced, while exactly 1 is over and exactly -1 is short.
    if (std::abs(variance) < 1)
        return Status::balanced;
    return variance > 0 ? Status::over : Status::shortOf;
}

Tx DrawerVariance::bannerText(double variance)
{
    const QString size = F::mmk(std::abs(variance));
    switch (judge(variance)) {
    case Status::balanced: return Tx{"Balanced", "ကိုက်ညီသည်"};
    case Status::over: return Tx{"%1 more than expected", "ရှိသင့်သည်ထက် %1 ပို"}.arg(size);
    // shortOf leaves the switch and is answered by the final return, so the function returns a
    // value on each path without a default case.
    case Status::shortOf: break;
    }
    return Tx{"%1 short", "%1 လို"}.arg(size);
}

Tx DrawerVariance::historyText(double variance)
{
    const QString size = F::mmk(std::abs(variance));
    switch (judge(variance)) {
    case Status::balanced: return Tx{"Balanced", "ကိုက်ညီ"};
    case Status::over: return Tx{"%1 over", "%1 ပို"}.arg(size);
    case Status::shortOf: break;
    }
    return Tx{"%1 short", "%1 လို"}.arg(size);
}

QColor DrawerVariance::colour(Status status)
{
    switch (status) {
    case Status::balanced: return successColor();
    case Status::over: return warningColor();
    // Falls to the return below, as in the text methods.
    case Status::shortOf: break;
    }
    return dangerColor();
}
