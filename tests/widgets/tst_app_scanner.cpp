// The app's one scanner: a code typed fast into any control goes to the page's scan target, the
// control keeps what it had and the code's Enter does nothing there; a person's keys are left
// alone; a question keeps the code until it is answered; a page with no target says so.

#include "support/page_driving.h"
#include "support/test_support.h"
#include "support/timed_keys.h"

#include "widgets/app_scanner.h"
#include "widgets/button_enter_key.h"
#include "widgets/confirm_dialog.h"
#include "widgets/date_picker_dialog.h"
#include "widgets/date_range_picker_dialog.h"
#include "widgets/modal_overlay.h"
#include "widgets/scan_target.h"
#include "widgets/searchable_choice_sheet.h"
#include "widgets/transient_bar.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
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

// A picker a page opens over itself, opened as the page opens it, and what it shows.
class OpenPicker {
public:
    OpenPicker(ScanPage& page, const QString& kind) : m_page(page), m_kind(kind)
    {
        if (kind == u"choice sheet") {
            const QVariantList options{QStringLiteral("Drinks"), QStringLiteral("Grocery"), QStringLiteral("Snacks")};
            const SearchableChoiceSheet::LabelOf labelOf = [](const QVariant& v) { return v.toString(); };
            m_choosing.emplace(showSearchableChoiceSheet(&page, QStringLiteral("Grocery"), options, labelOf,
                                                         Tx::same("Choose Category"), true, Tx::same("All Categories")));
        } else if (kind == u"date picker") {
            m_date.emplace(showDatePicker(&page, QDate(2026, 12, 10), QDate(2026, 1, 1), QDate(2027, 1, 1)));
        } else if (kind == u"date range picker") {
            m_range.emplace(showDateRangePicker(&page, DateRange{QDate(2026, 12, 1), QDate(2026, 12, 10)},
                                                QDate(2026, 1, 1), QDate(2027, 1, 1)));
        } else if (kind == u"drop-down list") {
            page.combo->setFocus(Qt::MouseFocusReason);
            page.combo->showPopup();
        } else {
            m_menu = new QMenu(&page);
            for (const char* entry : {"Increase quantity", "Decrease quantity", "Remove"})
                m_menu->addAction(QString::fromLatin1(entry), &page, [this] { ++m_triggered; });
            m_menu->popup(page.mapToGlobal(QPoint(40, 40)));
        }
    }
    ~OpenPicker() { delete m_menu; }

    // Open, settled and holding the keyboard.
    bool ready() const
    {
        if (m_kind == u"drop-down list" || m_kind == u"menu")
            return QApplication::activePopupWidget() != nullptr;
        ModalOverlay* overlay = PageDriving::openOverlay(&m_page);
        return overlay && overlay->progress() >= 1.0 && overlay->isAncestorOf(QApplication::focusWidget());
    }
    bool open() const
    {
        if (m_kind == u"drop-down list" || m_kind == u"menu")
            return QApplication::activePopupWidget() != nullptr;
        return PageDriving::openOverlay(&m_page) != nullptr && !answered();
    }
    bool answered() const
    {
        return (m_choosing && m_choosing->isReady()) || (m_date && m_date->isReady()) || (m_range && m_range->isReady());
    }
    // What the picker shows: its search and entries, its days, its current entry.
    QString state() const
    {
        if (m_kind == u"choice sheet") {
            SearchableChoiceSheet* sheet = SearchableChoiceSheet::openIn(&m_page);
            if (!sheet)
                return QStringLiteral("no sheet");
            return sheet->searchBox()->text() + u'|' + sheet->shownLabels().join(u',') + u'|'
                 + QString::number(sheet->list()->currentIndex().row());
        }
        if (m_kind == u"date picker") {
            auto* dialog = m_page.window()->findChild<DatePickerDialog*>();
            return dialog ? dialog->calendar()->selectedDate().toString(Qt::ISODate) : QStringLiteral("no picker");
        }
        if (m_kind == u"date range picker") {
            auto* dialog = m_page.window()->findChild<DateRangePickerDialog*>();
            if (!dialog)
                return QStringLiteral("no picker");
            const std::optional<DateRange> range = dialog->selection();
            return range ? range->first.toString(Qt::ISODate) + u'/' + range->last.toString(Qt::ISODate) : QStringLiteral("none");
        }
        if (m_kind == u"drop-down list") {
            auto* list = m_page.combo->view();
            return m_page.combo->currentText() + u'|' + QString::number(list->currentIndex().row());
        }
        return QString::number(m_triggered) + u'|' + (m_menu->activeAction() ? m_menu->activeAction()->text() : QString());
    }
    void close()
    {
        if (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
        if (ModalOverlay* overlay = PageDriving::openOverlay(&m_page))
            overlay->close();
        QTRY_VERIFY(!open());
    }

private:
    ScanPage& m_page;
    QString m_kind;
    std::optional<QCoro::Task<QVariant>> m_choosing;
    std::optional<QCoro::Task<std::optional<QDate>>> m_date;
    std::optional<QCoro::Task<std::optional<DateRange>>> m_range;
    QMenu* m_menu = nullptr;
    int m_triggered = 0;
};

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

    // A busy system stamps a key of a scan late now and then: the code is still one scan,
    // whatever control it ran into, and the control holds what it held. A key later than that
    // parts the run: what came before it stays typed, and what came after is a scan when it is
    // one alone.
    void aScanWithAKeyStampedLateStaysWhole_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<int>("late");
        QTest::addColumn<int>("lateMs");
        QTest::addColumn<QStringList>("codes");
        QTest::addColumn<QString>("after");
        const QStringList code{QStringLiteral("8851000048")};
        QTest::newRow("line, the eighth key late") << "line" << 7 << 64 << code << "12";
        QTest::newRow("line, the second key late") << "line" << 1 << 27 << code << "12";
        QTest::newRow("line, the Enter late") << "line" << 10 << 60 << code << "12";
        QTest::newRow("text, the fifth key late") << "text" << 4 << 50 << code << "a note";
        QTest::newRow("button, the fourth key late") << "button" << 3 << 40 << code << "0";
        QTest::newRow("calendar, the sixth key late") << "calendar" << 5 << 50 << code << "2026-12-31";
        QTest::newRow("drop-down, the third key late") << "drop-down" << 2 << 80 << code << "Cash";
        QTest::newRow("line, a key too late") << "line" << 3 << 150 << QStringList{QStringLiteral("1000048")} << "12885";
        QTest::newRow("line, a key too late near the end") << "line" << 7 << 150 << QStringList{} << "128851000048";
    }
    void aScanWithAKeyStampedLateStaysWhole()
    {
        QFETCH(QString, control);
        QFETCH(int, late);
        QFETCH(int, lateMs);
        QFETCH(QStringList, codes);
        QFETCH(QString, after);
        auto page = PageDriving::shown(std::make_unique<ScanPage>(true), QSize(420, 860));
        QWidget* target = controlOf(*page, control);
        target->setFocus(Qt::MouseFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), target);
        if (control == u"line")
            page->line->end(false);
        TimedKeys::scanWithLateKey(QStringLiteral("8851000048"), late, lateMs);
        QCOMPARE(page->codes, codes);
        QCOMPARE(stateOf(*page, control), after);
        QCOMPARE(QApplication::focusWidget(), target);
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
        QTest::newRow("drop-down, a name at 90 ms a key") << "drop-down" << "90 ms" << "Cash";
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
        else if (how == u"90 ms")
            TimedKeys::type(QStringLiteral("Ca"), 90, false);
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

    // A question of a page's own (a stock take's list of the counts it will apply) keeps the code
    // as a confirmation does. When the page goes with the answer, the code goes where the keyboard
    // is now; where nothing takes scans, a notice says so: it is never dropped in silence.
    void aPagesOwnQuestionKeepsTheScan_data()
    {
        QTest::addColumn<bool>("pageGoes");
        QTest::newRow("answered, the page stays") << false;
        QTest::newRow("answered, the page goes") << true;
    }
    void aPagesOwnQuestionKeepsTheScan()
    {
        QFETCH(bool, pageGoes);
        auto window = PageDriving::shown(std::make_unique<QWidget>(), QSize(420, 860));
        auto* column = new QVBoxLayout(window.get());
        auto* page = new ScanPage(true);
        auto* elsewhere = new QLineEdit(window.get());
        column->addWidget(page);
        column->addWidget(elsewhere);
        page->show();
        elsewhere->show();
        ModalOverlay::Options options;
        QPointer<ModalOverlay> overlay = ModalOverlay::open(page, options, [](ModalOverlay& o) -> QWidget* {
            auto* panel = new QFrame;
            AppScanner::asksAQuestion(panel);
            auto* v = new QVBoxLayout(panel);
            auto* apply = new QPushButton(QStringLiteral("Apply"), panel);
            apply->setObjectName(QStringLiteral("apply"));
            apply->setDefault(true);
            v->addWidget(apply);
            QObject::connect(apply, &QPushButton::clicked, &o, [&o] { o.close(true); });
            return panel;
        });
        QVERIFY(overlay);
        QTest::qWait(300);
        auto* apply = overlay->findChild<QPushButton*>(QStringLiteral("apply"));
        apply->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), apply);
        TimedKeys::scan(QStringLiteral("8851000048"));
        QCOMPARE(PageDriving::barText(window.get()), AppScanner::kScanWaits.text());
        QVERIFY(page->codes.isEmpty());
        QVERIFY(overlay && !overlay->isClosing());  // the scan's Enter answered nothing
        if (pageGoes) {
            QObject::connect(overlay, &QObject::destroyed, window.get(), [page, elsewhere] {
                page->hide();
                elsewhere->setFocus();
            });
        }
        QTest::mouseClick(apply, Qt::LeftButton);
        if (pageGoes) {
            QTRY_COMPARE(PageDriving::barText(window.get()), AppScanner::kNoScansHere.text());
            QVERIFY(page->codes.isEmpty());
        } else {
            QTRY_COMPARE(page->codes, QStringList{QStringLiteral("8851000048")});
        }
    }

    // A picker open over the page (a searchable sheet, a date or date-range picker, a drop-down's
    // list, a menu) takes neither the code nor its Enter: the code goes to the page, or the page
    // says it takes none, and the picker stays open, showing what it showed.
    void aScanOverAPickerGoesToThePage_data()
    {
        QTest::addColumn<QString>("picker");
        QTest::addColumn<bool>("takesScans");
        QTest::addColumn<int>("lateMs");
        for (const char* picker : {"choice sheet", "date picker", "date range picker", "drop-down list", "menu"}) {
            QTest::addRow("%s", picker) << QString::fromLatin1(picker) << true << 8;
            // A busy system stamped the eighth key 64 ms after the seventh (seen by hand over the
            // sale screen's category sheet).
            QTest::addRow("%s, a key stamped late", picker) << QString::fromLatin1(picker) << true << 64;
            QTest::addRow("%s, a page that takes no scans", picker) << QString::fromLatin1(picker) << false << 8;
        }
    }
    void aScanOverAPickerGoesToThePage()
    {
        QFETCH(QString, picker);
        QFETCH(bool, takesScans);
        QFETCH(int, lateMs);
        auto page = PageDriving::shown(std::make_unique<ScanPage>(takesScans), QSize(420, 860));
        OpenPicker open(*page, picker);
        QTRY_VERIFY(open.ready());
        QTest::qWait(50);
        const QString before = open.state();
        TimedKeys::scanWithLateKey(QStringLiteral("8851000048"), 7, lateMs);
        if (takesScans)
            QCOMPARE(page->codes, QStringList{QStringLiteral("8851000048")});
        else
            QCOMPARE(PageDriving::barText(page.get()), AppScanner::kNoScansHere.text());
        QCOMPARE(open.state(), before);
        QVERIFY(open.open());
        QVERIFY(!open.answered());
        open.close();
    }

    // With no widget at the keyboard (the one that had it went, or the page shown gives it to none
    // while it loads), the system hands the keys to the window itself: a scan there goes to the
    // page shown, or the page says it takes none; the page's controls stay as they were.
    void aScanWithNoWidgetAtTheKeyboardGoesToThePage_data()
    {
        QTest::addColumn<bool>("takesScans");
        QTest::newRow("a page that takes scans") << true;
        QTest::newRow("a page that takes none") << false;
    }
    void aScanWithNoWidgetAtTheKeyboardGoesToThePage()
    {
        QFETCH(bool, takesScans);
        auto page = PageDriving::shown(std::make_unique<ScanPage>(takesScans), QSize(420, 860));
        page->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(page.get()));
        if (QWidget* focus = QApplication::focusWidget())
            focus->clearFocus();
        QCOMPARE(QApplication::focusWidget(), nullptr);
        TimedKeys::scan(QStringLiteral("8851000048"));
        if (takesScans)
            QCOMPARE(page->codes, QStringList{QStringLiteral("8851000048")});
        else
            QCOMPARE(PageDriving::barText(page.get()), AppScanner::kNoScansHere.text());
        QCOMPARE(page->line->text(), QStringLiteral("12"));
        QCOMPARE(page->clicks, 0);
    }

    // A click on a message shown over the window (to read it, or to select its text) leaves the
    // keyboard where it was, so a scan after it still goes to the page shown.
    void aClickOnAMessageLeavesTheKeyboardOnThePage()
    {
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* page = new ScanPage(true);
        layout->addWidget(page);
        window.resize(420, 860);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), &window);
        page->line->setFocus(Qt::MouseFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(page->line));

        TransientBar* bar = TransientBar::show(page->line, QStringLiteral("Added Jasmine rice 5 to cart"));
        QVERIFY(bar);
        auto* text = bar->findChild<QLabel*>();
        QVERIFY(text);
        QTest::mouseClick(text, Qt::LeftButton, {}, text->rect().center());
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(page->line));
        TimedKeys::scan(QStringLiteral("8851000048"));
        QCOMPARE(page->codes, QStringList{QStringLiteral("8851000048")});
        QCOMPARE(page->line->text(), QStringLiteral("12"));
    }

    // Codes scanned while the app starts (its splash, the wait for the member's rights) are kept
    // and go, in order, to the page that follows once it is shown; one that takes no scans says so.
    void aScanWhileTheAppStartsWaitsForThePageThatFollows_data()
    {
        QTest::addColumn<bool>("takesScans");
        QTest::newRow("a page that takes scans follows") << true;
        QTest::newRow("a page that takes none follows") << false;
    }
    void aScanWhileTheAppStartsWaitsForThePageThatFollows()
    {
        QFETCH(bool, takesScans);
        auto window = std::make_unique<QStackedWidget>();
        auto* start = new QWidget(window.get());
        AppScanner::startsTheApp(start);
        auto* page = new ScanPage(takesScans);
        window->addWidget(start);
        window->addWidget(page);
        window->resize(420, 860);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        window->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(window.get()));
        if (QWidget* focus = QApplication::focusWidget())
            focus->clearFocus();

        TimedKeys::scan(QStringLiteral("8851000048"));
        TimedKeys::scan(QStringLiteral("8851000055"));
        QCOMPARE(PageDriving::barText(window.get()), AppScanner::kScanWaitsForStart.text());
        QTest::qWait(300);
        QVERIFY(page->codes.isEmpty());

        window->setCurrentWidget(page);
        if (!takesScans) {
            QTRY_COMPARE(PageDriving::barText(window.get()), AppScanner::kNoScansHere.text());
            QVERIFY(page->codes.isEmpty());
            return;
        }
        QTRY_COMPARE(page->codes, (QStringList{QStringLiteral("8851000048"), QStringLiteral("8851000055")}));
        // One made once the page is there follows them.
        TimedKeys::scan(QStringLiteral("8851000062"));
        QTRY_COMPARE(page->codes.size(), qsizetype(3));
        QCOMPARE(page->codes.last(), QStringLiteral("8851000062"));
        QCOMPARE(page->line->text(), QStringLiteral("12"));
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
