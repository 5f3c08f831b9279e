#pragma once

#include "core/theme/app_theme_settings.h"

#include <QColor>
#include <QLinearGradient>

// The colours every screen takes from the theme in force. Nothing in a screen names a fixed
// colour for its page, cards, text, chips, inputs or status marks: it calls one of the helper
// functions at the bottom of this file, which derive the colour from the four values below.
//
// "Dark" always means ColorMath::isDarkSurface of the named colour.
class AppColors {
public:
    AppColors(QColor bg, QColor card, QColor accent, QColor input);
    static AppColors fromSettings(const AppThemeSettings& settings);

    QColor bg() const { return m_bg; }
    QColor card() const { return m_card; }
    QColor accent() const { return m_accent; }
    QColor input() const { return m_input; }

    // A record whose four colours are each interpolated per channel toward other's at fraction t.
    AppColors lerp(const AppColors& other, double t) const;
    bool operator==(const AppColors& other) const;
    bool operator!=(const AppColors& other) const { return !(*this == other); }

    QColor pageBg() const { return m_bg; }
    QColor cardBg() const { return m_card; }
    QColor accentColor() const { return m_accent; }
    QColor chipBg() const { return m_input; }
    QColor primaryText() const;    // #FFFFFFFF on a dark page, else #FF1A1A1A
    QColor secondaryText() const;  // #B3FFFFFF on a dark page, else #FF5A5A5A
    QColor onAccent() const;       // text and icons drawn on the accent
    QColor inputTextColor() const; // text typed in fields and chips
    QColor chipBorder() const;     // #3DFFFFFF on a dark card, else #42000000
    QColor dangerColor() const;
    QColor successColor() const;
    QColor warningColor() const;
    QColor statusFill(const QColor& color) const;   // alpha 0.16 on a dark card, else 0.10
    QColor statusBorder(const QColor& color) const; // alpha 0.38 on a dark card, else 0.30
    QColor mutedCardBg() const;
    // Top-left to bottom-right, in object-bounding coordinates (fits whatever rectangle it fills).
    QLinearGradient pageGradient() const;
    // Left to right: accent 28 % toward white, accent, accent 28 % toward black.
    QLinearGradient accentSheenGradient() const;
    // Darkens color in 5 % steps of black (at most 90 %) until it reads (contrast 4.5) on a light
    // card; unchanged on a dark card.
    QColor tunedForCard(const QColor& color) const;

    // The record of the theme applied to the application (set by AppTheme::applyTo and by the
    // theme animation at every step). Before any theme is applied: the notifier's current theme.
    static const AppColors& inForce();
    static void setInForce(const AppColors& colors);

private:
    QColor m_bg;
    QColor m_card;
    QColor m_accent;
    QColor m_input;
};

// The helpers screens call; each reads AppColors::inForce().
QColor pageBg();
QColor bgColor(); // same as pageBg
QColor cardBg();
QColor accentColor();
QColor chipBg();
QColor inputColor(); // same as chipBg
QColor primaryText();
QColor secondaryText();
QColor onAccent();
QColor inputTextColor();
QColor chipBorder();
QColor dangerColor();
QColor successColor();
QColor warningColor();
QColor statusFill(const QColor& color);
QColor statusBorder(const QColor& color);
QColor mutedCardBg();
QLinearGradient pageGradient();
QLinearGradient accentSheenGradient();
QColor tunedForCard(const QColor& color);
