/*
 * Ties the text-size choice to its stored name and linear factor, and holds the single notifier
 * that all callers share.
 */
#include "core/theme/app_font_size.h"

QString AppFontSizeX::name(AppFontSize size)
{
    switch (size) {
    case AppFontSize::small:
        return QStringLiteral("small");
    case AppFontSize::large:
        return QStringLiteral("large");
    case AppFontSize::medium:
        break;
    }
    return QStringLiteral("medium");
}

AppFontSize AppFontSizeX::fromName(const QString& name, AppFontSize fallback)
{
    // Compares through name(), so reading and writing agree. The match is exact: "Large" or an
    // empty text gives the fallback.
    for (AppFontSize size : {AppFontSize::small, AppFontSize::medium, AppFontSize::large}) {
        if (name == AppFontSizeX::name(size))
            return size;
    }
    return fallback;
}

double AppFontSizeX::textScale(AppFontSize size)
{
    switch (size) {
    case AppFontSize::small:
        return 0.88;
    case AppFontSize::large:
        return 1.18;
    case AppFontSize::medium:
        break;
    }
    return 1.0;
}

Observable<AppFontSize>& fontSizeNotifier()
{
    // Built on the first call, then kept.
    static Observable<AppFontSize> notifier(AppFontSize::medium);
    return notifier;
}
