#pragma once

#include "core/theme/app_theme_settings.h"

#include <QList>
#include <QString>

// A named look the settings page offers as a tile; the tile counts as chosen when its settings
// equal the current ones.
struct AppThemePreset {
    QString name;
    AppThemeSettings settings;
};

// Twenty presets: ten names, each first light then dark. Neither default is among them.
const QList<AppThemePreset>& appThemePresets();
