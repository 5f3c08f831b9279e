// The component gallery. See CMakeLists.txt for its two modes.

#include "gallery_page.h"

#include "core/theme/app_theme.h"
#include "l10n/app_language.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>

namespace {

// Sets the theme and language notifiers and styles the application from the same settings object.
// Both callers run it before they construct a GalleryPage, so the page is built under the look
// already in force.
void applyLook(bool dark, AppLanguage language)
{
    const AppThemeSettings settings = dark ? AppThemeSettings::darkDefault() : AppThemeSettings::lightDefault();
    appThemeNotifier().set(settings);
    AppTheme::from(settings).applyTo(*qApp, AppFontSize::medium);
    appLanguageNotifier().set(language);
}

// Runs a nested event loop for ms milliseconds, so timers, animations and repaints go on
// meanwhile; a plain sleep would block them and the picture would show the page half way in.
void settle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Returns the process's exit code: 0 after four pictures, 1 at the first failure, with the
// pictures written before it left in place. Each round builds its own page, so no state carries
// over.
int saveScreenshots(const QString& dir)
{
    if (!QDir().mkpath(dir)) {
        std::fprintf(stderr, "cannot make %s\n", qPrintable(dir));
        return 1;
    }
    for (const bool dark : {false, true}) {
        for (const AppLanguage language : {AppLanguage::en, AppLanguage::my}) {
            applyLook(dark, language);
            GalleryPage page;
            // The page still gets its show events and layout, but no window appears on the screen.
            page.setAttribute(Qt::WA_DontShowOnScreen);
            page.resize(1240, 800);
            page.show();
            // The height now comes from the page's size hint, so that the grab takes in the page
            // beyond the first 800 pixels.
            page.resize(1240, page.sizeHint().height());
            // Entrances, count-ups and photo loads finish well within this.
            settle(1500);
            const QString path = QDir(dir).filePath(
                QStringLiteral("gallery_%1_%2.png").arg(dark ? "dark" : "light", AppLanguageX::name(language)));
            if (!page.grab().save(path)) {
                std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
                return 1;
            }
            std::printf("%s\n", qPrintable(path));
        }
    }
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tolvane-gallery"));
    const QStringList args = QApplication::arguments();
    const int at = int(args.indexOf(QStringLiteral("--screenshots")));
    if (at >= 0) {
        // With the option last there is no directory to read: for "gallery --screenshots", at is 1
        // and size is 2, so args.at(2) would be out of range.
        if (at + 1 >= args.size()) {
            std::fprintf(stderr, "usage: gallery [--screenshots <dir>]\n");
            return 2;
        }
        return saveScreenshots(args.at(at + 1));
    }

    bool dark = true;
    AppLanguage language = AppLanguage::en;
    applyLook(dark, language);
    QWidget window;
    window.setProperty("page", true);
    window.setAttribute(Qt::WA_StyledBackground);
    window.setWindowTitle(QStringLiteral("Tolvane gallery"));
    auto* column = new QVBoxLayout(&window);
    auto* controls = new QHBoxLayout;
    auto* themeButton = new QPushButton(QStringLiteral("Light / Dark"));
    auto* languageButton = new QPushButton(QStringLiteral("English / Myanmar"));
    controls->addWidget(themeButton);
    controls->addWidget(languageButton);
    controls->addStretch(1);
    column->addLayout(controls);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    column->addWidget(scroll, 1);
    // takeWidget() hands the old page back to the caller, hence the delete; setWidget() makes the
    // scroll area owner of the new one. The captured locals of main outlive each click, since
    // app.exec() returns before they go.
    auto rebuild = [&] {
        applyLook(dark, language);
        delete scroll->takeWidget();
        scroll->setWidget(new GalleryPage);
    };
    QObject::connect(themeButton, &QPushButton::clicked, &window, [&] {
        dark = !dark;
        rebuild();
    });
    QObject::connect(languageButton, &QPushButton::clicked, &window, [&] {
        language = language == AppLanguage::en ? AppLanguage::my : AppLanguage::en;
        rebuild();
    });
    window.resize(1320, 900);
    window.show();
    rebuild();
    return app.exec();
}
