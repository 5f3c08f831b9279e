/*
 * Drives the searchable choice sheet, and the field that opens it, with real key and mouse events
 * on a shown page. A test builds its own page, opens the sheet on it either as a task or with a
 * callback, finds the sheet among the page's children, acts on it and compares the value that
 * comes back. Theme and language are application-wide state, so the theme is applied once and the
 * language is put back to English before each data row. Results arrive through the event loop,
 * which is why the tests poll for them.
 */
#include "support/test_support.h"

#include "core/theme/app_theme.h"
#include "l10n/app_language.h"
#include "widgets/choice_entry_delegate.h"
#include "widgets/searchable_choice_sheet.h"
#include "widgets/searchable_select_field.h"

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSignalSpy>
#include <QVBoxLayout>

#include <memory>

namespace {

// The order matters: rows are picked by position, so row 1 is cat-2 and the last row is cat-4.
const QVariantList kOptions{QStringLiteral("cat-1"), QStringLiteral("cat-2"), QStringLiteral("cat-3"), QStringLiteral("cat-4")};

// A value outside the table gives an empty string, because QHash::value returns a default QString
// for an unknown key.
QString labelOf(const QVariant& value)
{
    // The labels are chosen for the searches: two contain "rice" in different case, and the
    // Myanmar one ends in a separator with nothing after it.
    static const QHash<QString, QString> labels{
        {QStringLiteral("cat-1"), QStringLiteral("Rice • 5 kg bags • Aung Supplies")},
        {QStringLiteral("cat-2"), QStringLiteral("Cooking oil")},
        {QStringLiteral("cat-3"), QStringLiteral("ဆန် • ")},
        {QStringLiteral("cat-4"), QStringLiteral("Brown rice • Organic")},
    };
    return labels.value(value.toString());
}

// The caller owns the page, and a sheet opened on it is looked up among its children. The page is
// shown here, before a sheet opens, because focus and mouse input need a visible window.
std::unique_ptr<QWidget> makePage()
{
    auto page = std::make_unique<QWidget>();
    page->setProperty("page", true);
    page->resize(480, 640);
    page->show();
    (void)QTest::qWaitForWindowExposed(page.get());
    return page;
}

// Types text key by key; characters outside Latin-1 (Myanmar) go as key events carrying the text.
void typeText(QWidget* widget, const QString& text)
{
    // One event per QChar is enough here, since Myanmar letters need no surrogate pairs: "ဆန်"
    // goes out as three events.
    for (const QChar ch : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(ch), Qt::NoModifier);
}

// Gives null when no sheet is on the page, so the tests also use it to ask whether one is open.
SearchableChoiceSheet* sheetOf(QWidget* page) { return page->findChild<SearchableChoiceSheet*>(); }

} // namespace

class TestSearchableSelect : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { AppTheme::from(AppThemeSettings::lightDefault()).applyTo(*qApp, AppFontSize::medium); }
    // Runs before each data row. The screenshots switch to Myanmar, and tests that look for
    // English texts would fail if that leaked into them.
    void init() { appLanguageNotifier().set(AppLanguage::en); }

    void splitLabel_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");
        // Only the first separator splits; the second bullet stays in the subtitle.
        QTest::newRow("three pieces") << "Rice • 5 kg • Aung" << "Rice" << "5 kg • Aung";
        QTest::newRow("no separator") << "Cooking oil" << "Cooking oil" << "";
        QTest::newRow("blank after separator") << "Tea •   " << "Tea" << "";
        // The separator is the bullet with its spaces, so a bare bullet belongs to the title.
        QTest::newRow("bullet without spaces") << "A•B" << "A•B" << "";
    }
    void splitLabel()
    {
        QFETCH(QString, label);
        QFETCH(QString, title);
        QFETCH(QString, subtitle);
        const auto [t, s] = SearchableChoiceSheet::splitLabel(label);
        QCOMPARE(t, title);
        QCOMPARE(s, subtitle);
    }

    void filterAndPickWithKeys_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<int>("downs");
        QTest::addColumn<QVariant>("expected");
        // The search ignores case and outer spaces, so this keeps cat-1 and cat-4. The first match
        // starts highlighted, and one Down moves to cat-4.
        QTest::newRow("capitals with spaces") << "  RICE " << QStringList{labelOf(kOptions[0]), labelOf(kOptions[3])} << 1 << QVariant(QStringLiteral("cat-4"));
        QTest::newRow("first match on Enter") << "oil" << QStringList{labelOf(kOptions[1])} << 0 << QVariant(QStringLiteral("cat-2"));
        QTest::newRow("myanmar search") << "ဆန်" << QStringList{labelOf(kOptions[2])} << 0 << QVariant(QStringLiteral("cat-3"));
        // An empty search keeps all four. Nine Downs from row 0 must stop at row 3; a wrapping
        // list would end on row 9 % 4 = 1, which is cat-2.
        QTest::newRow("down stops at the end") << "" << QStringList{labelOf(kOptions[0]), labelOf(kOptions[1]), labelOf(kOptions[2]), labelOf(kOptions[3])} << 9 << QVariant(QStringLiteral("cat-4"));
    }
    void filterAndPickWithKeys()
    {
        QFETCH(QString, search);
        QFETCH(QStringList, shown);
        QFETCH(int, downs);
        QFETCH(QVariant, expected);
        auto page = makePage();
        // The sheet is already on the page when this call returns, while the task stays pending
        // until a choice is made.
        auto task = showSearchableChoiceSheet(page.get(), QVariant(), kOptions, labelOf, Tx{"Category", "အမျိုးအစား"});
        SearchableChoiceSheet* sheet = sheetOf(page.get());
        QVERIFY(sheet);
        // Focus arrives through the event loop, so wait for it before typing.
        QTRY_VERIFY(sheet->searchBox()->hasFocus());
        typeText(sheet->searchBox(), search);
        QCOMPARE(sheet->shownLabels(), shown);
        for (int i = 0; i < downs; ++i)
            QTest::keyClick(sheet->searchBox(), Qt::Key_Down);
        // The key goes to the search box, not the list: typing, moving and picking all work
        // without leaving it.
        QTest::keyClick(sheet->searchBox(), Qt::Key_Return);
        QTRY_VERIFY(task.isReady());
        QCOMPARE(runTask(std::move(task)), expected);
    }

    // From row 0 the keys lead to rows 1, 2 and back to 1, which is cat-2. The pick uses the
    // keypad's Enter, where the test above uses Return.
    void upMovesBack()
    {
        auto page = makePage();
        QVariant result;
        openSearchableChoiceSheet(page.get(), QVariant(), kOptions, labelOf, Tx::same("Category"), false, Tx::same("All"),
                                  [&](const QVariant& r) { result = r; });
        SearchableChoiceSheet* sheet = sheetOf(page.get());
        QTest::keyClick(sheet->searchBox(), Qt::Key_Down);
        QTest::keyClick(sheet->searchBox(), Qt::Key_Down);
        QTest::keyClick(sheet->searchBox(), Qt::Key_Up);
        QTest::keyClick(sheet->searchBox(), Qt::Key_Enter);
        QTRY_COMPARE(result, QVariant(QStringLiteral("cat-2")));
    }

    void outcomes_data()
    {
        QTest::addColumn<QVariant>("current");
        QTest::addColumn<QString>("how");
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("click an entry") << QVariant(QStringLiteral("cat-1")) << "click" << QVariant(QStringLiteral("cat-2"));
        // Dismissing hands back the current value, so a caller can store the result without asking
        // how the sheet was closed.
        QTest::newRow("escape gives current") << QVariant(QStringLiteral("cat-1")) << "escape" << QVariant(QStringLiteral("cat-1"));
        QTest::newRow("outside gives current") << QVariant(QStringLiteral("cat-3")) << "outside" << QVariant(QStringLiteral("cat-3"));
        QTest::newRow("dismiss with nothing current") << QVariant() << "escape" << QVariant();
        // Clearing gives an invalid QVariant, the same result as dismissing with nothing current.
        QTest::newRow("clear entry gives nothing") << QVariant(QStringLiteral("cat-1")) << "clear" << QVariant();
    }
    void outcomes()
    {
        QFETCH(QVariant, current);
        QFETCH(QString, how);
        QFETCH(QVariant, expected);
        auto page = makePage();
        auto task = showSearchableChoiceSheet(page.get(), current, kOptions, labelOf, Tx::same("Category"), true, Tx::same("-"));
        SearchableChoiceSheet* sheet = sheetOf(page.get());
        auto* overlay = page->findChild<ModalOverlay*>();
        // The clicks below are aimed by coordinates, so the opening animation has to finish first.
        QTRY_COMPARE(overlay->progress(), 1.0);
        if (how == QLatin1String("click")) {
            QListView* list = sheet->list();
            // visualRect is in viewport coordinates, so the click must go to the viewport rather
            // than to the list itself.
            const QRect rect = list->visualRect(sheet->model()->index(1, 0));
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
        } else if (how == QLatin1String("escape")) {
            QTest::keyClick(sheet->searchBox(), Qt::Key_Escape);
        } else if (how == QLatin1String("outside")) {
            // The point is near the overlay's corner, outside the sheet.
            QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(10, 10));
        } else {
            QVERIFY(sheet->clearEntry());
            QVERIFY(sheet->clearEntry()->text().contains(QLatin1String("-")));
            QTest::mouseClick(sheet->clearEntry(), Qt::LeftButton);
        }
        QTRY_VERIFY(task.isReady());
        QCOMPARE(runTask(std::move(task)), expected);
    }

    void noResultsAndBack()
    {
        auto page = makePage();
        openSearchableChoiceSheet(page.get(), QStringLiteral("missing"), kOptions, labelOf, Tx::same("Category"), false,
                                  Tx::same("All"), {});
        SearchableChoiceSheet* sheet = sheetOf(page.get());
        // The clear entry exists only when asked for: this call passes false, where outcomes()
        // passes true and gets one.
        QVERIFY(!sheet->clearEntry());
        // A current value that is not among the options marks nothing.
        for (int i = 0; i < sheet->model()->rowCount(); ++i)
            QVERIFY(!sheet->model()->index(i, 0).data(ChoiceEntryDelegate::SelectedRole).toBool());
        QTest::keyClicks(sheet->searchBox(), QStringLiteral("zzz"));
        QVERIFY(sheet->showsEmptyState());
        // The empty state is checked by its visible texts, gathered from all labels in the sheet.
        // They are the English ones set by init().
        QStringList texts;
        for (QLabel* label : sheet->findChildren<QLabel*>())
            texts << label->text();
        QVERIFY(texts.contains(QStringLiteral("No results")));
        QVERIFY(texts.contains(QStringLiteral("Try a different search")));
        QTest::keyClick(sheet->searchBox(), Qt::Key_Return); // nothing to pick: stays open
        QVERIFY(sheetOf(page.get()));
        sheet->searchBox()->clear();
        QVERIFY(!sheet->showsEmptyState());
        QCOMPARE(sheet->shownLabels().size(), 4);
    }

    void fieldOpensSheet()
    {
        auto page = makePage();
        auto* layout = new QVBoxLayout(page.get());
        // Shared by the tap handler, which opens the sheet with it as the current value, and the
        // result callback, which writes the new choice back.
        QVariant chosen = QStringLiteral("cat-2");
        auto* field = new SearchableSelectField(Tx{"Category", "အမျိုးအစား"}, labelOf(chosen), {}, page.get());
        field->setOnTap([&, field] {
            openSearchableChoiceSheet(page.get(), chosen, kOptions, labelOf, Tx{"Category", "အမျိုးအစား"}, false, Tx::same("All"),
                                      [&, field](const QVariant& r) {
                                          chosen = r;
                                          // The field does not follow the choice by itself; the
                                          // callback sets its text, with "-" for an invalid
                                          // result.
                                          field->setValue(r.isValid() ? labelOf(r) : QStringLiteral("-"));
                                      });
        });
        layout->addWidget(field);
        layout->addStretch(1);
        QSignalSpy tapped(field, &SearchableSelectField::tapped);
        QTest::mouseClick(field, Qt::LeftButton);
        QCOMPARE(tapped.count(), 1);
        SearchableChoiceSheet* sheet = sheetOf(page.get());
        QVERIFY(sheet);
        // Only cat-4 contains "brown", so Return picks it without any Down.
        QTest::keyClicks(sheet->searchBox(), QStringLiteral("brown"));
        QTest::keyClick(sheet->searchBox(), Qt::Key_Return);
        QTRY_COMPARE(chosen, QVariant(QStringLiteral("cat-4")));
        QCOMPARE(field->value(), labelOf(QStringLiteral("cat-4")));
        // The keyboard opens it too.
        QTRY_VERIFY(!sheetOf(page.get()));
        field->setFocus();
        QTest::keyClick(field, Qt::Key_Space);
        QCOMPARE(tapped.count(), 2);
        // The first sheet had to be gone before the key press, or this check could find that one
        // and pass without a new sheet.
        QVERIFY(sheetOf(page.get()));
        QTest::keyClick(sheetOf(page.get())->searchBox(), Qt::Key_Escape);
        QTRY_VERIFY(!sheetOf(page.get()));
        QCOMPARE(chosen, QVariant(QStringLiteral("cat-4"))); // dismissing keeps the choice
    }

    void screenshots_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("en") << "en";
        QTest::newRow("my") << "my";
    }
    // The language is part of each file name, so the two rows do not overwrite each other's
    // pictures.
    void screenshots()
    {
        QFETCH(QString, language);
        const bool my = language == QLatin1String("my");
        appLanguageNotifier().set(my ? AppLanguage::my : AppLanguage::en);
        auto page = makePage();
        auto* layout = new QVBoxLayout(page.get());
        auto* field = new SearchableSelectField(Tx{"Category", "အမျိုးအစား"},
                                                my ? QStringLiteral("ဆန် • အိတ် ၅ ကီလို") : QStringLiteral("Rice • 5 kg bags"), {}, page.get());
        auto* empty = new SearchableSelectField(Tx{"Supplier", "ပေးသွင်းသူ"}, QStringLiteral("-"), {}, page.get());
        layout->addWidget(field);
        layout->addWidget(empty);
        layout->addStretch(1);
        QTest::qWait(20);
        saveScreenshot(page.get(), QStringLiteral("searchable_field_light_") + language);

        const QVariantList options{QStringLiteral("cat-1"), QStringLiteral("cat-2"), QStringLiteral("cat-3"), QStringLiteral("cat-4")};
        openSearchableChoiceSheet(page.get(), QStringLiteral("cat-2"), options, labelOf, Tx{"Category", "အမျိုးအစား"}, true,
                                  Tx{"All categories", "အမျိုးအစားအားလုံး"}, {});
        auto* overlay = page->findChild<ModalOverlay*>();
        QTRY_COMPARE(overlay->progress(), 1.0);
        saveScreenshot(page.get(), QStringLiteral("searchable_sheet_light_") + language);
        // Filters the sheet that is already open, so the last picture shows its empty state.
        QTest::keyClicks(sheetOf(page.get())->searchBox(), QStringLiteral("xyz"));
        saveScreenshot(page.get(), QStringLiteral("searchable_sheet_empty_light_") + language);
    }
};

// The test class is declared in a .cpp, so its moc output must be included after it.
TOLVANE_TEST_MAIN(TestSearchableSelect)
#include "tst_searchable_select.moc"
