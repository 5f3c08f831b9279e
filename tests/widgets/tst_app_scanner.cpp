// The app's one scanner: a code typed fast into any control goes to the page's scan target, the
// control keeps what it had and the code's Enter does nothing there; a person's keys are left
// alone; a question keeps the code until it is answered; a page with no target says so.

#include "support/page_driving.h"
#include "support/test_support.h"
#include "support/timed_keys.h"

#include "widgets/app_scanner.h"
#include "widgets/button_enter_key.h"
#include "widgets/confirm_dialog.h"
#include "widgets/modal_overlay.h"
#include "widgets/scan_target.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// A page with one control of each kind, whose scan target notes the codes it is handed.
class ScanPage : public QWidget, public ScanTarget {
public:
    explicit ScanPage(bool takesScans) : m_takesScans(takesScans)
    {
        auto* v = new QVBoxLayout(this);
        line = new QLineEdit(QStringLiteral("12"), this);
        spin = new QSpinBox(this);
        spin->setRange(0, 1000000000);
        spin->setValue(5);
        plain = new QPlainTextEdit(QStringLiteral("a note"), this);
        combo = new QComboBox(this);
        combo->addItems({QStringLiteral("Cash"), QStringLiteral("Credit"), QStringLiteral("8 days")});
        calendar = new QCalendarWidget(this);
        calendar->setDateEditEnabled(false);  // as the app's pickers are: days are picked, not typed
        calendar->setSelectedDate(QDate(2026, 12, 31));
        button = new QPushButton(QStringLiteral("Save"), this);
        secret = new QLineEdit(this);
        secret->setEchoMode(QLineEdit::Password);
        codeField = new QLineEdit(this);
        AppScanner::takesCodes(codeField);
        connect(codeField, &QLineEdit::returnPressed, this, [this] { ++codesEntered; });
        for (QWidget* w : std::initializer_list<QWidget*>{line, spin, plain, combo, calendar, button, secret, codeField})
            v->addWidget(w);
        connect(button, &QPushButton::clicked, this, [this] { ++clicks; });
    }
    QWidget* scanPage() override { return m_takesScans ? this : nullptr; }
    void takeScan(const QString& code) override { codes << code; }

    QLineEdit* line;
    QSpinBox* spin;
    QPlainTextEdit* plain;
    QComboBox* combo;
    QCalendarWidget* calendar;
    QPushButton* button;
    QLineEdit* secret;
    QLineEdit* codeField;
    int codesEntered = 0;
    QStringList codes;
    int clicks = 0;

private:
    bool m_takesScans;
};

QWidget* controlOf(ScanPage& page, const QString& name)
{
    if (name == u"line")
        return page.line;
    if (name == u"spin box")
        return page.spin;
    if (name == u"text")
        return page.plain;
    if (name == u"drop-down")
        return page.combo;
    if (name == u"calendar")
        return page.calendar->findChild<QAbstractItemView*>();
    if (name == u"button")
        return page.button;
    if (name == u"code field")
        return page.codeField;
    return page.secret;
}

// What a control shows, to compare before and after.
QString stateOf(ScanPage& page, const QString& name)
{
    if (name == u"line")
        return page.line->text();
    if (name == u"spin box")
        return page.spin->text();
    if (name == u"text")
        return page.plain->toPlainText();
    if (name == u"drop-down")
        return page.combo->currentText();
    if (name == u"calendar")
        return page.calendar->selectedDate().toString(Qt::ISODate);
    if (name == u"button")
        return QString::number(page.clicks);
    if (name == u"code field")
        return page.codeField->text() + QStringLiteral(" entered %1").arg(page.codesEntered);
    return page.secret->text();
}

}  // namespace

class TstAppScanner : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        ButtonEnterKey::install();
        AppScanner::install();
    }

    void aScanLeavesEveryControlAsItWas_data()
    {
        QTest::addColumn<QString>("control");
        for (const char* control : {"line", "spin box", "text", "drop-down", "calendar", "button"})
            QTest::newRow(control) << QString::fromLatin1(control);
    }
    void aScanLeavesEveryControlAsItWas()
    {
        QFETCH(QString, control);
        auto page = PageDriving::shown(std::make_unique<ScanPage>(true), QSize(420, 860));
        QWidget* target = controlOf(*page, control);
        target->setFocus(Qt::MouseFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), target);
        const QString before = stateOf(*page, control);
        TimedKeys::scan(QStringLiteral("8851000048"));
        QCOMPARE(page->codes, QStringList{QStringLiteral("8851000048")});
        QCOMPARE(stateOf(*page, control), before);
        QCOMPARE(QApplication::focusWidget(), target);
        if (control == u"button") {
            // The next Enter presses the button again.
            QTest::keyClick(page->button, Qt::Key_Return);
            QCOMPARE(page->clicks, 1);
        }
    }

    // A person at 30 ms a key, a held-down key, a field that hides what is typed and one meant
    // for codes keep their keys, and their Enter is the field's.
    void keysThatAreNoScanAreLeftAlone_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("after");
        QTest::newRow("line, 30 ms a key") << "line" << "30 ms" << "128851000048";
        QTest::newRow("line, 21 ms a key") << "line" << "21 ms" << "128851000048";
        QTest::newRow("line, a held key") << "line" << "held" << "1299999999";
        QTest::newRow("text, 30 ms a key") << "text" << "30 ms" << "a note8851000048\n";
        QTest::newRow("password, a scanner's pace") << "password" << "scan" << "8851000048";
        QTest::newRow("a field for codes, a scan") << "code field" << "scan" << "8851000048 entered 1";
    }
    void keysThatAreNoScanAreLeftAlone()
    {
        QFETCH(QString, control);
        QFETCH(QString, how);
        QFETCH(QString, after);
        auto page = PageDriving::shown(std::make_unique<ScanPage>(true), QSize(420, 860));
        QWidget* target = controlOf(*page, control);
        target->setFocus(Qt::MouseFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), target);
        if (control == u"text")
            page->plain->moveCursor(QTextCursor::End);
        if (how == u"30 ms")
            TimedKeys::type(QStringLiteral("8851000048"), 30);
        else if (how == u"21 ms")
            TimedKeys::type(QStringLiteral("8851000048"), 21);
        else if (how == u"held")
            TimedKeys::hold(u'9', 7, 8);
        else
            TimedKeys::scan(QStringLiteral("8851000048"));
        QVERIFY(page->codes.isEmpty());
        QCOMPARE(stateOf(*page, control), after);
    }

    // A question open over the page keeps the code until it is answered, and says so; then the
    // page takes it.
    void aQuestionKeepsTheScanUntilAnswered()
    {
        auto page = PageDriving::shown(std::make_unique<ScanPage>(true), QSize(420, 860));
        ConfirmDialog::Question question;
        question.title = Tx{"Discard?", "Discard?"};
        question.message = Tx{"Discard it?", "Discard it?"};
        question.confirm = Tx{"Discard", "Discard"};
        QCoro::Task<bool> asking = ConfirmDialog::ask(page.get(), question);
        ConfirmDialog* dialog = nullptr;
        QTRY_VERIFY((dialog = page->findChild<ConfirmDialog*>()) != nullptr);
        QTest::qWait(300);
        QTRY_VERIFY(dialog->isAncestorOf(QApplication::focusWidget()));
        TimedKeys::scan(QStringLiteral("8851000048"));
        QCOMPARE(PageDriving::barText(page.get()), AppScanner::kScanWaits.text());
        QVERIFY(page->codes.isEmpty());
        QVERIFY(!asking.isReady());
        QVERIFY(!PageDriving::openOverlay(page.get())->isClosing());
        QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
        QTRY_VERIFY(asking.isReady());
        QTRY_COMPARE(page->codes, QStringList{QStringLiteral("8851000048")});
    }

    // A page with no scan target says that it takes none, in the app's language; the field the
    // code ran into keeps what it held.
    void aPageWithoutATargetSaysSo_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("en") << QStringLiteral("en");
        QTest::newRow("my") << QStringLiteral("my");
    }
    void aPageWithoutATargetSaysSo()
    {
        QFETCH(QString, language);
        PageDriving::setLanguage(language);
        auto page = PageDriving::shown(std::make_unique<ScanPage>(false), QSize(420, 860));
        page->line->setFocus(Qt::MouseFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(page->line));
        TimedKeys::scan(QStringLiteral("8851000048"));
        QCOMPARE(PageDriving::barText(page.get()), AppScanner::kNoScansHere.text());
        QCOMPARE(page->line->text(), QStringLiteral("12"));
        QVERIFY(page->codes.isEmpty());
        saveScreenshot(page.get(), QStringLiteral("app_scanner_no_scans_here_%1").arg(language));
        PageDriving::setLanguage(QStringLiteral("en"));
    }
};

TOLVANE_TEST_MAIN(TstAppScanner)
#include "tst_app_scanner.moc"
