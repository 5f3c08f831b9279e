#pragma once

#include "ground/observable.h"

#include <QLocale>
#include <QString>

// The app's language; its name ("en", "my") is the stored preference value.
enum class AppLanguage { en, my };

class AppLanguageX {
public:
    static QString name(AppLanguage language);
    static QLocale locale(AppLanguage language);
};

// The current language, initially English; changed by the device settings.
Observable<AppLanguage>& appLanguageNotifier();
