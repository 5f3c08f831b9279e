#pragma once

#include "l10n/tx.h"

#include <QIcon>

// One destination of the home shell's navigation bar and rail. The icon is drawn tinted (its
// own colours are ignored), so any single-colour icon serves.
struct PremiumNavItem {
    QIcon icon;
    Tx label;
};
