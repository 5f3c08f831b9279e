#pragma once

#include <QString>

class QVBoxLayout;
class QWidget;
struct AppThemeSettings;

// Screenshots of a shown page in every form a reviewer looks at: English and Myanmar, light and
// dark, at phone width (420) and at 1366x768 ("<name>_<en|my>_<light|dark>_<phone|desktop>"). The
// page follows the language and theme live; the app is left in English and the light theme, and
// the page at its first size.
void savePageShots(QWidget* page, const QString& name);

// Puts the app in the light or the dark default theme, as the screenshots do.
void setPageShotsTheme(bool dark);

// Puts the app in theme at the medium font size, as the theme switch does.
void useTheme(const AppThemeSettings& theme);

// Makes page a bare page as the app's pages are styled (the theme's page background) and gives it
// a column to put widgets in.
QVBoxLayout* themedPageColumn(QWidget& page);
