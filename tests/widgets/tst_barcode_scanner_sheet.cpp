/*
 * Feeds a barcode entry dialog simulated keys and clicks and checks the one answer it gives. A
 * case builds a page, opens the sheet on it and finds the dialog among the page's children. The
 * answer comes back either through a task, which the submission cases wait on, or through a
 * callback, which the cancellation cases count. The theme is set once, but the language is set
 * back to English before each data row, so a Burmese case cannot affect the next.
 */
#include "support/test_support.h"

#include "core/theme/app_theme.h"
#include "l10n/app_language.h"
#include "widgets/barcode_scanner_sheet.h"
#include "widgets/barcode_wedge_dialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <memory>

namespace {

std::unique_ptr<QWidget> makePage()
{
    auto page = std::make_unique<QWidget>();
    page->setProperty("page", true);
    page->resize(600, 420);
    page->show();
    (void)QTest::qWaitForWindowExposed(page.get());
    return page;
}

// Null once the dialog has been deleted. The submission test relies on that to skip a click on a
// closed dialog and to see that it has gone.
BarcodeWedgeDialog* dialogOf(QWidget* page) { return page->findChild<BarcodeWedgeDialog*>(); }

} // namespace

class TestBarcodeScannerSheet : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { AppTheme::from(AppThemeSettings::lightDefault()).applyTo(*qApp, AppFontSize::medium); }
    void init() { appLanguageNotifier().set(AppLanguage::en); }

    // How the code arrives, and what the dialog gives back.
    void submissions_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("keyDelayMs");    // 0: a scanner's burst; larger: a person typing
        QTest::addColumn<QString>("finish");    // enter, ok, enter+ok, enter+enter
        QTest::addColumn<QString>("expected");  // empty: the dialog stays open
        QTest::newRow("scanner burst ending in Enter") << "4006381333931" << 0 << "enter" << "4006381333931";
        // The two spaces on each side are typed too, but the code handed back is the bare 13
        // digits.
        QTest::newRow("scanner code between spaces") << "  8901234567890  " << 0 << "enter" << "8901234567890";
        QTest::newRow("slow typed code, OK") << "12345" << 60 << "ok" << "12345";
        QTest::newRow("slow typed code, Enter") << "885" << 80 << "enter" << "885";
        QTest::newRow("Enter then OK closes once") << "111" << 0 << "enter+ok" << "111";
        QTest::newRow("double Enter closes once") << "222" << 0 << "enter+enter" << "222";
        QTest::newRow("Enter on blanks stays open") << "   " << 0 << "enter" << "";
        QTest::newRow("OK on empty stays open") << "" << 0 << "ok" << "";
    }
    void submissions()
    {
        QFETCH(QString, typed);
        QFETCH(int, keyDelayMs);
        QFETCH(QString, finish);
        QFETCH(QString, expected);
        auto page = makePage();
        auto task = showBarcodeScannerSheet(page.get());
        BarcodeWedgeDialog* dialog = dialogOf(page.get());
        QVERIFY(dialog);
        QTRY_VERIFY(dialog->field()->hasFocus()); // focused at once: a scan right away lands in the field
        int submittedCount = 0;
        // Counts the signal itself: a ready task alone would not show that a second Enter had
        // submitted again.
        connect(dialog, &BarcodeWedgeDialog::submitted, this, [&] { ++submittedCount; });
        // Keys go to whatever has focus, as a keyboard-wedge scanner's do.
        QTest::keyClicks(QApplication::focusWidget(), typed, Qt::NoModifier, keyDelayMs);
        // "enter+ok" runs as two steps. The OK step looks the dialog up again, because the Enter
        // before it may already have closed and deleted it.
        for (const QString& step : finish.split(QLatin1Char('+'))) {
            if (step == QLatin1String("enter"))
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            else if (dialogOf(page.get()))
                QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
        }
        if (expected.isEmpty()) {
            // The task starts out not ready, so a polling check would pass at once. The fixed wait
            // gives a wrong close time to show.
            QTest::qWait(30);
            QVERIFY(!task.isReady());
            QCOMPARE(dialog->field()->text(), typed); // the field keeps its content
            QCOMPARE(submittedCount, 0);
            dialog->cancelButton()->click();
            QTRY_VERIFY(task.isReady());
            QCOMPARE(runTask(std::move(task)), std::nullopt);
            return;
        }
        QTRY_VERIFY(task.isReady());
        QCOMPARE(submittedCount, 1);
        // Moving the task hands it over for good, so its readiness has to be checked before this.
        const std::optional<QString> code = runTask(std::move(task));
        QVERIFY(code.has_value());
        QCOMPARE(*code, expected);
        // The dialog may outlive its answer for a moment, so its removal is polled for.
        QTRY_VERIFY(!dialogOf(page.get()));
    }

    void cancellations_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("cancel button") << "cancel";
        QTest::newRow("escape") << "escape";
        QTest::newRow("click outside") << "outside";
    }
    void cancellations()
    {
        QFETCH(QString, how);
        auto page = makePage();
        // Starts from a value no cancellation gives, so the comparison with nullopt passes only if
        // the callback wrote it.
        std::optional<QString> result = QStringLiteral("unset");
        int calls = 0;
        ModalOverlay* overlay = openBarcodeScannerSheet(page.get(), [&](const std::optional<QString>& r) { result = r; ++calls; });
        QVERIFY(overlay);
        BarcodeWedgeDialog* dialog = dialogOf(page.get());
        // With digits in the field, each way out has to discard real input, not just an empty
        // entry.
        QTest::keyClicks(dialog->field(), QStringLiteral("123"));
        if (how == QLatin1String("cancel"))
            QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
        else if (how == QLatin1String("escape"))
            QTest::keyClick(dialog->field(), Qt::Key_Escape);
        else
            QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(4, 4));
        QTRY_COMPARE(calls, 1);
        QCOMPARE(result, std::nullopt);
    }

    void texts_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("cancel");
        QTest::newRow("en") << "en" << "Scan barcode" << "Cancel";
        QTest::newRow("my") << "my" << "Barcode စကင်ဖတ်ရန်" << "မလုပ်တော့ပါ";
    }
    void texts()
    {
        QFETCH(QString, language);
        QFETCH(QString, title);
        QFETCH(QString, cancel);
        // Set before the sheet is opened, so the dialog is built in the tested language.
        appLanguageNotifier().set(language == QLatin1String("my") ? AppLanguage::my : AppLanguage::en);
        auto page = makePage();
        ModalOverlay* overlay = openBarcodeScannerSheet(page.get(), {});
        BarcodeWedgeDialog* dialog = dialogOf(page.get());
        QStringList labels;
        for (QLabel* label : dialog->findChildren<QLabel*>())
            labels << label->text();
        QVERIFY(labels.contains(title));
        QCOMPARE(dialog->cancelButton()->text(), cancel);
        QCOMPARE(dialog->okButton()->text(), QStringLiteral("OK"));
        QTest::keyClicks(dialog->field(), QStringLiteral("4006381333931"));
        // Waits for the overlay to reach full progress, so the screenshot does not catch it half
        // open.
        QTRY_COMPARE(overlay->progress(), 1.0);
        saveScreenshot(page.get(), QStringLiteral("barcode_scanner_light_") + language);
    }
};

TOLVANE_TEST_MAIN(TestBarcodeScannerSheet)
#include "tst_barcode_scanner_sheet.moc"
