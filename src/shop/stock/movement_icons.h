#pragma once

#include <QColor>
#include <QPixmap>

// The history's own pictograms, painted in the colour given on a tinted circle: a download
// (into a tray), an upload, up-and-down arrows, a rising trend line and an "i" in a circle.
class MovementIcons {
public:
    enum class Kind { In, Out, Net, Profit, Info };
    // A size × size circle, tinted with color, holding the pictogram in color.
    static QPixmap circle(Kind kind, const QColor& color, int size = 40, qreal devicePixelRatio = 2.0);
    // The pictogram alone.
    static QPixmap bare(Kind kind, const QColor& color, int size = 20, qreal devicePixelRatio = 2.0);
};
