/*
 * Drives the blurred dialogs, the success check and the input decorations with real mouse and key
 * events, and checks their results, focus, placement, colours and timing. Most tests build a
 * throwaway page, open an overlay on it and find that overlay again among the page's children.
 * They then wait for its progress to reach 1.0 before judging geometry or pixels, because the
 * entrance is animated. Theme and language are shared by the whole application, so they are set
 * before the tests and put back where a test changes them. Several tests also leave screenshots to
 * be looked at.
 */
#include "support/test_support.h"

#include "core/theme/app_theme.h"
#include "l10n/app_language.h"
#include "widgets/app_fields.h"
#include "widgets/app_fx.h"
#include "widgets/confirm_dialog.h"
#include "widgets/success_check_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// A page with some content, so the blurred snapshot has something to blur.
QWidget* makePage()
{
    // The page has no parent, so the caller owns it; the tests hold it in a unique_ptr, which also
    // frees it when a failed check returns early.
    auto* page = new QWidget;
    page->setProperty("page", true);
    page->resize(640, 480);
    auto* layout = new QVBoxLayout(page);
    for (int i = 0; i < 6; ++i) {
        auto* label = new QLabel(QStringLiteral("Row %1 — ပစ္စည်းစာရင်း").arg(i + 1), page);
        label->setProperty("role", "title");
        layout->addWidget(label);
    }
    page->show();
    (void)QTest::qWaitForWindowExposed(page);
    return page;
}

// The panel of a small question dialog: a name field, Cancel and OK.
QWidget* questionPanel(ModalOverlay& overlay)
{
    // Created without a parent and handed back for the overlay to show; the tests later find its
    // fields by object name through the overlay.
    auto* panel = new QFrame;
    panel->setProperty("dialog", true);
    panel->setObjectName(QStringLiteral("question"));
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(24, 24, 24, 18);
    auto* title = new QLabel(Tx{"Rename item", "ပစ္စည်းအမည်ပြောင်းရန်"}, panel);
    title->setProperty("role", "title");
    layout->addWidget(title);
    auto* edit = new QLineEdit(panel);
    edit->setObjectName(QStringLiteral("name"));
    appDialogInput(edit, Tx{"Name", "အမည်"}, {.hint = Tx{"e.g. Rice 5 kg", "ဥပမာ ဆန် ၅ ကီလို"}, .prefixIcon = {}, .suffixIcon = {}});
    layout->addWidget(edit);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* cancel = new QPushButton(Tx{"Cancel", "မလုပ်တော့ပါ"}, panel);
    cancel->setObjectName(QStringLiteral("cancel"));
    cancel->setProperty("kind", "text");
    auto* ok = new QPushButton(Tx::same("OK"), panel);
    ok->setObjectName(QStringLiteral("ok"));
    ok->setProperty("kind", "primary");
    row->addWidget(cancel);
    row->addWidget(ok);
    layout->addLayout(row);
    // Closing without a value is what gives the caller an invalid QVariant, the expected result
    // for every way of cancelling.
    QObject::connect(cancel, &QPushButton::clicked, &overlay, [&overlay] { overlay.close(); });
    QObject::connect(ok, &QPushButton::clicked, &overlay, [&overlay, edit] { overlay.close(edit->text()); });
    // Enter in the field clicks OK instead of closing the overlay itself, so both ways deliver the
    // same text by the same path.
    QObject::connect(edit, &QLineEdit::returnPressed, ok, &QPushButton::click);
    return panel;
}

// Null when the page has no overlay, which is how the tests see that a closed one has really gone.
ModalOverlay* overlayOf(QWidget* page) { return page->findChild<ModalOverlay*>(); }

} // namespace

class TestAppFx : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        AppTheme::from(AppThemeSettings::lightDefault()).applyTo(*qApp, AppFontSize::medium);
    }
    // Runs before every test function and data row, so a row that ends in Myanmar does not pass
    // its language on.
    void init() { appLanguageNotifier().set(AppLanguage::en); }

    // An invalid QVariant stands for "no answer", which differs from a QVariant holding an empty
    // string. The rows here are all dismissible; notDismissibleIgnoresOutsideAndEscape covers the
    // other setting.
    void blurredDialogResult_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("dismissible");
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("ok button") << "ok" << true << QVariant(QStringLiteral("Rice"));
        QTest::newRow("enter in field") << "enter" << true << QVariant(QStringLiteral("Rice"));
        QTest::newRow("cancel") << "cancel" << true << QVariant();
        QTest::newRow("escape") << "escape" << true << QVariant();
        QTest::newRow("click outside") << "outside" << true << QVariant();
    }
    void blurredDialogResult()
    {
        QFETCH(QString, action);
        QFETCH(bool, dismissible);
        QFETCH(QVariant, expected);
        std::unique_ptr<QWidget> page(makePage());
        auto task = showBlurredDialog(page.get(), questionPanel, dismissible);
        // The coroutine runs up to its first wait as soon as it is called, so the overlay is
        // already there without a turn of the event loop.
        ModalOverlay* overlay = overlayOf(page.get());
        QVERIFY(overlay);
        QCOMPARE(overlay->accessibleName(), QStringLiteral("dialog"));
        auto* edit = overlay->findChild<QLineEdit*>(QStringLiteral("name"));
        QVERIFY(edit);
        QTRY_VERIFY(edit->hasFocus()); // the dialog's field takes the keyboard
        QTest::keyClicks(edit, QStringLiteral("Rice"));
        // Typing alone must not answer the dialog. This also shows that the result seen below
        // comes from the action and not from an earlier close.
        QVERIFY(!task.isReady());
        // "Rice" is typed in all rows, so the cancelling ones also prove that the text is thrown
        // away. The last branch clicks at (5, 5), a corner of the overlay that the panel in the
        // middle leaves free.
        if (action == QLatin1String("ok"))
            QTest::mouseClick(overlay->findChild<QPushButton*>(QStringLiteral("ok")), Qt::LeftButton);
        else if (action == QLatin1String("enter"))
            QTest::keyClick(edit, Qt::Key_Return);
        else if (action == QLatin1String("cancel"))
            QTest::mouseClick(overlay->findChild<QPushButton*>(QStringLiteral("cancel")), Qt::LeftButton);
        else if (action == QLatin1String("escape"))
            QTest::keyClick(edit, Qt::Key_Escape);
        else
            QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(5, 5));
        QTRY_VERIFY(task.isReady());
        // The task has already finished, so runTask hands over its value without entering its own
        // event loop.
        QCOMPARE(runTask(std::move(task)), expected);
        QTRY_VERIFY(!overlayOf(page.get())); // the exit animation ends and the overlay goes away
    }

    void notDismissibleIgnoresOutsideAndEscape()
    {
        std::unique_ptr<QWidget> page(makePage());
        QVariant result(QStringLiteral("unset"));
        int calls = 0;
        // The last argument, false, makes the dialog not dismissible. The callback counts its
        // calls, because a second delivery could otherwise go unnoticed behind the right value.
        ModalOverlay* overlay = openBlurredDialog(page.get(), questionPanel, [&](const QVariant& r) { result = r; ++calls; }, false);
        QVERIFY(overlay);
        QTRY_COMPARE(overlay->progress(), 1.0);
        QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(5, 5));
        QTest::keyClick(overlay->findChild<QLineEdit*>(), Qt::Key_Escape);
        // There is no state to wait for when nothing should happen, so a short fixed wait gives an
        // unwanted close the time to show itself.
        QTest::qWait(50);
        QCOMPARE(calls, 0);
        QVERIFY(!overlay->isClosing());
        // Closing twice (OK then Cancel) delivers the first result once.
        overlay->findChild<QLineEdit*>()->setText(QStringLiteral("Tea"));
        // click() acts at once, so Cancel arrives while the overlay is still closing from OK. One
        // call with "Tea" proves that the second close neither repeats nor replaces the answer.
        overlay->findChild<QPushButton*>(QStringLiteral("ok"))->click();
        overlay->findChild<QPushButton*>(QStringLiteral("cancel"))->click();
        QCOMPARE(calls, 1);
        QCOMPARE(result, QVariant(QStringLiteral("Tea")));
    }

    void entranceGrowsAndFades()
    {
        std::unique_ptr<QWidget> page(makePage());
        ModalOverlay* overlay = openBlurredDialog(page.get(), questionPanel, {});
        // Pins the options openBlurredDialog chooses by itself: 220 ms, growth from 94 percent,
        // and blur.
        QCOMPARE(overlay->options().durationMs, 220);
        QCOMPARE(overlay->options().scaleFrom, 0.94);
        QVERIFY(overlay->options().blur);
        QTRY_COMPARE(overlay->progress(), 1.0);
        // Keys outside the panel's widgets do not leak to the page behind: focus stays inside.
        page->setFocus();
        // isAncestorOf() is false for the widget itself, so focus on the overlay needs its own
        // test. The null check comes first because focus may rest nowhere for a moment.
        QTRY_VERIFY(QApplication::focusWidget()
                    && (overlay->isAncestorOf(QApplication::focusWidget()) || QApplication::focusWidget() == overlay));
    }

    // A panel with a maximum width whose text asks for more (a long question) stands in the
    // middle of the window all the same.
    void longQuestionStaysCentred_data()
    {
        QTest::addColumn<QSize>("window");
        QTest::newRow("1366x768") << QSize(1366, 768);
        QTest::newRow("800x600") << QSize(800, 600);
    }
    void longQuestionStaysCentred()
    {
        QFETCH(QSize, window);
        std::unique_ptr<QWidget> page(makePage());
        page->resize(window);
        // Lets the new window size take effect before the dialog is opened over it.
        QTest::qWait(50);
        ConfirmDialog::Question question;
        question.title = Tx::same("Delete Item?");
        const QString message = QStringLiteral("This will remove Premium Jasmine Rice 25 kg bag from the stock list.\n\n"
                                                "Movement history won't be deleted - the item will just be hidden, not "
                                                "hard-deleted from the database.");
        // The same text serves both languages, so the length of the message does not depend on the
        // language set.
        question.message = Tx(message, message);
        question.confirm = Tx::same("Delete");
        auto task = ConfirmDialog::ask(page.get(), question);
        ModalOverlay* overlay = overlayOf(page.get());
        QVERIFY(overlay);
        QTRY_COMPARE(overlay->progress(), 1.0);
        const QRect panel = overlay->panel()->geometry();
        const int left = panel.left();
        // QRect::right() is the last pixel inside the rectangle, hence the - 1. In an overlay 800
        // wide, a panel 440 wide at 180 ends at pixel 619, and 800 - 1 - 619 gives 180, equal to
        // the left gap.
        const int right = overlay->width() - 1 - panel.right();
        // One pixel of difference is allowed, because an odd remainder cannot be halved: 361 spare
        // pixels split into 180 and 181.
        QVERIFY2(qAbs(left - right) <= 1, qPrintable(QStringLiteral("left %1, right %2").arg(left).arg(right)));
        QVERIFY(panel.width() <= overlay->panel()->maximumWidth());
        saveScreenshot(page.get(), QStringLiteral("confirm_long_%1x%2").arg(window.width()).arg(window.height()));
        // Ends the question without an answer, so the task finishes while the page it was asked on
        // still exists.
        overlay->close();
        QTRY_VERIFY(task.isReady());
    }

    // A dialog opened while the one before it still fades out shows the page behind it, not the
    // ghost of the dialog just answered.
    void nextDialogShowsNoGhost()
    {
        std::unique_ptr<QWidget> page(makePage());
        page->resize(900, 700);
        QTest::qWait(50);
        // The first panel is pure red and larger than the question that follows, so part of its
        // area stays uncovered and any trace of it is easy to tell from the page.
        ModalOverlay* first = ModalOverlay::open(page.get(), ModalOverlay::Options{}, [](ModalOverlay&) -> QWidget* {
            auto* big = new QFrame;
            big->setMinimumSize(600, 500);
            big->setStyleSheet(QStringLiteral("QFrame { background: #FF0000; }"));
            return big;
        });
        QTRY_COMPARE(first->progress(), 1.0);
        // A point just inside the red panel's corner: centred in 900x700, a 600x500 panel starts
        // at (150, 100), so the point is (170, 120).
        const QPoint corner = first->panel()->geometry().topLeft() + QPoint(20, 20);
        first->close();  // fading out from here
        // No event loop runs between the two calls, so the second dialog opens while the first is
        // still on the page.
        ModalOverlay* second = openBlurredDialog(page.get(), questionPanel, {});
        QTRY_COMPARE(second->progress(), 1.0);
        // Once the first overlay is gone, red at the sample point can only come from the picture
        // the second one shows behind its panel.
        QTRY_VERIFY(page->findChildren<ModalOverlay*>().size() == 1);
        // The sample means something only if the second panel does not cover it.
        QVERIFY(!second->panel()->geometry().contains(corner));
        const QColor behind = page->grab().toImage().pixelColor(corner);
        // Red must lead both other channels by more than 40 to count as a ghost, so blurred or
        // dimmed red is still caught: (200, 60, 60) fails, while an even grey passes.
        QVERIFY2(!(behind.red() > behind.green() + 40 && behind.red() > behind.blue() + 40), qPrintable(behind.name()));
        second->close();
    }

    void screenshots_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("en") << "en";
        QTest::newRow("my") << "my";
    }
    void screenshots()
    {
        QFETCH(QString, language);
        appLanguageNotifier().set(language == QLatin1String("my") ? AppLanguage::my : AppLanguage::en);
        std::unique_ptr<QWidget> page(makePage());
        ModalOverlay* overlay = openBlurredDialog(page.get(), questionPanel, {});
        overlay->findChild<QLineEdit*>()->setText(language == QLatin1String("my") ? QStringLiteral("ဆန်") : QStringLiteral("Rice"));
        QTRY_COMPARE(overlay->progress(), 1.0);
        saveScreenshot(page.get(), QStringLiteral("blurred_dialog_light_") + language);
        overlay->close();
        // The dialog must be gone before the success check opens, or its fading remains could show
        // in the next picture.
        QTRY_VERIFY(!overlayOf(page.get()));

        ModalOverlay* check = openSuccessCheck(page.get(), Tx{"Item saved", "ပစ္စည်း သိမ်းပြီးပါပြီ"});
        QTest::qWait(500); // the mark's 450 ms growth has settled
        QVERIFY(check);
        saveScreenshot(page.get(), QStringLiteral("success_check_light_") + language);
    }

    void successCheckClosesItself()
    {
        std::unique_ptr<QWidget> page(makePage());
        QElapsedTimer clock;
        // Started before the check opens, so the limits below cover its whole life, entrance
        // included.
        clock.start();
        auto task = showSuccessCheck(page.get(), QStringLiteral("Saved"));
        ModalOverlay* overlay = overlayOf(page.get());
        QVERIFY(overlay);
        QCOMPARE(overlay->accessibleName(), QStringLiteral("success"));
        auto* dialog = overlay->findChild<SuccessCheckDialog*>();
        QVERIFY(dialog);
        QCOMPARE(dialog->message(), QStringLiteral("Saved"));
        // Light default: dark green check on the white card, dark text.
        QCOMPARE(SuccessCheckDialog::checkColor(), QColor(0xFF1B8A4B));
        QCOMPARE(SuccessCheckDialog::messageColor(), QColor(0xFF1A1A1A));
        // A click outside and Escape would dismiss an ordinary dialog. The task must still be
        // pending 100 ms later, since this one closes by its own timer.
        QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(5, 5));
        QTest::keyClick(overlay, Qt::Key_Escape);
        QTest::qWait(100);
        QVERIFY(!task.isReady());
        // Has its own limit of 3 seconds instead of the usual 30, as the whole display is expected
        // to end within two.
        QTRY_VERIFY_WITH_TIMEOUT(task.isReady(), 3000);
        // The lower limit shows that the message stayed long enough to be read and that neither
        // the click nor Escape cut it short.
        QVERIFY(clock.elapsed() >= 1050);
        QVERIFY(clock.elapsed() < 2000);
    }

    void successCheckOnDarkTheme()
    {
        AppTheme::from(AppThemeSettings::darkDefault()).applyTo(*qApp, AppFontSize::medium);
        QCOMPARE(SuccessCheckDialog::checkColor(), QColor(0xFF69F0AE));
        QCOMPARE(SuccessCheckDialog::messageColor(), QColor(0xFFFFFFFF));
        // init() resets only the language, so the light theme has to be put back here for the
        // tests that follow.
        AppTheme::from(AppThemeSettings::lightDefault()).applyTo(*qApp, AppFontSize::medium);
    }

    void inputDecoration_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("en") << "en";
        QTest::newRow("my") << "my";
    }
    void inputDecoration()
    {
        QFETCH(QString, language);
        appLanguageNotifier().set(language == QLatin1String("my") ? AppLanguage::my : AppLanguage::en);
        QWidget page;
        page.setProperty("page", true);
        auto* layout = new QVBoxLayout(&page);
        auto* email = new QLineEdit(&page);
        // The hint is the same in both languages, so the placeholder check below needs no case for
        // each; the label differs and does.
        auto* decoration = appInput(email, Tx{"Email", "အီးမေးလ်"},
                                    {.hint = Tx{"you@shop.com", "you@shop.com"},
                                     .prefixIcon = AppInputDecoration::Icon{LineIcons::Icon::Search}, .suffixIcon = {}});
        auto* note = new QLineEdit(&page);
        appDialogInput(note, Tx{"Note", "မှတ်ချက်"});
        note->setText(QStringLiteral("ဆန် ၅ ကီလို"));
        layout->addWidget(email);
        layout->addWidget(note);
        page.resize(360, 160);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QCOMPARE(decoration->labelText(), language == QLatin1String("my") ? QStringLiteral("အီးမေးလ်") : QStringLiteral("Email"));
        QCOMPARE(email->placeholderText(), QStringLiteral("you@shop.com"));
        QVERIFY(decoration->hasPrefixIcon());
        // Finds the decoration from its field, where the first one was kept from the call that
        // made it; both ways must reach a working label.
        QCOMPARE(AppInputDecoration::of(note)->labelText(),
                 language == QLatin1String("my") ? QStringLiteral("မှတ်ချက်") : QStringLiteral("Note"));
        // The label follows a language change in place.
        appLanguageNotifier().set(language == QLatin1String("my") ? AppLanguage::en : AppLanguage::my);
        // Compared right after the switch with no event loop in between, so the label has to be
        // updated during set() itself.
        QCOMPARE(decoration->labelText(), language == QLatin1String("my") ? QStringLiteral("Email") : QStringLiteral("အီးမေးလ်"));
        // Goes back to the row's language, so the screenshot shows what its file name says.
        appLanguageNotifier().set(language == QLatin1String("my") ? AppLanguage::my : AppLanguage::en);
        saveScreenshot(&page, QStringLiteral("app_input_light_") + language);
    }
};

TOLVANE_TEST_MAIN(TestAppFx)
#include "tst_app_fx.moc"
