/*
 * Does the colour arithmetic on 8-bit RGBA channels. Luminance feeds both the dark-or-light
 * decision and the contrast ratio, and that decision in turn picks the readable text colour. The
 * mixing functions work in doubles and round once at the end through a shared helper that also
 * clamps.
 */
#include "core/theme/color_math.h"

#include <algorithm>
#include <cmath>

namespace {

double linearChannel(int channel)
{
    const double c = channel / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// Clamping after rounding keeps a lerp fraction outside 0..1 or an alpha above 1 within a valid
// channel.
int toChannel(double value) { return std::clamp(static_cast<int>(std::lround(value)), 0, 255); }

} // namespace

double ColorMath::luminance(const QColor& color)
{
    const QRgb rgb = color.rgba();
    return 0.2126 * linearChannel(qRed(rgb)) + 0.7152 * linearChannel(qGreen(rgb)) + 0.0722 * linearChannel(qBlue(rgb));
}

bool ColorMath::isDarkSurface(const QColor& color)
{
    const double l = luminance(color) + 0.05;
    // Solved for L the cut is about 0.337, so mid grey #808080, with L near 0.216, counts as dark.
    return l * l <= 0.15;
}

double ColorMath::contrast(const QColor& a, const QColor& b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    // The 0.05 terms keep the divisor above zero; black on white gives 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor ColorMath::withAlpha(const QColor& color, double alpha)
{
    const QRgb rgb = color.rgba();
    return QColor(qRed(rgb), qGreen(rgb), qBlue(rgb), toChannel(alpha * 255.0));
}

QColor ColorMath::blendOver(const QColor& base, const QColor& overlay, double alpha)
{
    const QRgb b = base.rgba();
    const QRgb o = overlay.rgba();
    // The overlay's own alpha scales the requested one: a half-transparent overlay at 0.5 covers
    // only about a quarter.
    const double fa = std::clamp(alpha, 0.0, 1.0) * (qAlpha(o) / 255.0);
    const double ba = (qAlpha(b) / 255.0) * (1.0 - fa);
    const double outA = fa + ba;
    // Both colours contribute nothing here, and the mix below would divide by zero.
    if (outA <= 0.0)
        return QColor(0, 0, 0, 0);
    // Dividing by outA turns the alpha-weighted sum back into a plain channel value, as QColor
    // expects.
    auto mix = [&](int fc, int bc) { return toChannel((fc * fa + bc * ba) / outA); };
    return QColor(mix(qRed(o), qRed(b)), mix(qGreen(o), qGreen(b)), mix(qBlue(o), qBlue(b)), toChannel(outA * 255.0));
}

QColor ColorMath::lerp(const QColor& a, const QColor& b, double t)
{
    const QRgb x = a.rgba();
    const QRgb y = b.rgba();
    auto mix = [t](int from, int to) { return toChannel(from + (to - from) * t); };
    return QColor(mix(qRed(x), qRed(y)), mix(qGreen(x), qGreen(y)), mix(qBlue(x), qBlue(y)), mix(qAlpha(x), qAlpha(y)));
}

QColor ColorMath::readableOn(const QColor& background, const QColor& darkText)
{
    return isDarkSurface(background) ? QColor::fromRgba(0xFFFFFFFFu) : darkText;
}
