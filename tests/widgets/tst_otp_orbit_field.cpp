/*
 * Drives a six-digit code field through its real line edit and its statuses, and reads back the
 * text, the signals and the state of the animations. Before each test row a new page with one
 * field is built and shown, and it is deleted after the row, so no digits or status carry over.
 * Typing and pasting go through the inner input, while the test itself sets the status. Flags such
 * as spinning are checked at once, but animated values are polled until they reach their end.
 */
#include "support/test_support.h"

#include "core/theme/app_theme.h"
#include "l10n/app_language.h"
#include "widgets/otp_orbit_field.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QVBoxLayout>

#include <memory>

class TestOtpOrbitField : public QObject {
    Q_OBJECT

    std::unique_ptr<QWidget> m_page;
    // Owned by m_page, so it dangles after cleanup() until the next init() sets it again.
    OtpOrbitField* m_field = nullptr;

private slots:
    // Runs once, before the first init(), so that every page is built under the same theme and
    // font size.
    void initTestCase() { AppTheme::from(AppThemeSettings::lightDefault()).applyTo(*qApp, AppFontSize::medium); }

    // Qt Test calls this before each data row, not just each function. The language is set back to
    // English because the screenshot rows change it for the whole application.
    void init()
    {
        appLanguageNotifier().set(AppLanguage::en);
        m_page = std::make_unique<QWidget>();
        m_page->setProperty("page", true);
        auto* layout = new QVBoxLayout(m_page.get());
        layout->setContentsMargins(0, 0, 0, 0);
        m_field = new OtpOrbitField(m_page.get());
        m_field->setSuccessLabel(Tx{"Verified", "အတည်ပြုပြီးပါပြီ"});
        layout->addWidget(m_field);
        m_page->resize(360, OtpOrbitField::kHeight);
        m_page->show();
        // The typing test expects the field to take the keyboard by itself, which needs a window
        // that is really on screen.
        QVERIFY(QTest::qWaitForWindowExposed(m_page.get()));
    }
    void cleanup() { m_page.reset(); }

    void geometry_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("boxWidth");
        QTest::addColumn<double>("orbit");
        // Between the limits: 260 / 6 is about 43.33 wide, and the height of 1.15 times that is
        // about 49.83. The other two rows hold the box at 30 and 46 and the orbit at 54 and 78.
        QTest::newRow("300") << 300.0 << 260.0 / 6 << 72.0;
        QTest::newRow("200 clamps low") << 200.0 << 30.0 << 54.0;
        QTest::newRow("600 clamps high") << 600.0 << 46.0 << 78.0;
    }
    void geometry()
    {
        QFETCH(double, width);
        QFETCH(double, boxWidth);
        QFETCH(double, orbit);
        const auto g = OtpOrbitField::geometryFor(width);
        QCOMPARE(g.boxWidth, boxWidth);
        QCOMPARE(g.boxHeight, 1.15 * boxWidth);
        QCOMPARE(g.orbitRadius, orbit);
    }

    void typing_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("expected");
        QTest::newRow("digits") << "123" << "123";
        QTest::newRow("letters refused") << "a1b2c" << "12";
        // Myanmar digits count as digits in Unicode, so a test such as QChar::isDigit() would let
        // them in; the field must take 0 to 9 alone.
        QTest::newRow("myanmar digits refused") << "၁2၃4" << "24";
        QTest::newRow("stops at six") << "12345678" << "123456";
        QTest::newRow("spaces and signs refused") << " 1-2+3 " << "123";
    }
    void typing()
    {
        QFETCH(QString, keys);
        QFETCH(QString, expected);
        QTRY_VERIFY(m_field->input()->hasFocus()); // autofocus
        // Key by key, as typed; Myanmar characters go as key events carrying their text.
        for (const QChar ch : keys)
            QTest::sendKeyEvent(QTest::Click, m_field->input(), Qt::Key_unknown, QString(ch), Qt::NoModifier);
        QCOMPARE(m_field->text(), expected);
    }

    void pasteKeepsOnlyDigits()
    {
        QSignalSpy completed(m_field, &OtpOrbitField::completed);
        // Arrives in one piece, like a paste. The other characters have to go before the length is
        // cut: the digits are 12345678, which leaves 123456, whereas cutting to six characters
        // first would leave 1234.
        m_field->input()->insert(QStringLiteral("12ab34-56 78"));
        QCOMPARE(m_field->text(), QStringLiteral("123456"));
        QCOMPARE(completed.count(), 1);
        // The signal carries the cleaned six digits, not the inserted text.
        QCOMPARE(completed.first().first().toString(), QStringLiteral("123456"));
    }

    void reportsCompletionAndEnter()
    {
        QSignalSpy completed(m_field, &OtpOrbitField::completed);
        QSignalSpy submitted(m_field, &OtpOrbitField::submitted);
        QSignalSpy changed(m_field, &OtpOrbitField::textChanged);
        QTest::keyClicks(m_field->input(), QStringLiteral("98765"));
        QCOMPARE(completed.count(), 0);
        // The sixth digit completes the code by itself, without Enter.
        QTest::keyClick(m_field->input(), Qt::Key_4);
        QCOMPARE(completed.count(), 1);
        QCOMPARE(completed.first().first().toString(), QStringLiteral("987654"));
        QTest::keyClick(m_field->input(), Qt::Key_1); // a seventh digit: refused, no second completion
        QCOMPARE(completed.count(), 1);
        // One change for each digit accepted; the refused seventh adds none.
        QCOMPARE(changed.count(), 6);
        QTest::keyClick(m_field->input(), Qt::Key_Return);
        QCOMPARE(submitted.count(), 1);
        QCOMPARE(submitted.first().first().toString(), QStringLiteral("987654"));
        // Deleting one digit and typing it again completes again.
        QTest::keyClick(m_field->input(), Qt::Key_Backspace);
        QTest::keyClick(m_field->input(), Qt::Key_4);
        QCOMPARE(completed.count(), 2);
    }

    // Goes through the statuses in one run, and the order matters: each step starts from the
    // values the one before left, such as the boxes being on the orbit (morph 1) when success
    // begins.
    void statusAnimations()
    {
        QTest::keyClicks(m_field->input(), QStringLiteral("123456"));
        m_field->setStatus(OtpOrbitStatus::verifying);
        QVERIFY(m_field->isSpinning());
        QTRY_COMPARE(m_field->morph(), 1.0);
        // A tap while verifying does not take the keyboard.
        m_field->input()->clearFocus();
        // The focus was cleared just before; otherwise the field would still hold it from the
        // typing and the check would say nothing about the tap.
        QTest::mouseClick(m_field, Qt::LeftButton, {}, QPoint(m_field->width() / 2, OtpOrbitField::kCentreY));
        QVERIFY(!m_field->input()->hasFocus());

        m_field->setStatus(OtpOrbitStatus::error);
        QVERIFY(!m_field->isSpinning());
        // The error brings the boxes back from the orbit while the shake runs to its end at 1.
        QTRY_COMPARE(m_field->morph(), 0.0);
        QTRY_COMPARE(m_field->shake(), 1.0);
        QCOMPARE(m_field->text(), QStringLiteral("123456")); // the digits stay
        m_field->setStatus(OtpOrbitStatus::error);         // the same status again does not shake again
        // Compared at once, not polled: polling would also pass if the shake had started over and
        // run to its end again.
        QCOMPARE(m_field->shake(), 1.0);
        // In error a tap gives the keyboard back.
        QTest::mouseClick(m_field, Qt::LeftButton, {}, QPoint(5, 5));
        // A tap near the corner is enough, so the whole field takes taps and not just the boxes.
        QVERIFY(m_field->input()->hasFocus());

        m_field->setStatus(OtpOrbitStatus::verifying);
        QTRY_COMPARE(m_field->morph(), 1.0);
        m_field->setStatus(OtpOrbitStatus::success);
        QVERIFY(!m_field->isSpinning());
        QVERIFY(m_field->isPulsing());
        QTRY_COMPARE(m_field->boxesOpacity(), 0.0);
        QTRY_COMPARE(m_field->successOpacity(), 1.0);
        QCOMPARE(m_field->morph(), 1.0); // the boxes stay on the orbit
        QVERIFY(!m_field->input()->isVisible());

        // Going back to entry undoes success: the pulse stops at once, while the boxes, the
        // success label and the morph go back by animation.
        m_field->setStatus(OtpOrbitStatus::entry);
        QVERIFY(!m_field->isPulsing());
        QTRY_COMPARE(m_field->boxesOpacity(), 1.0);
        QTRY_COMPARE(m_field->successOpacity(), 0.0);
        QTRY_COMPARE(m_field->morph(), 0.0);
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
        // The field already exists when the language changes, so its texts have to follow the
        // notifier.
        appLanguageNotifier().set(language == QLatin1String("my") ? AppLanguage::my : AppLanguage::en);
        // Three digits show filled and empty boxes in one picture. The later statuses are set by
        // hand, so they need no complete code.
        QTest::keyClicks(m_field->input(), QStringLiteral("123"));
        saveScreenshot(m_page.get(), QStringLiteral("otp_entry_light_") + language);
        m_field->setStatus(OtpOrbitStatus::verifying);
        // Each picture after the first waits for an animation to end, so that it does not catch
        // the field halfway.
        QTRY_COMPARE(m_field->morph(), 1.0);
        saveScreenshot(m_page.get(), QStringLiteral("otp_verifying_light_") + language);
        m_field->setStatus(OtpOrbitStatus::error);
        QTRY_COMPARE(m_field->shake(), 1.0);
        saveScreenshot(m_page.get(), QStringLiteral("otp_error_light_") + language);
        m_field->setStatus(OtpOrbitStatus::success);
        QTRY_COMPARE(m_field->successOpacity(), 1.0);
        saveScreenshot(m_page.get(), QStringLiteral("otp_success_light_") + language);
    }
};

TOLVANE_TEST_MAIN(TestOtpOrbitField)
#include "tst_otp_orbit_field.moc"
