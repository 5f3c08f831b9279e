/*
 * Switches the theme and language of the whole app and pictures a page in each combination: 2
 * themes, 2 languages and 2 sizes give 8 pictures. Every theme change goes through useTheme(),
 * which needs a running QApplication.
 */
#include "support/page_shots.h"

#include "core/theme/app_font_size.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_theme_settings.h"
#include "support/page_driving.h"
#include "support/test_support.h"

#include <QApplication>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

void useTheme(const AppThemeSettings& theme)
{
    // The notifier informs its listeners, while applyTo() styles the application itself; both must
    // carry the same theme.
    appThemeNotifier().set(theme);
    AppTheme::from(theme).applyTo(*qApp, AppFontSize::medium);
}

QVBoxLayout* themedPageColumn(QWidget& page)
{
    page.setProperty("page", true);
    // Lets a plain widget paint the background a style sheet gives it.
    page.setAttribute(Qt::WA_StyledBackground);
    return new QVBoxLayout(&page);
}

void setPageShotsTheme(bool dark) { useTheme(dark ? AppThemeSettings::darkDefault() : AppThemeSettings::lightDefault()); }

void savePageShots(QWidget* page, const QString& name)
{
    const QSize first = page->size();
    for (const bool dark : {false, true}) {
        setPageShotsTheme(dark);
        for (const QString& lang : {QStringLiteral("en"), QStringLiteral("my")}) {
            PageDriving::setLanguage(lang);
            for (const QSize size : {QSize(420, 860), QSize(1366, 768)}) {
                page->resize(size);
                // Lets the resize, layout and repaint events run before the picture is taken.
                QTest::qWait(50);
                saveScreenshot(page, QStringLiteral("%1_%2_%3_%4")
                                         .arg(name, lang, dark ? QStringLiteral("dark") : QStringLiteral("light"),
                                              size.width() < 1000 ? QStringLiteral("phone") : QStringLiteral("desktop")));
            }
        }
    }
    setPageShotsTheme(false);
    PageDriving::setLanguage(QStringLiteral("en"));
    page->resize(first);
}
