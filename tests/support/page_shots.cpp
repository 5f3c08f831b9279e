#include "support/page_shots.h"

#include "core/theme/app_font_size.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_theme_settings.h"
#include "support/page_driving.h"
#include "support/test_support.h"

#include <QApplication>
#include <QTest>
#include <QWidget>

namespace {
void pageShotsTheme(const AppThemeSettings& theme)
{
    appThemeNotifier().set(theme);
    AppTheme::from(theme).applyTo(*qApp, AppFontSize::medium);
}
}  // namespace

void savePageShots(QWidget* page, const QString& name)
{
    const QSize first = page->size();
    for (const bool dark : {false, true}) {
        pageShotsTheme(dark ? AppThemeSettings::darkDefault() : AppThemeSettings::lightDefault());
        for (const QString& lang : {QStringLiteral("en"), QStringLiteral("my")}) {
            PageDriving::setLanguage(lang);
            page->resize(420, 860);
            QTest::qWait(50);
            saveScreenshot(page, QStringLiteral("%1_%2_%3_phone").arg(name, lang, dark ? "dark" : "light"));
            if (!dark && lang == u"en") {
                page->resize(1366, 768);
                QTest::qWait(50);
                saveScreenshot(page, QStringLiteral("%1_en_light_desktop").arg(name));
            }
        }
    }
    pageShotsTheme(AppThemeSettings::lightDefault());
    PageDriving::setLanguage(QStringLiteral("en"));
    page->resize(first);
}
