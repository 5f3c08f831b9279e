#pragma once

#include <QColor>

// Colour rules the theme is built on. Alpha values are fractions 0..1; channels are rounded
// to the nearest 8-bit value.
class ColorMath {
public:
    // WCAG 2.0 relative luminance (sRGB channels linearised); alpha is ignored.
    static double luminance(const QColor& color);
    // Dark when (L + 0.05)^2 <= 0.15, the same cut the widgets use to pick light or dark text.
    static bool isDarkSurface(const QColor& color);
    // WCAG 2.0 contrast ratio: (lighter + 0.05) / (darker + 0.05).
    static double contrast(const QColor& a, const QColor& b);

    // The colour with its alpha replaced; red, green and blue are kept.
    static QColor withAlpha(const QColor& color, double alpha);
    // overlay at the given alpha blended source-over onto base ("base under overlay at alpha").
    static QColor blendOver(const QColor& base, const QColor& overlay, double alpha);
    // Per-channel linear interpolation (alpha included) from a to b at fraction t.
    static QColor lerp(const QColor& a, const QColor& b, double t);
    // Picks #FFFFFFFF on a dark colour and dark text otherwise.
    static QColor readableOn(const QColor& background, const QColor& darkText);
};
