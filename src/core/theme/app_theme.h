#pragma once

#include "core/theme/app_colors.h"
#include "core/theme/app_font_size.h"
#include "core/theme/app_theme_settings.h"

#include <QColor>
#include <QPalette>
#include <QString>

class QApplication;

// Roles of the colour scheme behind the standard widgets (check boxes, selections, menus...).
// Our rule, derived from the accent, the card and the page only:
//   primary = accent; onPrimary = onAccent (white on a dark accent, else #1A1A1A);
//   primaryContainer = accent at alpha 0.2 over the card (the selected-item tint);
//   onPrimaryContainer = white or #1A1A1A, whichever reads on primaryContainer;
//   surface = card; onSurface = white or #1A1A1A by the card's darkness;
//   surfaceVariant = the input fill; onSurfaceVariant = inputTextColor;
//   background = page; onBackground = primaryText; outline = chipBorder;
//   error = dangerColor; onError = white or #1A1A1A by the danger colour's darkness.
struct AppColorScheme {
    QColor primary, onPrimary, primaryContainer, onPrimaryContainer;
    QColor surface, onSurface, surfaceVariant, onSurfaceVariant;
    QColor background, onBackground, outline, error, onError;

    static AppColorScheme derive(const AppColors& colors);
};

// The application theme built from the four user values: a QPalette plus one style sheet.
// Widgets never name a colour: they take it from the palette and the sheet, or from the helpers
// of app_colors.h when they paint themselves.
//
// Style-sheet selectors for screens (set with widget->setProperty(name, value) before the widget
// is shown; after a change call style()->unpolish(w); style()->polish(w)):
//   QWidget[page="true"]          a page: page colour background
//   QFrame[card="true"]           a card: card colour, radius 22, 1 px border
//   QFrame[card="muted"]          a muted card (mutedCardBg), radius 18, no border
//   QFrame[dialog="true"]         a dialog panel: card colour, radius 22, 1 px border
//   QFrame[appBar="true"]         the app bar: page colour; its labels and tool buttons in the accent
//   QLabel[role="appBarTitle"]    the centred app-bar title, 20 px, accent
//   QLabel[role="title"]          a page or section title, 20 px bold
//   QLabel[role="subtitle"]       a section heading, 16 px semi-bold
//   QLabel[role="muted"]          secondary text
//   QLabel[role="fieldLabel"]     a label above an input, in the accent
//   QLabel[role="error"|"success"|"warning"]   a line in that status colour
//   QLabel[role="chip"]           a chip: input fill, chip border, input text colour
//   QLabel[status="danger"|"success"|"warning"|"accent"]   a status mark: tinted fill and border
//   QPushButton                   the default (tonal) button: input fill, chip border
//   QPushButton[kind="primary"]   filled with the accent, text onAccent
//   QPushButton[kind="outline"]   accent outline and text
//   QPushButton[kind="text"]      accent text only
//   QPushButton[kind="danger"]    filled with the danger colour
//   QFrame[nav="bar"]             the bottom navigation bar
//   QToolButton[nav="item"], QPushButton[nav="item"]   its items; checkable, checked = selected
//   QFrame#transientBar[barKind="failure"|"success"|"info"]   the transient message bar
// Inputs (QLineEdit, QTextEdit, QPlainTextEdit, spin boxes, QComboBox, date edits) need no property:
// they are filled with the input colour with a radius-14 outline that turns accent on focus.
class AppTheme {
public:
    static AppTheme from(const AppThemeSettings& settings);
    // A theme for a colour record that may lie between two settings (the theme animation).
    static AppTheme fromColors(AppBrightness brightness, const AppColors& colors);

    AppBrightness brightness() const { return m_brightness; }
    const AppColors& colors() const { return m_colors; }
    const AppColorScheme& scheme() const { return m_scheme; }

    // Colours of the fixed elements of the theme, picked by the brightness.
    QColor hintColor() const;        // placeholder text of inputs
    QColor inputBorder() const;      // enabled input outline
    QColor cardBorder() const;       // cards
    QColor barBackground() const;    // transient message bar
    QColor barText() const;
    QColor barBorder() const;
    QColor navBackground() const;    // bottom navigation bar
    QColor navLabel() const;
    QColor navIconIdle() const;
    QColor navIndicator() const;

    QPalette palette() const;
    // The application style sheet; font sizes are multiplied by textScale.
    QString styleSheet(double textScale = 1.0) const;

    // Applies palette, font (with the Myanmar fallback) and style sheet to the application and
    // makes this theme's colours the ones the helpers answer with.
    void applyTo(QApplication& app, AppFontSize fontSize) const;

private:
    AppTheme(AppBrightness brightness, const AppColors& colors);

    AppBrightness m_brightness;
    AppColors m_colors;
    AppColorScheme m_scheme;
};
