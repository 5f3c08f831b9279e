/*
 * Implements the value type for the user's theme choice, together with its equality, hash, text
 * form for the brightness and the shared notifier that carries the current choice. The input fill
 * is computed from the card on each call, so it takes no part in equality or hashing.
 */
#include "core/theme/app_theme_settings.h"

#include "core/theme/color_math.h"

#include <QHashFunctions>

AppThemeSettings::AppThemeSettings(AppBrightness brightness, QColor bg, QColor card, QColor accent)
    : m_brightness(brightness), m_bg(std::move(bg)), m_card(std::move(card)), m_accent(std::move(accent))
{
}

QColor AppThemeSettings::input() const
{
    // A white card gives 255 * 0.95 = 242.25, so #F2F2F2; the dark default card #2D3D50 gives
    // #222E3C.
    return ColorMath::blendOver(m_card, Qt::black, ColorMath::isDarkSurface(m_card) ? 0.25 : 0.05);
}

bool AppThemeSettings::operator==(const AppThemeSettings& other) const
{
    // Comparing packed 8-bit values makes colours equal even when their QColor objects were built
    // in different colour models.
    return m_brightness == other.m_brightness && m_bg.rgba() == other.m_bg.rgba() && m_card.rgba() == other.m_card.rgba()
        && m_accent.rgba() == other.m_accent.rgba();
}

AppThemeSettings AppThemeSettings::darkDefault()
{
    return AppThemeSettings(AppBrightness::dark, QColor::fromRgba(0xFF001F3Fu), QColor::fromRgba(0xFF2D3D50u),
                            QColor::fromRgba(0xFFD4AF37u));
}

AppThemeSettings AppThemeSettings::lightDefault()
{
    return AppThemeSettings(AppBrightness::light, QColor::fromRgba(0xFFF4F5F7u), QColor::fromRgba(0xFFFFFFFFu),
                            QColor::fromRgba(0xFF001F3Fu));
}

QString AppThemeSettings::brightnessName(AppBrightness brightness)
{
    return brightness == AppBrightness::light ? QStringLiteral("light") : QStringLiteral("dark");
}

AppBrightness AppThemeSettings::brightnessFromName(const QString& name)
{
    // The match is case-sensitive, so "Light" or an empty text gives dark.
    return name == QLatin1String("light") ? AppBrightness::light : AppBrightness::dark;
}

size_t qHash(const AppThemeSettings& settings, size_t seed) noexcept
{
    // Hashes the same four values that operator== compares; a field added to one must be added to
    // the other, or equal settings could hash differently.
    return qHashMulti(seed, static_cast<int>(settings.brightness()), settings.bg().rgba(), settings.card().rgba(),
                      settings.accent().rgba());
}

Observable<AppThemeSettings>& appThemeNotifier()
{
    // Created on first use, so code running during static initialisation can call this too.
    static Observable<AppThemeSettings> notifier(AppThemeSettings::darkDefault());
    return notifier;
}
