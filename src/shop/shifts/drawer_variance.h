#pragma once

#include "l10n/tx.h"

#include <QColor>

// How a drawer's counted cash stands against what it should hold: balanced when the difference
// is under one kyat either way, else over or short.
class DrawerVariance {
public:
    enum class Status { balanced, over, shortOf };

    DrawerVariance() = delete;

    static Status judge(double variance);
    // The banner's words while counting: "Balanced", "<amount> more than expected", "<amount> short".
    static Tx bannerText(double variance);
    // A past close's trailing text: "Balanced", "<amount> over" or "<amount> short" (the colour
    // alone does not tell the two apart for everyone).
    static Tx historyText(double variance);
    // success, warning or danger colour of the theme.
    static QColor colour(Status status);
};
