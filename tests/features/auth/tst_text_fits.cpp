// Text that fits: the help page, the terms page, the date picker and the sign-in page at
// 1366x768 in both languages. Every shown label holds its whole text (its text's bounding box
// inside the label), the calendar's last row is inside its grid, and long pages scroll to their
// end. Screenshots go to build/test-output for a look.

#include "core/theme/app_fonts.h"
#include "core/theme/app_theme.h"
#include "features/auth/help_page.h"
#include "features/auth/login_page.h"
#include "features/auth/terms_page.h"
#include "support/page_driving.h"
#include "support/test_support.h"
#include "support/text_fit.h"
#include "widgets/date_picker_dialog.h"

#include <QCalendarWidget>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableView>

#include <functional>
#include <memory>

using namespace PageDriving;

namespace {
const QSize kDesktop(1366, 768);
}  // namespace

class TstTextFits : public QObject {
    Q_OBJECT

    // Shows the page at desktop size, checks every label and saves the screenshot.
    void checkPage(QWidget* page, const QString& name)
    {
        page->resize(kDesktop);
        page->show();
        QVERIFY(QTest::qWaitForWindowExposed(page));
        QApplication::processEvents();
        const QStringList faults = TextFit::clipped(page);
        saveScreenshot(page, name);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("\n"))));
    }

    // Scrolls the page's scroll area to its end: the end of the last label is then shown.
    void checkScrollsToEnd(QWidget* page, QLabel* last, const QString& name)
    {
        auto* scroll = page->findChild<QScrollArea*>();
        QVERIFY(scroll);
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        QApplication::processEvents();
        const QRect inViewport(last->mapTo(scroll->viewport(), QPoint(0, 0)), last->size());
        saveScreenshot(page, name + QStringLiteral("_end"));
        QVERIFY2(inViewport.bottom() <= scroll->viewport()->rect().bottom(),
                 qPrintable(QStringLiteral("last text at %1,%2 %3x%4; viewport %5x%6")
                                .arg(inViewport.x())
                                .arg(inViewport.y())
                                .arg(inViewport.width())
                                .arg(inViewport.height())
                                .arg(scroll->viewport()->width())
                                .arg(scroll->viewport()->height())));
    }

private slots:
    void initTestCase() { AppTheme::from(AppThemeSettings::lightDefault()).applyTo(*qApp, AppFontSize::medium); }
    void cleanup() { setLanguage(QStringLiteral("en")); }

    void pages_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("page");
        for (const char* language : {"en", "my"})
            for (const char* page : {"help", "terms", "login"})
                QTest::addRow("%s_%s", page, language) << QString::fromLatin1(language) << QString::fromLatin1(page);
    }
    void pages()
    {
        QFETCH(QString, language);
        QFETCH(QString, page);
        setLanguage(language);
        const QString name = QStringLiteral("fit_%1_%2").arg(page, language);
        if (page == u"help") {
            HelpPage help(true);
            checkPage(&help, name);
        } else if (page == u"terms") {
            TermsPage terms;
            checkPage(&terms, name);
            // The whole document is reachable: the terms text ends inside the viewport at the end.
            checkScrollsToEnd(&terms, terms.findChild<QLabel*>(QStringLiteral("termsText")), name);
        } else {
            LoginPage login;
            login.resize(kDesktop);
            login.show();
            QTest::qWait(1000);  // the entrance fades the form in over 900 ms
            checkPage(&login, name);
        }
    }

    void datePicker_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("en") << "en";
        QTest::newRow("my") << "my";
    }
    // A month with six week rows: the last row is inside the grid, the month and day names in
    // the app language.
    void datePicker()
    {
        QFETCH(QString, language);
        setLanguage(language);
        QWidget host;
        host.resize(kDesktop);
        DatePickerDialog picker(QDate(2026, 8, 31), QDate(2020, 1, 1), QDate(2030, 12, 31), &host);
        picker.resize(picker.sizeHint().expandedTo(picker.minimumSizeHint()));
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QApplication::processEvents();
        const QStringList faults = TextFit::clipped(&picker);
        saveScreenshot(&picker, QStringLiteral("fit_datepicker_%1").arg(language));
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("\n"))));
        const QLocale locale = picker.calendar()->locale();
        QCOMPARE(locale.language(), language == u"my" ? QLocale::Burmese : QLocale::English);
    }
};

TOLVANE_TEST_MAIN(TstTextFits)
#include "tst_text_fits.moc"
