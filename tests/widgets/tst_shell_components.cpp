/*
 * Checks the navigation bar and rail, the loading dashboard and the custom field inputs by placing
 * each on a page and comparing geometry, texts and reported values. The navigation widgets only
 * report a tap through a callback; the test, as their owner, then sets the selected index. Custom
 * fields differ by type: text types keep their value in the line edit they are given, while date
 * and select open a dialog on the page and report through a callback. Language and theme are
 * application-wide and are reset before each data row.
 */
#include "support/test_support.h"

#include "core/theme/app_theme.h"
#include "l10n/app_language.h"
#include "widgets/choice_entry_delegate.h"
#include "widgets/custom_field_input.h"
#include "widgets/date_picker_dialog.h"
#include "widgets/line_icons.h"
#include "widgets/modal_overlay.h"
#include "widgets/nav_pill.h"
#include "widgets/premium_nav_bar.h"
#include "widgets/premium_nav_rail.h"
#include "widgets/searchable_choice_sheet.h"
#include "widgets/searchable_select_field.h"
#include "widgets/skeleton_dashboard.h"

#include <QCalendarWidget>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSignalSpy>
#include <QVBoxLayout>

#include <memory>

// Lets AppLanguage be used in test data columns. It has to stand at global scope, before the first
// use of the type in a QVariant.
Q_DECLARE_METATYPE(AppLanguage)

namespace {

QList<PremiumNavItem> sevenItems()
{
    using I = LineIcons::Icon;
    // The tests address these by position: 0 starts selected, 2, 3 and 5 are tapped or reached by
    // keys, and 6 is the last. Adding or moving an entry changes what those tests expect.
    return {
        {LineIcons::icon(I::Dashboard), Tx{"Dashboard", "ဒက်ရှ်ဘုတ်"}},
        {LineIcons::icon(I::Inventory), Tx{"Stock", "ကုန်လက်ကျန်"}},
        {LineIcons::icon(I::CloudUpload), Tx::same("Stock IN")},
        {LineIcons::icon(I::Cart), Tx::same("Stock OUT")},
        {LineIcons::icon(I::ErrorOutline), Tx{"Credit", "အကြွေး"}},
        {LineIcons::icon(I::People), Tx{"Customers", "ဖောက်သည်များ"}},
        {LineIcons::icon(I::More), Tx{"More", "နောက်ထပ်"}},
    };
}

// The page is returned hidden, so a test can add its widgets before showing it. The layout has no
// margins, so a widget gets the full page width and the width-dependent checks can use the page's
// width directly.
std::unique_ptr<QWidget> makePage(int width = 480, int height = 640)
{
    auto page = std::make_unique<QWidget>();
    page->setProperty("page", true);
    page->setAttribute(Qt::WA_StyledBackground);
    auto* column = new QVBoxLayout(page.get());
    column->setContentsMargins(0, 0, 0, 0);
    page->resize(width, height);
    return page;
}

// Key and labels are fixed; the tests vary only the type, the required mark and the options. The
// English and Myanmar labels differ, so a test can tell which language was used.
CustomFieldDef fieldDef(const QString& type, bool required = false, const QStringList& options = {})
{
    CustomFieldDef def;
    def.fieldKey = QStringLiteral("k");
    def.labelEn = QStringLiteral("Expiry");
    def.labelMy = QString::fromUtf8("သက်တမ်း");
    def.fieldType = type;
    def.isRequired = required;
    def.options = options;
    return def;
}

} // namespace

class TestShellComponents : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { AppTheme::from(AppThemeSettings::lightDefault()).applyTo(*qApp, AppFontSize::medium); }
    void init()
    {
        // Both are global, and rows such as "my" change the language, so each row must start from
        // the same state.
        appLanguageNotifier().set(AppLanguage::en);
        appThemeNotifier().set(AppThemeSettings::lightDefault());
    }

    void navBarCompactness_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("compact");
        // The two widths lie on either side of the switch to compact. Plain division gives 50 and
        // about 57 px per item; the row names give the smaller share they count for each pill.
        QTest::newRow("350 px for 7: about 47 each") << 350 << true;
        QTest::newRow("400 px for 7: about 54 each") << 400 << false;
    }
    void navBarCompactness()
    {
        QFETCH(int, width);
        QFETCH(bool, compact);
        // The rule is checked as a plain function first, then on a shown bar and on each of its
        // pills, which must agree with it.
        QCOMPARE(PremiumNavBar::compactFor(width, 7), compact);
        auto page = makePage(width, 120);
        // The spacer takes the spare height, so the bar keeps its own height at the bottom. The
        // layout owns the spacer.
        page->layout()->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));
        auto* bar = new PremiumNavBar(sevenItems(), 0);
        page->layout()->addWidget(bar);
        page->show();
        QTRY_COMPARE(bar->width(), width);
        QCOMPARE(bar->isCompact(), compact);
        for (NavPill* pill : bar->pills())
            QCOMPARE(pill->isCompact(), compact);
        // Pill 1 is not selected, so its hint has no label in it: 38 by 40 when compact, 46 by 46
        // otherwise.
        QCOMPARE(bar->pills().at(1)->sizeHint().height(), compact ? 40 : 46);
        QCOMPARE(bar->pills().at(1)->sizeHint().width(), compact ? 38 : 46);
    }

    void navBarReportsTapsAndFollowsSelection()
    {
        auto page = makePage(760, 120);
        page->layout()->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));
        QList<int> chosen;
        auto* bar = new PremiumNavBar(sevenItems(), 0, [&](int i) { chosen << i; });
        page->layout()->addWidget(bar);
        page->show();
        QSignalSpy spy(bar, &PremiumNavBar::itemSelected);
        NavPill* third = bar->pills().at(2);
        // The selected pill has to show its whole label before the click, so the pills are at rest
        // when the click is aimed.
        QTRY_COMPARE(bar->pills().at(0)->labelReveal(), 1.0);
        QTest::mouseClick(third, Qt::LeftButton);
        QCOMPARE(chosen, QList<int>{2});
        QCOMPARE(spy.count(), 1);
        // The owner moves the selection; the pills animate to it.
        QVERIFY(bar->pills().at(0)->isSelected());
        bar->setSelectedIndex(2);
        // Checked with no wait in between, since the animation must start within the call. The
        // waits below then let it run to its end.
        QVERIFY(third->isAnimating());
        QTRY_COMPARE(third->selection(), 1.0);
        QTRY_COMPARE(bar->pills().at(0)->selection(), 0.0);
        QTRY_VERIFY(!third->isAnimating());
        QVERIFY(third->sizeHint().width() > 46 + 40); // icon, gap and label
        // The pill that lost the selection shrinks back to the width of the icon alone.
        QCOMPARE(bar->pills().at(0)->sizeHint().width(), 46);
        // The keyboard reaches a pill too.
        bar->pills().at(5)->setFocus();
        QTest::keyClick(bar->pills().at(5), Qt::Key_Space);
        // The key press adds 5 to the reports although the selection is still 2, so keys report in
        // the same way as clicks.
        QCOMPARE(chosen, (QList<int>{2, 5}));
        (void)saveScreenshot(page.get(), QStringLiteral("nav_bar_light"));
    }

    void navRailClicksAndKeys_data()
    {
        QTest::addColumn<AppLanguage>("language");
        QTest::addColumn<QString>("firstLabel");
        QTest::newRow("en") << AppLanguage::en << "Dashboard";
        QTest::newRow("my") << AppLanguage::my << QString::fromUtf8("ဒက်ရှ်ဘုတ်");
    }
    void navRailClicksAndKeys()
    {
        QFETCH(AppLanguage, language);
        QFETCH(QString, firstLabel);
        appLanguageNotifier().set(language);
        auto page = makePage(200, 600);
        QList<int> chosen;
        auto* rail = new PremiumNavRail(sevenItems(), 0, [&](int i) { chosen << i; });
        page->layout()->addWidget(rail);
        page->show();
        QCOMPARE(rail->labelAt(0), firstLabel);
        // destinationRect is in the rail's own coordinates, so its centre can be clicked directly.
        QTest::mouseClick(rail, Qt::LeftButton, {}, rail->destinationRect(3).center());
        QCOMPARE(chosen, QList<int>{3});
        QCOMPARE(rail->selectedIndex(), 0); // the owner decides
        // The keys start from the selected destination: 3, then two Downs to 5. The Downs report
        // nothing; only Return does.
        rail->setSelectedIndex(3);
        rail->setFocus();
        QTest::keyClick(rail, Qt::Key_Down);
        QTest::keyClick(rail, Qt::Key_Down);
        QTest::keyClick(rail, Qt::Key_Return);
        QCOMPARE(chosen, (QList<int>{3, 5}));
        // Ten Downs from 5 must stop at 6. A rail that wraps around would end on (5 + 10) % 7 = 1.
        for (int i = 0; i < 10; ++i)
            QTest::keyClick(rail, Qt::Key_Down);
        QTest::keyClick(rail, Qt::Key_Enter);
        QCOMPARE(chosen.last(), 6); // stops at the last destination
        QTest::mouseClick(rail, Qt::LeftButton, {}, QPoint(40, rail->destinationRect(6).bottom() + 30));
        // The three reports are 3, 5 and 6, so the click in the empty space added none.
        QCOMPARE(chosen.size(), 3); // below the destinations: nothing
    }

    void skeletonDashboardColumns_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("columns");
        QTest::addColumn<double>("ratio");
        // The ratio is a tile's width divided by its height, and it changes together with the
        // number of columns.
        QTest::newRow("700 px: one row of four") << 700 << 4 << 1.25;
        QTest::newRow("600 px: two rows of two") << 600 << 2 << 1.15;
    }
    void skeletonDashboardColumns()
    {
        QFETCH(int, width);
        QFETCH(int, columns);
        QFETCH(double, ratio);
        auto page = makePage(width, 900);
        auto* dashboard = new SkeletonDashboard;
        page->layout()->addWidget(dashboard);
        page->show();
        // The column count follows from the width the dashboard gets once shown, so it is polled.
        QTRY_COMPARE(dashboard->kpiColumns(), columns);
        const QList<QWidget*> tiles = dashboard->kpiTiles();
        QCOMPARE(tiles.size(), 4);
        QTRY_VERIFY(tiles[0]->width() > 0);
        QCOMPARE(tiles[1]->y(), tiles[0]->y());
        // Tiles 0 and 1 share a row in both layouts. Tile 3 shares it only with four columns; with
        // two it sits in the second row.
        QCOMPARE(tiles[3]->y() == tiles[0]->y(), columns == 4);
        // The tiles stand 14 px apart. One pixel of slack allows for widths that do not divide
        // evenly.
        QVERIFY(qAbs(tiles[1]->x() - tiles[0]->x() - tiles[0]->width() - 14) <= 1);
        QVERIFY(qAbs(tiles[0]->width() / double(tiles[0]->height()) - ratio) < 0.03);
        // With two columns tile 2 starts the second row, and the gap below tile 0 is the same 14
        // px.
        if (columns == 2)
            QVERIFY(qAbs(tiles[2]->y() - tiles[0]->y() - tiles[0]->height() - 14) <= 1);
        (void)saveScreenshot(page.get(), QStringLiteral("skeleton_dashboard_%1").arg(width));
    }

    void customFieldLabels_data()
    {
        QTest::addColumn<AppLanguage>("language");
        QTest::addColumn<bool>("required");
        QTest::addColumn<QString>("label");
        QTest::newRow("en") << AppLanguage::en << false << "Expiry";
        QTest::newRow("en required") << AppLanguage::en << true << "Expiry *";
        QTest::newRow("my required") << AppLanguage::my << true << QString::fromUtf8("သက်တမ်း *");
    }
    void customFieldLabels()
    {
        QFETCH(AppLanguage, language);
        QFETCH(bool, required);
        QFETCH(QString, label);
        appLanguageNotifier().set(language);
        // The label is built in one place and also used by the select field, so both are compared
        // with the same text. A required field gets " *" after the label in either language.
        QCOMPARE(CustomFieldInput::labelFor(fieldDef(QStringLiteral("text"), required)).text(), label);
        CustomFieldInput select(fieldDef(QStringLiteral("select"), required, {QStringLiteral("A")}));
        QCOMPARE(select.selectField()->label(), label);
    }

    void customTextFieldsKeepTextInController_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("typed");
        QTest::newRow("text") << "text" << "Batch 7";
        QTest::newRow("number") << "number" << "12.5";
        // A type the input does not know falls back to plain text instead of failing.
        QTest::newRow("unknown type is text") << "colour" << "blue";
    }
    void customTextFieldsKeepTextInController()
    {
        QFETCH(QString, type);
        QFETCH(QString, typed);
        auto page = makePage();
        // The test makes the line edit and hands it in. The input must edit in this very object,
        // not in a copy, so the caller can read the text from it.
        auto* controller = new QLineEdit;
        int reported = 0;
        Tx decoratedWith;
        // The decorate callback receives the field's label, which is kept here to check that it is
        // the translated one.
        auto* input = new CustomFieldInput(fieldDef(type), QVariant(), [&](const std::optional<QString>&) { ++reported; },
                                           [&](QLineEdit*, const Tx& label) { decoratedWith = label; }, controller);
        page->layout()->addWidget(input);
        page->show();
        QCOMPARE(input->lineEdit(), controller);
        QCOMPARE(decoratedWith.text(), QStringLiteral("Expiry"));
        QTest::keyClicks(controller, typed);
        QCOMPARE(controller->text(), typed);
        // Typing does not call the change callback: for text types the controller holds the value.
        // Date and select fields do report through it.
        QCOMPARE(reported, 0);
        // Only the number type asks for a numeric keyboard. The hint does not change what is
        // typed, as "12.5" arrives unchanged.
        QCOMPARE(bool(controller->inputMethodHints() & Qt::ImhFormattedNumbersOnly), type == QLatin1String("number"));
    }

    void customDateShowsStoredDate_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QString>("shown");
        QTest::newRow("date") << QVariant(QStringLiteral("2024-03-05")) << "2024-03-05";
        QTest::newRow("date-time") << QVariant(QStringLiteral("2024-03-05T10:20:00Z")) << "2024-03-05";
        // A time part after either "T" or a space is dropped from the shown text.
        QTest::newRow("date-time with a space") << QVariant(QStringLiteral("2024-03-05 10:20:00")) << "2024-03-05";
        QTest::newRow("not a date") << QVariant(QStringLiteral("soon")) << "-";
        QTest::newRow("blank") << QVariant(QStringLiteral("   ")) << "-";
        QTest::newRow("absent") << QVariant() << "-";
        // Date text is not trimmed before parsing, unlike a select value, where " Red " is shown
        // as "Red" in customSelect.
        QTest::newRow("untrimmed text does not parse") << QVariant(QStringLiteral(" 2024-03-05")) << "-";
    }
    void customDateShowsStoredDate()
    {
        QFETCH(QVariant, stored);
        QFETCH(QString, shown);
        CustomFieldInput input(fieldDef(QStringLiteral("date")), stored);
        QCOMPARE(input.shownText(), shown);
        QCOMPARE(input.lineEdit()->text(), shown);
        // The date can only be changed through the picker, never by typing.
        QVERIFY(input.lineEdit()->isReadOnly());
    }

    void customDatePicks_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QDate>("opensOn");
        QTest::addColumn<QString>("how");
        const QDate today = QDate::currentDate();
        QTest::newRow("unparsable opens today, OK picks") << QVariant(QStringLiteral("soon")) << today << "ok";
        QTest::newRow("stored date, Enter picks") << QVariant(QStringLiteral("2024-03-05")) << QDate(2024, 3, 5) << "enter";
        // A date before 2020-01-01 is moved up to it, so one step right and OK report 2020-01-02.
        QTest::newRow("before the range opens on its first day") << QVariant(QStringLiteral("2015-06-01")) << QDate(2020, 1, 1)
                                                                 << "ok";
        QTest::newRow("cancel reports nothing") << QVariant(QStringLiteral("2024-03-05")) << QDate(2024, 3, 5) << "cancel";
        QTest::newRow("escape reports nothing") << QVariant() << today << "escape";
    }
    void customDatePicks()
    {
        QFETCH(QVariant, stored);
        QFETCH(QDate, opensOn);
        QFETCH(QString, how);
        auto page = makePage();
        // Collects each report in order, so a test can tell "nothing reported" (an empty list)
        // from "reported as cleared" (an entry holding nullopt).
        QList<std::optional<QString>> reports;
        auto* input = new CustomFieldInput(fieldDef(QStringLiteral("date")), stored,
                                           [&](const std::optional<QString>& v) { reports << v; });
        page->layout()->addWidget(input);
        page->layout()->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));
        page->show();
        QVERIFY(QTest::qWaitForWindowExposed(page.get()));
        // The read-only line edit acts as the button: a click on it opens the picker at once.
        QTest::mouseClick(input->lineEdit(), Qt::LeftButton);
        auto* picker = page->findChild<DatePickerDialog*>();
        QVERIFY(picker);
        QCalendarWidget* calendar = picker->calendar();
        QCOMPARE(calendar->selectedDate(), opensOn);
        QCOMPARE(calendar->minimumDate(), QDate(2020, 1, 1));
        // The last day is counted from today, 3650 days ahead, so it moves with the date of the
        // run.
        QCOMPARE(calendar->maximumDate(), QDate::currentDate().addDays(3650));
        auto* overlay = page->findChild<ModalOverlay*>();
        // OK and Cancel are clicked with the mouse, so the dialog must have stopped moving.
        QTRY_COMPARE(overlay->progress(), 1.0);
        // Move one day on with the keyboard, then finish.
        QWidget* grid = calendar->findChild<QAbstractItemView*>();
        // QCalendarWidget handles the arrow keys in its inner item view, so that view gets the
        // focus. Enter and Escape are later sent there too, which checks that they work from
        // inside the calendar.
        grid->setFocus();
        QTest::keyClick(grid, Qt::Key_Right);
        const QDate expected = opensOn.addDays(1);
        QCOMPARE(calendar->selectedDate(), expected);
        if (how == QLatin1String("ok"))
            QTest::mouseClick(picker->okButton(), Qt::LeftButton);
        else if (how == QLatin1String("enter"))
            QTest::keyClick(grid, Qt::Key_Return);
        else if (how == QLatin1String("cancel"))
            QTest::mouseClick(picker->cancelButton(), Qt::LeftButton);
        else
            QTest::keyClick(grid, Qt::Key_Escape);
        // The dialog goes away through the event loop. The reports are read only after it is gone,
        // so a late one would still be seen.
        QTRY_VERIFY(!page->findChild<ModalOverlay*>());
        if (how == QLatin1String("cancel") || how == QLatin1String("escape")) {
            // The selection had already moved by a day, so this shows that moving alone reports
            // nothing.
            QVERIFY(reports.isEmpty());
            return;
        }
        // A pick is reported in the form in which dates are stored: 2024-03-05 moved by one day
        // gives "2024-03-06".
        const QString text = expected.toString(QStringLiteral("yyyy-MM-dd"));
        QCOMPARE(reports, (QList<std::optional<QString>>{text}));
        QCOMPARE(input->shownText(), text);
    }

    void customSelect_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("reported"); // "<none>": nothing
        // The stored text is trimmed for display, so it reads "Red" without its outer spaces.
        QTest::newRow("pick an option") << QVariant(QStringLiteral(" Red ")) << "Red" << "pick Blue" << "Blue";
        QTest::newRow("clear") << QVariant(QStringLiteral("Red")) << "Red" << "clear" << "<none>";
        // Unlike the date picker, a dismissed sheet still reports once, with the value it was
        // opened with. Green is not an option, and it is kept all the same.
        QTest::newRow("dismiss keeps the value") << QVariant(QStringLiteral("Green")) << "Green" << "escape" << "Green";
        // With nothing stored, a dismissal reports nullopt, the same as clearing.
        QTest::newRow("dismiss with nothing") << QVariant() << "-" << "escape" << "<none>";
    }
    void customSelect()
    {
        QFETCH(QVariant, stored);
        QFETCH(QString, shown);
        QFETCH(QString, how);
        QFETCH(QString, reported);
        auto page = makePage();
        QList<std::optional<QString>> reports;
        // The field is required, and the sheet still has to offer its clear entry.
        auto* input = new CustomFieldInput(fieldDef(QStringLiteral("select"), true, {QStringLiteral("Red"), QStringLiteral("Blue")}),
                                           stored, [&](const std::optional<QString>& v) { reports << v; });
        page->layout()->addWidget(input);
        page->layout()->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));
        page->show();
        QCOMPARE(input->shownText(), shown);
        QCOMPARE(input->selectField()->value(), shown);
        QTest::mouseClick(input->selectField(), Qt::LeftButton);
        auto* sheet = page->findChild<SearchableChoiceSheet*>();
        QVERIFY(sheet);
        QCOMPARE(sheet->shownLabels(), (QStringList{QStringLiteral("Red"), QStringLiteral("Blue")}));
        QVERIFY(sheet->clearEntry());
        if (stored.toString() == QLatin1String("Green")) {
            // A value outside the options is shown but marks no entry.
            for (int i = 0; i < sheet->model()->rowCount(); ++i)
                QVERIFY(!sheet->model()->index(i, 0).data(ChoiceEntryDelegate::SelectedRole).toBool());
        }
        if (how == QLatin1String("pick Blue")) {
            // "blu" matches only Blue, whatever the case, so Return picks it.
            QTest::keyClicks(sheet->searchBox(), QStringLiteral("blu"));
            QTest::keyClick(sheet->searchBox(), Qt::Key_Return);
        } else if (how == QLatin1String("clear")) {
            QTest::mouseClick(sheet->clearEntry(), Qt::LeftButton);
        } else {
            QTest::keyClick(sheet->searchBox(), Qt::Key_Escape);
        }
        // The report comes after the sheet has handled the input, so wait for it. Exactly one is
        // expected for every way of closing.
        QTRY_COMPARE(reports.size(), 1);
        const std::optional<QString> expected =
            reported == QLatin1String("<none>") ? std::nullopt : std::optional<QString>(reported);
        QCOMPARE(reports.first(), expected);
        // The field shows what it has just reported, with "-" when there is no value.
        QCOMPARE(input->shownText(), expected.value_or(QStringLiteral("-")));
    }
};

TOLVANE_TEST_MAIN(TestShellComponents)
#include "tst_shell_components.moc"
