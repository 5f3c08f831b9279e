/*
 * Sends clicks and keys to a card list and checks the signals, model changes and rectangles that
 * follow, then does the same for a date range picker, alone and inside its overlay. Every list
 * test but the pill count uses one fixture, which shows the page and lets it lay out before a test
 * asks for positions. Click points are then derived from the view's own rectangles. Theme and
 * language belong to the whole application, so a test that changes them affects later ones unless
 * they are set back.
 */
#include "support/test_support.h"

#include "core/theme/app_theme.h"
#include "l10n/app_language.h"
#include "widgets/card_list_model.h"
#include "widgets/card_list_view.h"
#include "widgets/date_range_picker_dialog.h"
#include "widgets/floating_add_button.h"
#include "widgets/line_icons.h"
#include "widgets/modal_overlay.h"

#include <QAbstractItemDelegate>
#include <QCalendarWidget>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyleOptionViewItem>
#include <QVBoxLayout>

#include <memory>

namespace {

CardRow sampleRow(int i)
{
    CardRow row;
    row.key = i;
    row.title = QStringLiteral("Item %1").arg(i);
    row.lines = {QStringLiteral("Line one of %1").arg(i), QStringLiteral("second line")};
    row.icon = int(LineIcons::Icon::Inventory);
    row.badge = QStringLiteral("%1 Ks").arg(i * 1000);
    // Tests address these buttons by position: 0 is Edit, 1 is Delete and 2 is the disabled Off.
    // Changing the order would make them click the wrong button.
    row.buttons = {CardRowButton{QStringLiteral("edit"), QStringLiteral("Edit"), int(LineIcons::Icon::Edit)},
                   CardRowButton{QStringLiteral("delete"), QStringLiteral("Delete"), int(LineIcons::Icon::Delete), true},
                   CardRowButton{QStringLiteral("off"), QStringLiteral("Off"), -1, false, false}};
    return row;
}

// The placeholder repeats the system count, so row 4 shows "System: 12" with 12 as its hint. The
// edit text itself is left empty, which lets a test tell an untouched card from one that was
// written to.
CardRow countRow(int i, bool editable)
{
    CardRow row;
    row.key = i;
    row.title = QStringLiteral("Count %1").arg(i);
    row.lines = {QStringLiteral("System: %1").arg(i * 3)};
    row.editable = editable;
    // Zero digits are allowed, so an empty field is valid; a tenth digit no longer matches.
    row.editPattern = QStringLiteral("\\d{0,9}");
    row.editPlaceholder = QStringLiteral("%1").arg(i * 3);
    row.editLabel = QStringLiteral("Counted");
    return row;
}

// Members are initialised in the order they are declared, so the page must stay first: the view
// and model take it as their parent. The page then deletes both, which is why they are held as raw
// pointers.
struct CardBed {
    std::unique_ptr<QWidget> page = std::make_unique<QWidget>();
    CardListView* view = new CardListView(page.get());
    CardListModel* model = new CardListModel(page.get());

    explicit CardBed(QVector<CardRow> rows, QSize size = QSize(480, 640))
    {
        page->setProperty("page", true);
        auto* layout = new QVBoxLayout(page.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(view);
        view->setModel(model);
        model->setRows(std::move(rows));
        page->resize(size);
        page->show();
        (void)QTest::qWaitForWindowExposed(page.get());
        // Lets pending layout work run, so rectangles can be asked for as soon as the constructor
        // returns.
        QCoreApplication::processEvents();
    }
    // Makes a fresh index on each call, since a plain QModelIndex should not be kept across
    // changes to the model.
    QModelIndex at(int row) const { return model->index(row); }
    // Positions are in viewport coordinates, as visualRect gives them, and an item view takes its
    // mouse events through the viewport.
    void click(const QPoint& pos) { QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, pos); }
};

// Cards with pills, made afresh on every ask as the stock list's are, counting the asks.
class PillCountingModel : public CardListModel {
public:
    // Mutable because data() is const and still has to count.
    mutable int pillAsks = 0;
    QVariant data(const QModelIndex& index, int role) const override
    {
        // Other roles go to the base model uncounted, so the counter rises only when pills are
        // asked for.
        if (role != CardRoles::PillsRole)
            return CardListModel::data(index, role);
        ++pillAsks;
        const int i = index.row();
        return QVariant::fromValue(QList<CardPill>{CardPill{QStringLiteral("%1 Ks").arg(i * 500), Qt::darkGreen, true},
                                                   CardPill{QStringLiteral("3d left"), Qt::red, false}});
    }
};

} // namespace

class TestCardListView : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { AppTheme::from(AppThemeSettings::lightDefault()).applyTo(*qApp, AppFontSize::medium); }
    void init() { appLanguageNotifier().set(AppLanguage::en); }

    // A click on a row button gives its key; on the card elsewhere a card click; a disabled
    // button and the margin between cards give nothing.
    void clicksHitTheRightPart()
    {
        CardBed bed({sampleRow(1), sampleRow(2), sampleRow(3)});
        QSignalSpy buttons(bed.view, &CardListView::buttonClicked);
        QSignalSpy cards(bed.view, &CardListView::cardClicked);

        // Row 1, button 1: the Delete of the second card. The row checked in the signal below is
        // therefore 1, not the 2 in its title.
        const QRect del = bed.view->buttonRect(bed.at(1), 1);
        QVERIFY(!del.isEmpty());
        QCOMPARE(bed.view->hitTest(del.center()).buttonKey, QStringLiteral("delete"));
        bed.click(del.center());
        QCOMPARE(buttons.count(), 1);
        QCOMPARE(buttons.at(0).at(0).toModelIndex().row(), 1);
        QCOMPARE(buttons.at(0).at(1).toString(), QStringLiteral("delete"));
        QCOMPARE(cards.count(), 0);

        // The click must not fall through to the card either, so both counts stay as they were.
        bed.click(bed.view->buttonRect(bed.at(0), 2).center()); // disabled
        QCOMPARE(buttons.count(), 1);
        QCOMPARE(cards.count(), 0);

        // The offsets below start from the card's own rectangle, so they hold wherever the third
        // card is laid out.
        const QRect card = bed.view->visualRect(bed.at(2));
        bed.click(QPoint(card.left() + 80, card.top() + 20));
        QCOMPARE(cards.count(), 1);
        QCOMPARE(cards.at(0).at(0).toModelIndex().row(), 2);

        // Still inside the item's rectangle, but in the margin around the drawn box. The row's
        // rectangle alone therefore does not decide what counts as a card click.
        bed.click(QPoint(card.left() + 4, card.center().y())); // outside the card's rounded box
        QCOMPARE(cards.count(), 1);

        // Enter on the current card is a card click too.
        bed.view->setCurrentIndex(bed.at(0));
        QTest::keyClick(bed.view, Qt::Key_Return);
        QCOMPARE(cards.count(), 2);

        // A busy row shows a ring: no buttons to hit, none in the menu.
        CardRow busy = sampleRow(3);
        busy.busy = true;
        // Replaces the whole row through the model, so the view learns of the change. The index is
        // asked for again afterwards.
        bed.model->setRow(2, busy);
        QVERIFY(bed.view->buttonRect(bed.at(2), 0).isEmpty());
        // The caller owns the menu that is built, so the unique_ptr deletes it.
        std::unique_ptr<QMenu> menu(bed.view->buildContextMenu(bed.at(2)));
        QVERIFY(menu->actions().isEmpty());
        saveScreenshot(bed.page.get(), QStringLiteral("card_list_buttons_light"));
    }

    void contextMenuHoldsTheEnabledButtonsAndPageActions()
    {
        CardBed bed({sampleRow(1)});
        QSignalSpy buttons(bed.view, &CardListView::buttonClicked);
        // The signal is emitted while the menu is being built, after the row's own buttons are in.
        // That is why Extra comes last in the list compared below, and why Off, being disabled, is
        // missing from it.
        connect(bed.view, &CardListView::contextMenuAboutToShow, bed.view,
                [](QMenu* menu, const QModelIndex&) { menu->addAction(QStringLiteral("Extra")); });
        std::unique_ptr<QMenu> menu(bed.view->buildContextMenu(bed.at(0)));
        QStringList texts;
        for (QAction* a : menu->actions())
            texts << a->text();
        QCOMPARE(texts, (QStringList{QStringLiteral("Edit"), QStringLiteral("Delete"), QStringLiteral("Extra")}));
        // A menu entry reports through the same signal and key as the button on the card, so a
        // page needs only one handler for both.
        menu->actions().at(1)->trigger();
        QCOMPARE(buttons.count(), 1);
        QCOMPARE(buttons.at(0).at(1).toString(), QStringLiteral("delete"));
    }

    // The count editor: a click or typing opens it, Enter writes and moves to the next editable
    // card (skipping one that is not), Esc keeps the value, the pattern refuses a tenth digit.
    void editorOpensWritesAndMovesOn()
    {
        CardBed bed({countRow(1, true), countRow(2, false), countRow(3, true), countRow(4, true)});
        QSignalSpy edits(bed.model, &CardListModel::editTextChanged);

        bed.click(bed.view->visualRect(bed.at(0)).center());
        auto* editor = qobject_cast<QLineEdit*>(bed.view->openEditor());
        QVERIFY(editor);
        // Compares centres rather than whole rectangles, so a small difference in frame or size
        // does not matter.
        QVERIFY(bed.view->editorRect(bed.at(0)).contains(editor->geometry().center()));
        QTest::keyClicks(editor, QStringLiteral("12"));
        QTest::keyClick(editor, Qt::Key_Return);
        QCOMPARE(bed.model->rowAt(0).editText, QStringLiteral("12"));
        QCOMPARE(edits.count(), 1);
        // On to row 2 (row 1 is not editable).
        QCOMPARE(bed.view->currentIndex().row(), 2);
        // Enter closed the first editor and opened another on row 2, so the old pointer must not
        // be used any more.
        editor = qobject_cast<QLineEdit*>(bed.view->openEditor());
        QVERIFY(editor);
        // Ten digits are typed and nine stay: the final 0 is refused and the rest is left alone.
        QTest::keyClicks(editor, QStringLiteral("1234567890"));
        QCOMPARE(editor->text(), QStringLiteral("123456789"));
        QTest::keyClick(editor, Qt::Key_Escape);
        QVERIFY(!bed.view->openEditor());
        // The nine digits were never written. Esc also closes the editor without moving on, unlike
        // Enter.
        QCOMPARE(bed.model->rowAt(2).editText, QString());

        // Typing on the current card starts it afresh; a letter opens nothing.
        bed.view->setFocus();
        bed.view->setCurrentIndex(bed.at(3));
        QTest::keyClick(bed.view, Qt::Key_A);
        QVERIFY(!bed.view->openEditor());
        // The key that opens the editor is also its first character, so 7 and then 5 give 75.
        QTest::keyClick(bed.view, Qt::Key_7);
        editor = qobject_cast<QLineEdit*>(bed.view->openEditor());
        QVERIFY(editor);
        QCOMPARE(editor->text(), QStringLiteral("7"));
        QTest::keyClick(editor, Qt::Key_5);
        // This is the keypad's Enter, while the first card used Return; both have to write the
        // value.
        QTest::keyClick(editor, Qt::Key_Enter);
        QCOMPARE(bed.model->rowAt(3).editText, QStringLiteral("75"));
        QVERIFY(!bed.view->openEditor()); // the last editable card: nothing further opens
        saveScreenshot(bed.page.get(), QStringLiteral("card_list_editor_light"));
    }

    // A long list asks every card's height as it lays out: each card's pills are made once for it
    // (they were made twice, and a stock card's pills read the clock's day each time).
    void aCardsHeightMakesItsPillsOnce()
    {
        QWidget page;
        auto* view = new CardListView(&page);
        auto* model = new PillCountingModel;
        // The page deletes the model. It is set here because the model is made without a parent.
        model->setParent(&page);
        QVector<CardRow> rows;
        for (int i = 0; i < 5; ++i)
            rows << CardRow{.title = QStringLiteral("Item %1").arg(i), .lines = {QStringLiteral("12 pcs")}};
        model->setRows(rows);
        view->setModel(model);
        QStyleOptionViewItem option;
        option.initFrom(view);
        // Only the width is given. The height is what the delegate has to work out from the card's
        // content.
        option.rect = QRect(0, 0, 400, 0);
        // Attaching the model may already have asked for pills, so the count restarts right before
        // the one call being measured.
        model->pillAsks = 0;
        const QSize size = view->itemDelegate()->sizeHint(option, model->index(2));
        QCOMPARE(model->pillAsks, 1);
        // Two pills stacked: the card is at least as tall as both.
        QVERIFY(size.height() >= 2 * QFontMetrics(option.font).height());
    }

    void unfoldedCardCarriesAWidget()
    {
        CardBed bed({sampleRow(1), sampleRow(2), sampleRow(3)});
        // Kept to show later that folding brings back exactly this height.
        const int before = bed.view->visualRect(bed.at(1)).height();
        auto* panel = new QWidget;
        auto* layout = new QVBoxLayout(panel);
        auto* button = new QPushButton(QStringLiteral("Inside"), panel);
        layout->addWidget(new QLabel(QStringLiteral("Details of the card"), panel));
        layout->addWidget(button);
        QSignalSpy inside(button, &QPushButton::clicked);
        // The view takes the panel over: it places it inside the card and deletes it when another
        // widget replaces it.
        bed.view->setUnfolded(bed.at(1), panel);
        QCoreApplication::processEvents();
        QTest::qWait(10);
        const QRect item = bed.view->visualRect(bed.at(1));
        // A lower bound only, which leaves room for spacing around the panel.
        QVERIFY(item.height() >= before + panel->sizeHint().height());
        QVERIFY(item.contains(panel->geometry()));
        QVERIFY(panel->isVisible());
        QCOMPARE(bed.view->hitTest(panel->geometry().center()).part, CardListView::Hit::Part::Unfolded);
        // Sent straight to the button, so this shows that it works inside the card. Its place
        // there is shown by the geometry checks above.
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(inside.count(), 1);
        // The next card starts below the unfolded one.
        QVERIFY(bed.view->visualRect(bed.at(2)).top() >= item.bottom());
        saveScreenshot(bed.page.get(), QStringLiteral("card_list_unfolded_light"));

        // Moving the unfolding deletes the former widget; folding restores the height.
        QPointer<QWidget> gone = panel;
        // The guarded pointer turns null when the former panel is deleted. The short wait allows
        // for a deletion that is left to the event loop.
        bed.view->setUnfolded(bed.at(0), new QLabel(QStringLiteral("Another")));
        QTest::qWait(10);
        QVERIFY(!gone);
        bed.view->fold();
        QTest::qWait(10);
        QVERIFY(!bed.view->unfoldedWidget());
        QCOMPARE(bed.view->visualRect(bed.at(1)).height(), before);
    }

    // With the page's floating add button over the list, the last card scrolls clear of it: the
    // button never covers a card's Delete, at either shape, for a list longer or shorter than
    // the page.
    void floatingButtonLeavesTheLastCardFree_data()
    {
        QTest::addColumn<int>("cards");
        QTest::addColumn<bool>("pill");
        // Thirty cards overflow the page by far, while six come close to filling it, where the
        // room to scroll is small.
        QTest::newRow("long list, round") << 30 << false;
        QTest::newRow("long list, pill") << 30 << true;
        QTest::newRow("a screenful, round") << 6 << false;
    }
    void floatingButtonLeavesTheLastCardFree()
    {
        QFETCH(int, cards);
        QFETCH(bool, pill);
        QVector<CardRow> rows;
        for (int i = 0; i < cards; ++i)
            rows.append(sampleRow(i));
        CardBed bed(rows, QSize(480, 640));
        auto* add = new FloatingAddButton(pill ? FloatingAddButton::Shape::pill : FloatingAddButton::Shape::round,
                                          LineIcons::Icon::Add, bed.page.get());
        if (pill)
            add->setLabel(QStringLiteral("Add Expense"));
        add->show();
        // One pixel more than the fixture's 640, so a real resize passes through the page and its
        // layout with the button already shown.
        bed.page->resize(480, 641);
        QCoreApplication::processEvents();
        // The scroll range must be up to date before its maximum is read, hence the events
        // processed before this, and again after it so that the rectangles follow the scroll.
        bed.view->verticalScrollBar()->setValue(bed.view->verticalScrollBar()->maximum());
        QCoreApplication::processEvents();
        const QModelIndex last = bed.at(cards - 1);
        const QRect remove = bed.view->buttonRect(last, 1);
        QVERIFY(!remove.isEmpty());
        // The Delete rectangle is in viewport coordinates and the add button's geometry in the
        // page's. They can be compared only after this mapping.
        const QRect onPage(bed.view->viewport()->mapTo(bed.page.get(), remove.topLeft()), remove.size());
        QVERIFY2(!onPage.intersects(add->geometry()),
                 qPrintable(QStringLiteral("delete %1,%2 %3x%4 under the button at %5,%6")
                                .arg(onPage.x()).arg(onPage.y()).arg(onPage.width()).arg(onPage.height())
                                .arg(add->x()).arg(add->y())));
        saveScreenshot(bed.page.get(), QStringLiteral("card_list_floating_add_%1_%2").arg(cards).arg(pill ? "pill" : "round"));
    }

    void screenshotsInBothLanguagesAndThemes_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("myanmar");
        QTest::addColumn<QSize>("size");
        QTest::newRow("light_en_phone") << false << false << QSize(390, 760);
        QTest::newRow("dark_my_desktop") << true << true << QSize(1366, 768);
    }
    void screenshotsInBothLanguagesAndThemes()
    {
        QFETCH(bool, dark);
        QFETCH(bool, myanmar);
        QFETCH(QSize, size);
        AppTheme::from(dark ? AppThemeSettings::darkDefault() : AppThemeSettings::lightDefault())
            .applyTo(*qApp, AppFontSize::medium);
        appLanguageNotifier().set(myanmar ? AppLanguage::my : AppLanguage::en);
        // From here each card gets a look of its own: one muted with a tag and no buttons, one
        // with a progress ring, and one in Burmese with letters in place of an icon.
        CardRow muted = sampleRow(4);
        muted.muted = true;
        muted.tag = QStringLiteral("REVERSED");
        muted.buttons.clear();
        muted.trailing = QStringLiteral("12 pcs");
        CardRow ring = sampleRow(5);
        ring.progress = 0.4;
        CardRow my = sampleRow(6);
        my.title = QStringLiteral("ဆန် ၅ ကီလို");
        my.lines = {QStringLiteral("ရောင်းချမှု • ၁၂ ခု"), QStringLiteral("2026-12-15 09:30")};
        my.lineColors = {QColor(0x2E, 0x7D, 0x32)};
        my.icon = -1;
        my.iconText = QStringLiteral("ဆ");
        CardBed bed({sampleRow(1), countRow(2, true), muted, ring, my}, size);
        // Row 1 is the editable card. Its placeholder is 6, so 42 shows a written value apart from
        // the hint.
        bed.model->setRowEditText(1, QStringLiteral("42"));
        // The data tag is added after the theme and language, so the first row gives
        // card_list_light_en_light_en_phone.
        const QString name = QStringLiteral("card_list_%1_%2_%3")
                                 .arg(dark ? "dark" : "light", myanmar ? "my" : "en", QTest::currentDataTag());
        // Here a screenshot that returns no name fails the test; the other tests ignore the
        // result.
        QVERIFY(!saveScreenshot(bed.page.get(), name).isEmpty());
        // The theme is set only once for the whole class, so it has to be put back here. The
        // language needs no such step, because init() resets it.
        AppTheme::from(AppThemeSettings::lightDefault()).applyTo(*qApp, AppFontSize::medium);
    }

    // The range picker: none at first, two clicks make a range, a click before the start begins
    // afresh, a lone day is a one-day range, the initial range is cut to the selectable days.
    void rangePickerPicksARange()
    {
        const QDate first(2026, 1, 1);
        const QDate last(2027, 1, 1);
        DateRangePickerDialog none(std::nullopt, first, last);
        QVERIFY(!none.selection());
        QVERIFY(!none.okButton()->isEnabled());
        QSignalSpy picked(&none, &DateRangePickerDialog::picked);
        none.clickDay(QDate(2026, 3, 10));
        QCOMPARE(none.selection()->first, QDate(2026, 3, 10));
        QCOMPARE(none.selection()->last, QDate(2026, 3, 10));
        QVERIFY(none.okButton()->isEnabled());
        // The start was 10 March, so 2 March replaces it instead of making a range from 2 to 10.
        none.clickDay(QDate(2026, 3, 2)); // before the start: a new start
        QCOMPARE(none.selection()->first, QDate(2026, 3, 2));
        none.clickDay(QDate(2026, 3, 20));
        // One day before the first selectable date. The range from 2 to 20 March must survive the
        // click, not start again.
        none.clickDay(QDate(2025, 12, 31)); // not selectable: ignored
        QCOMPARE(*none.selection(), (DateRange{QDate(2026, 3, 2), QDate(2026, 3, 20)}));
        none.okButton()->click();
        QCOMPARE(picked.count(), 1);
        QCOMPARE(picked.at(0).at(0).value<DateRange>(), (DateRange{QDate(2026, 3, 2), QDate(2026, 3, 20)}));

        // The start moves from 1 June 2025 to the first selectable day, 1 January 2026; the end
        // already lies inside and stays.
        DateRangePickerDialog cut(DateRange{QDate(2025, 6, 1), QDate(2026, 2, 1)}, first, last);
        QCOMPARE(*cut.selection(), (DateRange{first, QDate(2026, 2, 1)}));
        // A range wholly before the selectable days leaves no selection, rather than being
        // squeezed onto the nearest day.
        DateRangePickerDialog outside(DateRange{QDate(2020, 6, 1), QDate(2020, 7, 1)}, first, last);
        QVERIFY(!outside.selection());
    }

    // Through the overlay: a confirmed range comes back, Esc or Cancel give nothing.
    void rangePickerOverlayResults()
    {
        auto page = std::make_unique<QWidget>();
        page->resize(480, 760);
        page->show();
        (void)QTest::qWaitForWindowExposed(page.get());
        // The outer optional tells whether the callback has run, the inner one what it gave. A
        // cancelled picker is thus a set outer value holding an empty inner one, distinct from no
        // answer yet.
        std::optional<std::optional<DateRange>> result;
        openDateRangePicker(page.get(), DateRange{QDate(2026, 5, 3), QDate(2026, 5, 9)}, QDate(2021, 1, 1),
                            QDate(2027, 1, 1), [&](const std::optional<DateRange>& r) { result = r; });
        auto* dialog = page->findChild<DateRangePickerDialog*>();
        QVERIFY(dialog);
        // Gives the overlay time to finish opening before the picture is taken.
        QTest::qWait(300);
        saveScreenshot(page.get(), QStringLiteral("date_range_picker_light_en"));
        dialog->okButton()->click();
        QTRY_VERIFY(result.has_value());
        QCOMPARE(**result, (DateRange{QDate(2026, 5, 3), QDate(2026, 5, 9)}));

        // Without the reset, the second wait would pass at once on the first picker's answer. The
        // old dialog must be gone as well, or the search below could find it instead of the new
        // one.
        result.reset();
        QTRY_VERIFY(page->findChildren<DateRangePickerDialog*>().isEmpty());  // the first one has gone
        appLanguageNotifier().set(AppLanguage::my);
        openDateRangePicker(page.get(), std::nullopt, QDate(2021, 1, 1), QDate(2027, 1, 1),
                            [&](const std::optional<DateRange>& r) { result = r; }, DateRangePickerDialog::Look::Dark);
        QTRY_VERIFY(page->findChild<DateRangePickerDialog*>());
        dialog = page->findChild<DateRangePickerDialog*>();
        // A full range is picked before Esc, so the cancel has to drop a selection that OK would
        // have returned.
        dialog->clickDay(QDate(2026, 12, 1));
        dialog->clickDay(QDate(2026, 12, 12));
        QTest::qWait(300);
        saveScreenshot(page.get(), QStringLiteral("date_range_picker_dark_my"));
        auto* overlay = page->findChild<ModalOverlay*>();
        QVERIFY(overlay);
        // The key goes to the overlay, not the dialog, so this covers the overlay's own way of
        // closing.
        QTest::keyClick(overlay, Qt::Key_Escape);
        QTRY_VERIFY(result.has_value());
        QVERIFY(!result->has_value());
    }
};

TOLVANE_TEST_MAIN(TestCardListView)
#include "tst_card_list_view.moc"
