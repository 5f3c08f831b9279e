#pragma once

#include "ground/observable.h"

#include <QColor>
#include <QString>

// Overall brightness of the widgets; its name ("light", "dark") is the stored preference value.
enum class AppBrightness { light, dark };

// The four values a member picks for the look of the app. Immutable value; colours are compared
// on all four channels (two settings that differ only in a colour's alpha are not equal).
class AppThemeSettings {
public:
    AppThemeSettings(AppBrightness brightness, QColor bg, QColor card, QColor accent);

    AppBrightness brightness() const { return m_brightness; }
    QColor bg() const { return m_bg; }         // page background
    QColor card() const { return m_card; }     // cards, sheets and surfaces
    QColor accent() const { return m_accent; } // app-bar foreground, labels, selected states, buttons

    // Fill of input fields and chips: card under black at 0.25 when card is dark, else at 0.05.
    QColor input() const;

    bool operator==(const AppThemeSettings& other) const;
    bool operator!=(const AppThemeSettings& other) const { return !(*this == other); }

    // The two base themes: the app starts on the dark one; stored settings are read over one of them.
    static AppThemeSettings darkDefault();
    static AppThemeSettings lightDefault();

    static QString brightnessName(AppBrightness brightness);
    // "light" is light; any other text counts as dark.
    static AppBrightness brightnessFromName(const QString& name);

private:
    AppBrightness m_brightness;
    QColor m_bg;
    QColor m_card;
    QColor m_accent;
};

size_t qHash(const AppThemeSettings& settings, size_t seed = 0) noexcept;

// The theme in use, initially the dark default; loaded and changed by the device settings.
Observable<AppThemeSettings>& appThemeNotifier();
