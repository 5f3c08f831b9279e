#pragma once

#include "ground/observable.h"

#include <QString>

// The text-size choice; its name ("small", "medium", "large") is the stored preference value.
enum class AppFontSize { small, medium, large };

class AppFontSizeX {
public:
    static QString name(AppFontSize size);
    // The size whose name is the text, or fallback when none is.
    static AppFontSize fromName(const QString& name, AppFontSize fallback = AppFontSize::medium);
    // Linear factor for every text of the app: 0.88, 1.0, 1.18.
    static double textScale(AppFontSize size);
};

// The text size in use, initially medium; loaded and changed by the device settings.
Observable<AppFontSize>& fontSizeNotifier();
