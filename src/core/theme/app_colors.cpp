/*
 * Derives the app's text, border, status and gradient colours from four base colours: page, card,
 * accent and input. Most derived colours pick one of two variants by asking whether the surface
 * they belong to is dark, and they are computed on each call, so nothing needs refreshing when the
 * base changes. One AppColors sits in a shared slot, filled from the theme settings at first use
 * or replaced through setInForce. The free functions at the end forward to that slot.
 */
#include "core/theme/app_colors.h"

#include "core/theme/color_math.h"

#include <optional>

namespace {

QColor argb(QRgb value) { return QColor::fromRgba(value); }

std::optional<AppColors>& inForceSlot()
{
    static std::optional<AppColors> slot;
    return slot;
}

} // namespace

AppColors::AppColors(QColor bg, QColor card, QColor accent, QColor input)
    : m_bg(std::move(bg)), m_card(std::move(card)), m_accent(std::move(accent)), m_input(std::move(input))
{
}

AppColors AppColors::fromSettings(const AppThemeSettings& settings)
{
    return AppColors(settings.bg(), settings.card(), settings.accent(), settings.input());
}

// Only the four base colours are mixed. Derived colours follow from the mixture, so during a
// transition a text colour switches at the point where its surface stops counting as dark, instead
// of fading.
AppColors AppColors::lerp(const AppColors& other, double t) const
{
    return AppColors(ColorMath::lerp(m_bg, other.m_bg, t), ColorMath::lerp(m_card, other.m_card, t),
                     ColorMath::lerp(m_accent, other.m_accent, t), ColorMath::lerp(m_input, other.m_input, t));
}

bool AppColors::operator==(const AppColors& other) const
{
    // Compares 8-bit channels through rgba(), so colours that differ only in QColor's finer
    // internal precision or colour model count as equal.
    return m_bg.rgba() == other.m_bg.rgba() && m_card.rgba() == other.m_card.rgba()
        && m_accent.rgba() == other.m_accent.rgba() && m_input.rgba() == other.m_input.rgba();
}

QColor AppColors::primaryText() const { return argb(ColorMath::isDarkSurface(m_bg) ? 0xFFFFFFFF : 0xFF1A1A1A); }
// The values are written as AARRGGBB: 0xB3 is 179 of 255, so on a dark page this is white at about
// 70 percent, while the light variant is opaque.
QColor AppColors::secondaryText() const { return argb(ColorMath::isDarkSurface(m_bg) ? 0xB3FFFFFF : 0xFF5A5A5A); }
QColor AppColors::onAccent() const { return argb(ColorMath::isDarkSurface(m_accent) ? 0xFFFFFFFF : 0xFF1A1A1A); }
QColor AppColors::inputTextColor() const { return argb(ColorMath::isDarkSurface(m_input) ? 0xFFFFFFFF : 0xDD000000); }
QColor AppColors::chipBorder() const { return argb(ColorMath::isDarkSurface(m_card) ? 0x3DFFFFFF : 0x42000000); }
// The status colours are judged against the card, not the page, so they stay matched to it when a
// theme pairs a light card with a dark page.
QColor AppColors::dangerColor() const { return argb(ColorMath::isDarkSurface(m_card) ? 0xFFFF5252 : 0xFFC1281F); }
QColor AppColors::successColor() const { return argb(ColorMath::isDarkSurface(m_card) ? 0xFF69F0AE : 0xFF0F7A45); }
QColor AppColors::warningColor() const { return argb(ColorMath::isDarkSurface(m_card) ? 0xFFFFAB40 : 0xFFA85B00); }

QColor AppColors::statusFill(const QColor& color) const
{
    return ColorMath::withAlpha(color, ColorMath::isDarkSurface(m_card) ? 0.16 : 0.10);
}

QColor AppColors::statusBorder(const QColor& color) const
{
    return ColorMath::withAlpha(color, ColorMath::isDarkSurface(m_card) ? 0.38 : 0.30);
}

QColor AppColors::mutedCardBg() const
{
    const bool dark = ColorMath::isDarkSurface(m_card);
    // Shifts the card slightly towards the opposite end, lighter for a dark card and darker for a
    // light one, so the muted area stands out in both.
    return ColorMath::blendOver(m_card, dark ? Qt::white : Qt::black, 0.07);
}

QLinearGradient AppColors::pageGradient() const
{
    QLinearGradient gradient(0.0, 0.0, 1.0, 1.0);
    // With this mode the coordinates are fractions of the painted shape, so (0,0) to (1,1) is its
    // diagonal at any size.
    gradient.setCoordinateMode(QGradient::ObjectBoundingMode);
    // The direction depends on the page: a dark one runs from darker to lighter, a light one from
    // lighter to darker.
    if (ColorMath::isDarkSurface(m_bg)) {
        gradient.setColorAt(0.0, ColorMath::blendOver(m_bg, Qt::black, 0.35));
        gradient.setColorAt(1.0, ColorMath::blendOver(m_bg, Qt::white, 0.08));
    } else {
        gradient.setColorAt(0.0, ColorMath::blendOver(m_bg, Qt::white, 0.55));
        gradient.setColorAt(1.0, ColorMath::blendOver(m_bg, Qt::black, 0.06));
    }
    return gradient;
}

QLinearGradient AppColors::accentSheenGradient() const
{
    QLinearGradient gradient(0.0, 0.0, 1.0, 0.0);
    gradient.setCoordinateMode(QGradient::ObjectBoundingMode);
    gradient.setColorAt(0.0, ColorMath::lerp(m_accent, Qt::white, 0.28));
    gradient.setColorAt(0.5, m_accent);
    gradient.setColorAt(1.0, ColorMath::lerp(m_accent, Qt::black, 0.28));
    return gradient;
}

// Darkens a colour in steps of 5 percent black until its contrast with a light card reaches 4.5,
// the WCAG AA minimum for normal text. Dark cards get the colour back unchanged.
QColor AppColors::tunedForCard(const QColor& color) const
{
    if (ColorMath::isDarkSurface(m_card))
        return color;
    QColor current = color;
    // The first pass tests the untouched colour and the 18th tests the blend with 85 percent
    // black. If that fails too, the 90 percent blend is returned without a test.
    for (int step = 1; step <= 18; ++step) {
        if (ColorMath::contrast(m_card, current) >= 4.5)
            return current;
        // Always over the colour passed in, never over the previous step.
        current = ColorMath::blendOver(color, Qt::black, step * 0.05);
    }
    return current;
}

// Reads the theme notifier just once, when the slot is empty; later theme changes arrive through
// setInForce. The reference points into the slot, so copy the object to keep the present colours
// across a change.
const AppColors& AppColors::inForce()
{
    auto& slot = inForceSlot();
    if (!slot)
        slot = fromSettings(appThemeNotifier().value());
    return *slot;
}

void AppColors::setInForce(const AppColors& colors) { inForceSlot() = colors; }

// These look up the slot at each call, so code that repaints gets the new colours, while a stored
// result keeps the old ones.
QColor pageBg() { return AppColors::inForce().pageBg(); }
QColor bgColor() { return AppColors::inForce().pageBg(); }
QColor cardBg() { return AppColors::inForce().cardBg(); }
QColor accentColor() { return AppColors::inForce().accentColor(); }
QColor chipBg() { return AppColors::inForce().chipBg(); }
QColor inputColor() { return AppColors::inForce().chipBg(); }
QColor primaryText() { return AppColors::inForce().primaryText(); }
QColor secondaryText() { return AppColors::inForce().secondaryText(); }
QColor onAccent() { return AppColors::inForce().onAccent(); }
QColor inputTextColor() { return AppColors::inForce().inputTextColor(); }
QColor chipBorder() { return AppColors::inForce().chipBorder(); }
QColor dangerColor() { return AppColors::inForce().dangerColor(); }
QColor successColor() { return AppColors::inForce().successColor(); }
QColor warningColor() { return AppColors::inForce().warningColor(); }
QColor statusFill(const QColor& color) { return AppColors::inForce().statusFill(color); }
QColor statusBorder(const QColor& color) { return AppColors::inForce().statusBorder(color); }
QColor mutedCardBg() { return AppColors::inForce().mutedCardBg(); }
QLinearGradient pageGradient() { return AppColors::inForce().pageGradient(); }
QLinearGradient accentSheenGradient() { return AppColors::inForce().accentSheenGradient(); }
QColor tunedForCard(const QColor& color) { return AppColors::inForce().tunedForCard(color); }
