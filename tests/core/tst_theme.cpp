/*
 * Checks the theme from its colour arithmetic up to the pixels on screen. AppThemeSettings hold
 * the chosen values, AppColors derives the rest from them, and AppTheme turns them into a style
 * sheet, palette and font for the whole application. The first tests compare derived values with
 * written-out colours, and later ones apply themes and read fonts, style sheet text and grabbed
 * images. The remaining tests cover the fade between themes, page transitions, width caps and
 * Myanmar font fallback, and save sample screenshots. Notifiers, colours in force and application
 * style are shared by all tests, so init() resets the first two and tests that depend on the style
 * apply it themselves.
 */
#include "core/theme/app_colors.h"
#include "core/theme/app_fonts.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_theme_preset.h"
#include "core/theme/color_math.h"
#include "core/theme/page_transition.h"
#include "core/theme/theme_animator.h"
#include "l10n/app_language.h"
#include "l10n/tx.h"
#include "support/test_support.h"
#include "widgets/responsive.h"
#include "widgets/transient_bar.h"

#include <QSignalSpy>
#include <QComboBox>
#include <QFrame>
#include <QGraphicsEffect>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QRawFont>
#include <QSpinBox>
#include <QRegularExpression>
#include <QSet>
#include <QStackedWidget>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include <optional>

// Qt Test carries row values through the meta-type system, so types used in addColumn and QFETCH
// need this.
Q_DECLARE_METATYPE(AppThemeSettings)
Q_DECLARE_METATYPE(AppFontSize)
Q_DECLARE_METATYPE(AppLanguage)

namespace {

// fromRgba keeps the alpha byte; the QColor constructor that takes a QRgb ignores it and gives an
// opaque colour.
QColor argb(QRgb value) { return QColor::fromRgba(value); }
// Colours are compared as upper-case #AARRGGBB text. This rounds them to 8 bits a channel and
// makes a failed check readable.
QString hex(const QColor& c) { return c.name(QColor::HexArgb).toUpper(); }
// Presets are numbered from 1, as in the row names: preset(19) is the entry at index 18. There is
// no preset 0.
const AppThemeSettings& preset(int number) { return appThemePresets().at(number - 1).settings; }

// Every colour a style sheet built for these settings may contain, gathered from the helpers and
// from the fixed colours of the theme's elements (written out here, not read from AppTheme).
QSet<QString> allowedColours(const AppThemeSettings& settings)
{
    const AppColors c = AppColors::fromSettings(settings);
    const AppColorScheme s = AppColorScheme::derive(c);
    // Most fixed colours follow the declared brightness. One entry below goes by the luminance of
    // the page colour instead, so the two tests must not be merged.
    const bool dark = settings.brightness() == AppBrightness::dark;
    QList<QColor> colours{c.pageBg(), c.cardBg(), c.accentColor(), c.chipBg(), c.primaryText(), c.secondaryText(),
                          c.onAccent(), c.inputTextColor(), c.chipBorder(), c.mutedCardBg(),
                          ColorMath::lerp(c.accent(), Qt::black, 0.28),
                          s.primaryContainer, s.onPrimaryContainer, s.onSurface, s.onError};
    // Each status colour may appear as itself, as a fill and as a border, and the accent is
    // allowed in the same three forms.
    for (const QColor& status : {c.dangerColor(), c.successColor(), c.warningColor(), c.accent()})
        colours << status << c.statusFill(status) << c.statusBorder(status);
    colours << argb(dark ? 0x8AFFFFFF : 0x73000000)                                      // hint
            << argb(dark ? 0x62FFFFFF : 0x42000000)                                      // input outline
            << argb(dark ? 0x3DFFFFFF : 0x2234495E)                                      // card outline
            << (dark ? ColorMath::blendOver(c.card(), Qt::white, 0.06) : c.card())      // bar
            << argb(dark ? 0xFFFFFFFF : 0xFF1A1A1A) << argb(dark ? 0x3DFFFFFF : 0x1F000000)
            << (dark ? ColorMath::blendOver(c.card(), Qt::black, 0.28) : c.card())      // navigation bar
            << argb(ColorMath::isDarkSurface(c.bg()) ? 0xFFFFFFFF : 0xFF1A1A1A)
            << ColorMath::withAlpha(c.accent(), 0.2);
    // Several entries coincide, such as both bar colours and the card in a light theme; the set
    // folds them together.
    QSet<QString> names;
    for (const QColor& colour : colours)
        names.insert(hex(colour));
    return names;
}

// A small page with the common elements, texts in both languages.
QWidget* samplePage()
{
    // The page has no parent, so the caller owns it. The widgets below get theirs when their
    // layouts are installed on, or added to, a parent widget.
    auto* page = new QWidget;
    // The dynamic properties on this page are what the style sheet's selectors look for. They are
    // set before the page is shown, because Qt matches them when a widget is polished and a later
    // change would not restyle it by itself.
    page->setProperty("page", true);
    page->setAutoFillBackground(true);
    page->resize(520, 820);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(18, 12, 18, 18);
    layout->setSpacing(10);

    auto* appBar = new QFrame;
    appBar->setProperty("appBar", true);
    auto* barLayout = new QVBoxLayout(appBar);
    // The label stores plain text taken from the Tx at this moment. A later language switch does
    // not reach it, so the language must be set before the page is built.
    auto* appBarTitle = new QLabel(Tx{"Stock list", "ပစ္စည်းစာရင်း"});
    appBarTitle->setProperty("role", "appBarTitle");
    barLayout->addWidget(appBarTitle);
    layout->addWidget(appBar);

    auto* card = new QFrame;
    card->setProperty("card", true);
    auto* cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(18, 18, 18, 18);
    auto* title = new QLabel(Tx{"Payment", "ငွေပေးချေမှု"});
    title->setProperty("role", "title");
    auto* muted = new QLabel(Tx{"Pay by cash or by credit", "ငွေသား သို့မဟုတ် အကြွေးဖြင့် ပေးချေပါ"});
    muted->setProperty("role", "muted");
    auto* fieldLabel = new QLabel(Tx{"Customer name", "ဖောက်သည်အမည်"});
    fieldLabel->setProperty("role", "fieldLabel");
    auto* name = new QLineEdit;
    name->setText(Tx{"Daw Mya", "ဒေါ်မြ"});
    auto* empty = new QLineEdit;
    empty->setPlaceholderText(Tx{"Search items", "ပစ္စည်းရှာရန်"});
    auto* combo = new QComboBox;
    combo->addItem(Tx{"Retail", "လက်လီ"});
    auto* editableCombo = new QComboBox;
    editableCombo->setEditable(true);
    editableCombo->addItem(Tx{"Kyat", "ကျပ်"});
    auto* spin = new QSpinBox;
    spin->setValue(12);
    auto* statusRow = new QHBoxLayout;
    for (const auto& [kind, text] : {std::pair{"success", Tx{"Paid", "ပေးချေပြီး"}}, std::pair{"danger", Tx{"Overdue", "ကျော်လွန်"}},
                                     std::pair{"warning", Tx{"Low stock", "လက်ကျန်နည်း"}}}) {
        auto* mark = new QLabel(text);
        mark->setProperty("status", kind);
        statusRow->addWidget(mark);
    }
    auto* chip = new QLabel(Tx{"Wholesale", "လက်ကား"});
    chip->setProperty("role", "chip");
    statusRow->addWidget(chip);
    statusRow->addStretch();
    auto* error = new QLabel(Tx{"Amount is required", "ပမာဏ ထည့်ရန်လိုသည်"});
    error->setProperty("role", "error");
    // The list type is spelled out because the pointers are of different widget classes and a
    // plain braced list could not deduce one type. The order is the order on the card from top to
    // bottom.
    for (QWidget* w : std::initializer_list<QWidget*>{title, muted, fieldLabel, name, empty, combo, editableCombo, spin})
        cardLayout->addWidget(w);
    cardLayout->addLayout(statusRow);
    cardLayout->addWidget(error);
    layout->addWidget(card);

    auto* buttons = new QHBoxLayout;
    auto* save = new QPushButton(Tx{"Save", "သိမ်းမည်"});
    save->setProperty("kind", "primary");
    // Cancel gets no kind, so that the sample also shows a button in its default look.
    auto* cancel = new QPushButton(Tx{"Cancel", "မလုပ်တော့ပါ"});
    auto* remove = new QPushButton(Tx{"Delete", "ဖျက်မည်"});
    remove->setProperty("kind", "danger");
    auto* more = new QPushButton(Tx{"More", "နောက်ထပ်"});
    more->setProperty("kind", "text");
    for (QPushButton* b : {save, cancel, remove, more})
        buttons->addWidget(b);
    layout->addLayout(buttons);

    auto* body = new QLabel(Tx{"Stock count for 12 items is saved.", "ပစ္စည်း ၁၂ မျိုး၏ လက်ကျန်စာရင်းကို သိမ်းဆည်းပြီးပါပြီ။"});
    body->setWordWrap(true);
    layout->addWidget(body);
    auto* mutedCard = new QFrame;
    // Here the card property holds the word muted where the ordinary card has true, so a selector
    // can tell the two apart.
    mutedCard->setProperty("card", "muted");
    auto* mutedLayout = new QVBoxLayout(mutedCard);
    mutedLayout->addWidget(new QLabel(Tx{"Cash drawer is open", "ငွေအံဆွဲ ဖွင့်ထားသည်"}));
    layout->addWidget(mutedCard);
    layout->addStretch();

    auto* nav = new QFrame;
    nav->setProperty("nav", "bar");
    auto* navLayout = new QHBoxLayout(nav);
    navLayout->setContentsMargins(6, 6, 6, 6);
    for (const Tx& text : {Tx{"Stock", "ပစ္စည်း"}, Tx{"Stock OUT", "ရောင်းမည်"}, Tx{"More", "နောက်ထပ်"}}) {
        auto* item = new QToolButton;
        item->setText(text);
        item->setCheckable(true);
        // The count is taken before this item is added, so it is 1 for the second item, and "Stock
        // OUT" starts out checked.
        item->setChecked(navLayout->count() == 1);
        item->setProperty("nav", "item");
        item->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        navLayout->addWidget(item);
    }
    // The cap that wraps the bar goes into the layout, not the bar itself; nav becomes its child.
    layout->addWidget(capWidthBar(nav));
    return page;
}

} // namespace

class TstTheme : public QObject {
    Q_OBJECT
private slots:
    // Runs before every row. The notifiers and the colours in force outlive a test, so each row
    // starts from English, medium text and the dark default whatever ran before it.
    void init()
    {
        appLanguageNotifier().set(AppLanguage::en);
        fontSizeNotifier().set(AppFontSize::medium);
        appThemeNotifier().set(AppThemeSettings::darkDefault());
        // Set directly as well, so that the free colour helpers start from the dark theme even
        // while no ThemeAnimator is listening. init() does not call applyTo, so a test that
        // depends on the style sheet or font must do so itself.
        AppColors::setInForce(AppColors::fromSettings(AppThemeSettings::darkDefault()));
    }

    void derivedColours_data()
    {
        QTest::addColumn<AppThemeSettings>("settings");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("primary");
        QTest::addColumn<QString>("secondary");
        QTest::addColumn<QString>("onAccent");
        QTest::addColumn<QString>("inputText");
        QTest::addColumn<QString>("chipBorder");
        QTest::addColumn<QString>("danger");
        QTest::addColumn<QString>("success");
        QTest::addColumn<bool>("darkCard");

        // Gold accent counts as light (luminance about 0.449); card #2D3D50 under 25 % black.
        QTest::newRow("dark default") << AppThemeSettings::darkDefault() << "#FF222E3C" << "#FFFFFFFF" << "#B3FFFFFF"
                                      << "#FF1A1A1A" << "#FFFFFFFF" << "#3DFFFFFF" << "#FFFF5252" << "#FF69F0AE" << true;
        // The accent is dark here, so text on it is white, the reverse of the gold row. The input
        // colour equals white under 5 % black: 255 × 0.95 = 242, or F2.
        QTest::newRow("light default") << AppThemeSettings::lightDefault() << "#FFF2F2F2" << "#FF1A1A1A" << "#FF5A5A5A"
                                       << "#FFFFFFFF" << "#DD000000" << "#42000000" << "#FFC1281F" << "#FF0F7A45" << false;
        // Light page, black accent.
        QTest::newRow("19 black & orange yellow light") << preset(19) << "#FFF2F2F2" << "#FF1A1A1A" << "#FF5A5A5A" << "#FFFFFFFF"
                                                        << "#DD000000" << "#42000000" << "#FFC1281F" << "#FF0F7A45" << false;
        // Dark page and dark card: status colours follow the card, text colours the page.
        QTest::newRow("18 ruby & sand dark") << preset(18) << "#FF730000" << "#FFFFFFFF" << "#B3FFFFFF" << "#FF1A1A1A"
                                             << "#FFFFFFFF" << "#3DFFFFFF" << "#FFFF5252" << "#FF69F0AE" << true;
        QTest::newRow("17 ruby & sand light") << preset(17) << "#FFF2F2F2" << "#FF1A1A1A" << "#FF5A5A5A" << "#FFFFFFFF"
                                              << "#DD000000" << "#42000000" << "#FFC1281F" << "#FF0F7A45" << false;
        // Pure black card: 25 % black over black stays black.
        QTest::newRow("20 black & orange yellow dark") << preset(20) << "#FF141414" << "#FFFFFFFF" << "#B3FFFFFF" << "#FF1A1A1A"
                                                       << "#FFFFFFFF" << "#3DFFFFFF" << "#FFFF5252" << "#FF69F0AE" << true;
    }
    void derivedColours()
    {
        QFETCH(AppThemeSettings, settings);
        const AppColors c = AppColors::fromSettings(settings);
        // QTEST compares with the column of that name in the current row, so these columns need no
        // QFETCH.
        QTEST(hex(settings.input()), "input");
        // Chips and input fields share one background colour.
        QCOMPARE(hex(c.chipBg()), hex(settings.input()));
        QTEST(hex(c.primaryText()), "primary");
        QTEST(hex(c.secondaryText()), "secondary");
        QTEST(hex(c.onAccent()), "onAccent");
        QTEST(hex(c.inputTextColor()), "inputText");
        QTEST(hex(c.chipBorder()), "chipBorder");
        QTEST(hex(c.dangerColor()), "danger");
        QTEST(hex(c.successColor()), "success");
        QTEST(ColorMath::isDarkSurface(settings.card()), "darkCard");

        // The free helpers answer for the theme in force.
        AppColors::setInForce(c);
        QCOMPARE(hex(primaryText()), hex(c.primaryText()));
        QCOMPARE(hex(inputColor()), hex(settings.input()));
        QCOMPARE(hex(bgColor()), hex(settings.bg()));
        // The first three characters are the # and the alpha byte. A status fill is stronger on a
        // dark card, 0x29 or about 16 %, than on a light one, 0x1A or about 10 %.
        QCOMPARE(hex(statusFill(dangerColor())).left(3), QString(ColorMath::isDarkSurface(settings.card()) ? "#29" : "#1A"));
    }

    void mutedAndGradients()
    {
        const AppColors dark = AppColors::fromSettings(AppThemeSettings::darkDefault());
        const AppColors light = AppColors::fromSettings(AppThemeSettings::lightDefault());
        // Worked for the red channel: 45 × 0.93 + 255 × 0.07 = 59.7, rounded to 60, which is 3C.
        QCOMPARE(hex(dark.mutedCardBg()), QString("#FF3C4B5C")); // 7 % white over #2D3D50
        QCOMPARE(hex(light.mutedCardBg()), QString("#FFEDEDED")); // 7 % black over white
        // A status border keeps the colour and changes only the alpha: 0x61 is 97 of 255, about 38
        // %.
        QCOMPARE(hex(dark.statusBorder(dark.dangerColor())), QString("#61FF5252"));
        QCOMPARE(hex(light.statusFill(light.successColor())), QString("#1A0F7A45"));

        // Keeps the colours in order and drops the stop positions, so a moved stop would not be
        // noticed here.
        auto stops = [](const QLinearGradient& g) {
            QStringList out;
            for (const QGradientStop& stop : g.stops())
                out << hex(stop.second);
            return out;
        };
        // Dark page: under 35 % black, then under 8 % white; light page: under 55 % white, then 6 % black.
        QCOMPARE(stops(dark.pageGradient()), (QStringList{hex(ColorMath::blendOver(argb(0xFF001F3F), Qt::black, 0.35)),
                                                          hex(ColorMath::blendOver(argb(0xFF001F3F), Qt::white, 0.08))}));
        // Red of the first stop: 244 + 11 × 0.55 = 250, which is FA.
        QCOMPARE(stops(light.pageGradient()), (QStringList{"#FFFAFBFB", hex(ColorMath::blendOver(argb(0xFFF4F5F7), Qt::black, 0.06))}));
        // The page gradient ends at the corner (1, 1) and so runs diagonally, while the sheen
        // below ends at (1, 0).
        QCOMPARE(dark.pageGradient().finalStop(), QPointF(1, 1));
        // Gold 28 % toward white, gold, gold 28 % toward black.
        QCOMPARE(stops(dark.accentSheenGradient()), (QStringList{"#FFE0C56F", "#FFD4AF37", "#FF997E28"}));
        QCOMPARE(dark.accentSheenGradient().finalStop(), QPointF(1, 0));
    }

    void darkTest_data()
    {
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<bool>("dark");
        QTest::newRow("gold") << argb(0xFFD4AF37) << false;
        QTest::newRow("navy") << argb(0xFF001F3F) << true;
        QTest::newRow("ruby") << argb(0xFF990000) << true;
        QTest::newRow("orange yellow") << argb(0xFFFDBF2D) << false;
        // Fully transparent white still counts as white, because only the colour channels enter
        // the luminance.
        QTest::newRow("alpha ignored") << argb(0x00FFFFFF) << false;
        // The two greys lie on either side of the limit, which is a luminance of about 0.337:
        // 7F7F7F has about 0.21 and B0B0B0 about 0.43.
        QTest::newRow("mid grey") << argb(0xFF7F7F7F) << true;
        QTest::newRow("light grey") << argb(0xFFB0B0B0) << false;
    }
    void darkTest()
    {
        QFETCH(QColor, colour);
        QFETCH(bool, dark);
        // Independent form of the rule: dark exactly when (L + 0.05)^2 <= 0.15.
        const double l = ColorMath::luminance(colour) + 0.05;
        // The first check holds the function to the formula and the second to the row, so a
        // mistake made in both function and formula still shows.
        QCOMPARE(ColorMath::isDarkSurface(colour), l * l <= 0.15);
        QCOMPARE(ColorMath::isDarkSurface(colour), dark);
        QVERIFY(qAbs(ColorMath::luminance(argb(0xFFD4AF37)) - 0.449) < 0.005);
        // White on black gives the largest ratio there is: (1 + 0.05) / (0 + 0.05) = 21.
        QVERIFY(qAbs(ColorMath::contrast(Qt::white, Qt::black) - 21.0) < 1e-9);
    }

    // A colour that is too faint on its card is darkened with black in steps of 0.05 until the
    // contrast reaches 4.5. The rows name the step at which that happens.
    void tunedForCard_data()
    {
        QTest::addColumn<QColor>("card");
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<double>("blackAlpha"); // -1: unchanged
        QTest::newRow("light blue on white") << argb(0xFFFFFFFF) << argb(0xFF40C4FF) << 0.40;
        QTest::newRow("light green on white") << argb(0xFFFFFFFF) << argb(0xFFB2FF59) << 0.50;
        // Its contrast with white is already about 5.4, so nothing is laid over it.
        QTest::newRow("dark green already reads") << argb(0xFFFFFFFF) << argb(0xFF0F7A45) << -1.0;
        QTest::newRow("dark card leaves it") << argb(0xFF2D3D50) << argb(0xFFB2FF59) << -1.0;
    }
    void tunedForCard()
    {
        QFETCH(QColor, card);
        QFETCH(QColor, colour);
        QFETCH(double, blackAlpha);
        const AppColors c(argb(0xFFF4F5F7), card, argb(0xFF001F3F), card);
        const QColor tuned = c.tunedForCard(colour);
        // The negative marker means unchanged. The checks after it need a real amount of black, so
        // the row ends here.
        if (blackAlpha < 0) {
            QCOMPARE(hex(tuned), hex(colour));
            return;
        }
        // This amount must reach 4.5 and the step below must miss it, which together show that the
        // first sufficient step was taken and the colour is no darker than needed.
        QCOMPARE(hex(tuned), hex(ColorMath::blendOver(colour, Qt::black, blackAlpha)));
        QVERIFY(ColorMath::contrast(card, tuned) >= 4.5);
        // The step before did not reach 4.5.
        QVERIFY(ColorMath::contrast(card, ColorMath::blendOver(colour, Qt::black, blackAlpha - 0.05)) < 4.5);
        // Found by row name: renaming the row would drop these two checks without a failure.
        if (QByteArray(QTest::currentDataTag()) == "light blue on white") {
            // 40 % black leaves 0.6 of each channel: 64, 196 and 255 become 38, 118 and 153, which
            // is 267699.
            QCOMPARE(hex(tuned), QString("#FF267699"));
            QVERIFY(qAbs(ColorMath::contrast(card, tuned) - 5.1) < 0.1);
        }
    }

    // Equality covers brightness and all colours with their alpha, and equal settings must hash
    // alike to work as keys in a QHash or QSet.
    void settingsEquality()
    {
        const AppThemeSettings a = AppThemeSettings::darkDefault();
        const AppThemeSettings sameValues(AppBrightness::dark, argb(0xFF001F3F), argb(0xFF2D3D50), argb(0xFFD4AF37));
        // Differs from a only in the alpha byte of the page colour, FE instead of FF, and that is
        // enough to make it unequal.
        const AppThemeSettings alphaOnly(AppBrightness::dark, argb(0xFE001F3F), argb(0xFF2D3D50), argb(0xFFD4AF37));
        const AppThemeSettings otherBrightness(AppBrightness::light, argb(0xFF001F3F), argb(0xFF2D3D50), argb(0xFFD4AF37));
        QVERIFY(a == sameValues);
        QCOMPARE(qHash(a), qHash(sameValues));
        QVERIFY(a != alphaOnly);
        QVERIFY(a != otherBrightness);
        QCOMPARE(AppThemeSettings::brightnessFromName("light"), AppBrightness::light);
        // Names are matched with their case. "Light" is therefore unknown, and an unknown name
        // falls back to dark.
        QCOMPARE(AppThemeSettings::brightnessFromName("Light"), AppBrightness::dark);
        QCOMPARE(AppThemeSettings::brightnessName(AppBrightness::dark), QString("dark"));
        QCOMPARE(appThemeNotifier().value(), AppThemeSettings::darkDefault());
    }

    void presets()
    {
        const QList<AppThemePreset>& list = appThemePresets();
        QCOMPARE(list.size(), 20);
        QSet<QString> names;
        for (int i = 0; i < list.size(); ++i) {
            // Presets come in pairs, the light one at the even index and its dark partner right
            // after it. Inserting a single preset would turn every later pair around.
            QCOMPARE(list[i].settings.brightness(), i % 2 == 0 ? AppBrightness::light : AppBrightness::dark);
            // i - i % 2 is the index of the light partner: 5 gives 4, and 4 gives 4.
            QCOMPARE(list[i].name, list[i - i % 2].name);
            // No preset equals a default, so a given settings value is either a default or a
            // preset and cannot be taken for both.
            QVERIFY(list[i].settings != AppThemeSettings::darkDefault());
            QVERIFY(list[i].settings != AppThemeSettings::lightDefault());
            names.insert(list[i].name);
        }
        // Ten different names over twenty entries also shows that no two pairs share a name.
        QCOMPARE(names.size(), 10);
        QCOMPARE(list[0].name, QString("Classic ledger"));
        QCOMPARE(list[10].name, QString("Charcoal & bronze"));
        QCOMPARE(hex(list[19].settings.accent()), QString("#FFFDBF2D"));
        QCOMPARE(hex(list[13].settings.card()), QString("#FF163136"));
    }

    // The pixel sizes are 14 and 20 times the scale, rounded: 14 × 0.88 = 12.32 gives 12, and 20 ×
    // 1.18 = 23.6 gives 24.
    void fontScale_data()
    {
        QTest::addColumn<AppFontSize>("size");
        QTest::addColumn<QString>("name");
        QTest::addColumn<double>("scale");
        QTest::addColumn<int>("bodyPixels");
        QTest::addColumn<int>("titlePixels");
        QTest::newRow("small") << AppFontSize::small << "small" << 0.88 << 12 << 18;
        QTest::newRow("medium") << AppFontSize::medium << "medium" << 1.0 << 14 << 20;
        QTest::newRow("large") << AppFontSize::large << "large" << 1.18 << 17 << 24;
    }
    void fontScale()
    {
        QFETCH(AppFontSize, size);
        QFETCH(QString, name);
        QFETCH(double, scale);
        QFETCH(int, bodyPixels);
        QFETCH(int, titlePixels);
        QCOMPARE(AppFontSizeX::name(size), name);
        QCOMPARE(AppFontSizeX::fromName(name), size);
        QCOMPARE(AppFontSizeX::textScale(size), scale);
        // This changes the whole application, and it stays in force after the test ends.
        AppTheme::from(AppThemeSettings::lightDefault()).applyTo(*qApp, size);
        QCOMPARE(QApplication::font().pixelSize(), bodyPixels);
        const QString sheet = qApp->styleSheet();
        // Matches the literal text of the rule, so the lower-case colour, the spacing and the
        // order of color before font-size all count.
        QVERIFY(sheet.contains(QStringLiteral("QLabel[role=\"title\"] { color: #ff1a1a1a; font-size: %1px;").arg(titlePixels)));
        // A label styled by the sheet and a plain one both follow the scale.
        QLabel title("Title");
        // The property must be there before ensurePolished(), which matches the selectors and sets
        // the font without showing the label.
        title.setProperty("role", "title");
        title.ensurePolished();
        QCOMPARE(title.font().pixelSize(), titlePixels);
        QLabel plain("Body");
        plain.ensurePolished();
        QCOMPARE(plain.font().pixelSize(), bodyPixels);
        // An unknown name gives medium, or the fallback that the caller passes.
        QCOMPARE(AppFontSizeX::fromName("huge"), AppFontSize::medium);
        QCOMPARE(AppFontSizeX::fromName("huge", AppFontSize::large), AppFontSize::large);
    }

    void styleSheetTakesOnlyThemeColours_data()
    {
        QTest::addColumn<AppThemeSettings>("settings");
        QTest::newRow("dark default") << AppThemeSettings::darkDefault();
        QTest::newRow("light default") << AppThemeSettings::lightDefault();
        for (int number : {2, 8, 17, 18, 19, 20})
            QTest::newRow(qPrintable(QStringLiteral("preset %1").arg(number))) << preset(number);
    }
    void styleSheetTakesOnlyThemeColours()
    {
        QFETCH(AppThemeSettings, settings);
        const QString sheet = AppTheme::from(settings).styleSheet(1.18);
        const QSet<QString> allowed = allowedColours(settings);
        // Accepts 3 to 8 digits so that short forms are caught as well; the length check in the
        // loop then refuses them. A pattern for 8 digits alone would pass over #FFF without a
        // word.
        static const QRegularExpression hexColour(QStringLiteral("#[0-9A-Fa-f]{3,8}\\b"));
        int seen = 0;
        for (auto it = hexColour.globalMatch(sheet); it.hasNext();) {
            // The sheet writes its colours in lower case and the allowed set holds upper case, so
            // the case is evened out before the lookup.
            const QString found = it.next().captured().toUpper();
            QVERIFY2(found.size() == 9, qPrintable(found));
            QVERIFY2(allowed.contains(found), qPrintable(QStringLiteral("%1 is not a theme colour").arg(found)));
            ++seen;
        }
        // With no match the loop would run zero times and everything would seem to pass. The lower
        // limit shows that colours were really found.
        QVERIFY(seen > 40);
        // No other way of naming a colour.
        static const QRegularExpression otherForms(
            QStringLiteral("\\b(rgba?|hsva?|hsla?)\\s*\\(|:\\s*(white|black|red|green|blue|gray|grey|yellow|orange)\\b"),
            QRegularExpression::CaseInsensitiveOption);
        // The pattern refuses function notations and the listed colour words. The word transparent
        // is not among them, so the sheet may use it.
        QVERIFY2(!otherForms.match(sheet).hasMatch(), qPrintable(otherForms.match(sheet).captured()));
        // The four user values are all used.
        for (const QColor& c : {settings.bg(), settings.card(), settings.accent(), settings.input()})
            QVERIFY(sheet.contains(c.name(QColor::HexArgb)));
    }

    // The sheet and palette reach the pixels: cards, primary buttons and inputs are painted in the
    // theme's colours (this also proves the sheet's #AARRGGBB notation is read).
    // A switch between themes restyles the widgets once, through the new style sheet: the style
    // the application draws with stays, where a new one would restyle every widget once more.
    void switchKeepsTheStyle()
    {
        // Applied once before the style is noted, so that a style set up by the first applyTo does
        // not count as a change.
        AppTheme::from(AppThemeSettings::lightDefault()).applyTo(*qApp, AppFontSize::medium);
        // A QPointer turns null when its object is deleted. A new style placed at the old address
        // would therefore fail the QVERIFY instead of passing as the same one.
        const QPointer<QStyle> inForce = QApplication::style();
        AppTheme::from(AppThemeSettings::darkDefault()).applyTo(*qApp, AppFontSize::medium);
        QVERIFY(inForce);
        QCOMPARE(QApplication::style(), inForce.data());
    }

    void widgetsPaintThemeColours_data()
    {
        QTest::addColumn<AppThemeSettings>("settings");
        QTest::newRow("dark default") << AppThemeSettings::darkDefault();
        QTest::newRow("light default") << AppThemeSettings::lightDefault();
        QTest::newRow("preset 13") << preset(13);
    }
    void widgetsPaintThemeColours()
    {
        QFETCH(AppThemeSettings, settings);
        AppTheme::from(settings).applyTo(*qApp, AppFontSize::medium);
        QWidget page;
        page.setProperty("page", true);
        page.setAutoFillBackground(true);
        auto* layout = new QVBoxLayout(&page);
        auto* card = new QFrame;
        card->setProperty("card", true);
        // The empty frame would otherwise shrink to almost nothing, leaving no clear area to take
        // a pixel from.
        card->setMinimumSize(200, 80);
        auto* primary = new QPushButton("Save");
        primary->setProperty("kind", "primary");
        primary->setMinimumSize(200, 50);
        auto* input = new QLineEdit;
        input->setMinimumSize(200, 50);
        layout->addWidget(card);
        layout->addWidget(primary);
        layout->addWidget(input);
        page.resize(300, 300);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        const QImage shot = page.grab().toImage();
        // Reads 30 pixels in from the left at half height, inside the border and rounded corners
        // and left of the centred button text. Widget positions are used directly as image
        // positions, which fits only a device pixel ratio of 1.
        auto pixelAt = [&shot](QWidget* w) { return hex(QColor(shot.pixel(w->geometry().left() + 30, w->geometry().center().y()))); };
        // The point (2, 2) lies in the layout margin, where no child covers the page.
        QCOMPARE(hex(QColor(shot.pixel(2, 2))), hex(settings.bg()));
        QCOMPARE(pixelAt(card), hex(settings.card()));
        QCOMPARE(pixelAt(primary), hex(settings.accent()));
        QCOMPARE(pixelAt(input), hex(settings.input()));
        QCOMPARE(QApplication::palette().color(QPalette::Highlight), settings.accent());

        TransientBar* bar = TransientBar::show(&page, QStringLiteral("Saved"), TransientBar::Kind::Success);
        // Lets pending layout and paint events run, so that the bar has its final place before the
        // picture is taken.
        QApplication::processEvents();
        const QImage withBar = page.grab().toImage();
        // On a dark theme the bar is the card colour raised by 6 % white; on a light one it is the
        // card colour itself.
        const QColor expectedBar = settings.brightness() == AppBrightness::dark
            ? ColorMath::blendOver(settings.card(), Qt::white, 0.06) : settings.card();
        QCOMPARE(hex(QColor(withBar.pixel(bar->geometry().left() + 6, bar->geometry().center().y()))), hex(expectedBar));
        QCOMPARE(bar->height(), bar->heightForWidth(bar->width())); // one line, no empty rows
    }

    // A switch applies the new colours before any other listener hears of it, once, and fades
    // a picture of the old look out over the shown windows.
    void themeAnimatorSwitch()
    {
        ThemeAnimator animator(*qApp);
        // start() already applies the current theme, as the next check shows. It must also come
        // before the listener below registers, because the test depends on the animator hearing of
        // a change first.
        animator.start();
        QCOMPARE(AppColors::inForce(), AppColors::fromSettings(AppThemeSettings::darkDefault()));
        QWidget window;
        window.resize(300, 200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Created after start(), so the count covers the switches alone.
        QSignalSpy applied(&animator, &ThemeAnimator::applied);
        const AppThemeSettings light = AppThemeSettings::lightDefault();
        const AppColors to = AppColors::fromSettings(light);
        // A listener that came after the animator reads the new colours.
        std::optional<AppColors> heard;
        // Declared after heard and so destroyed before it; the lambda holds heard by reference.
        QObject listener;
        appThemeNotifier().listen(&listener, [&heard](const AppThemeSettings&) { heard = AppColors::inForce(); });

        appThemeNotifier().set(light);
        // No events have run since set(), so the listener was called within it. An empty optional
        // here would mean that it was not called at all.
        QCOMPARE(heard, std::optional<AppColors>(to));
        QCOMPARE(QApplication::palette().color(QPalette::Window), light.bg());
        QCOMPARE(applied.count(), 1);
        QVERIFY(animator.isRunning());
        // One shown window, one cover: a child of that window that fills its whole area.
        QCOMPARE(animator.covers().size(), 1);
        QCOMPARE(animator.covers().first()->parentWidget(), &window);
        QCOMPARE(animator.covers().first()->geometry(), window.rect());
        QTRY_VERIFY_WITH_TIMEOUT(!animator.isRunning(), 2000);
        // The cover is looked up by object name and may outlast the end of the animation a little,
        // so the test waits for it to go.
        QTRY_VERIFY(!window.findChild<QLabel*>(QStringLiteral("themeFadeCover")));
        // The end of the fade must not apply the theme a second time.
        QCOMPARE(applied.count(), 1);

        // A change during the fade applies at once too and leaves one cover per window.
        appThemeNotifier().set(preset(14));
        // Follows the first switch with no event loop between them, so it arrives while that fade
        // is still running. The first cover must not remain beside the new one.
        appThemeNotifier().set(light);
        QCOMPARE(AppColors::inForce(), to);
        QCOMPARE(animator.covers().size(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(!animator.isRunning(), 2000);

        // Text size applies at once.
        fontSizeNotifier().set(AppFontSize::large);
        // 14 × 1.18 = 16.52, rounded to 17, and read straight after set() without waiting.
        QCOMPARE(QApplication::font().pixelSize(), 17);
        fontSizeNotifier().set(AppFontSize::medium);
        QCOMPARE(QApplication::font().pixelSize(), 14);
    }

    void pageTransition()
    {
        QStackedWidget stack;
        auto* first = new QLabel("first");
        auto* second = new QLabel("second");
        stack.addWidget(first);
        stack.resize(400, 300);
        stack.show();
        QVERIFY(QTest::qWaitForWindowExposed(&stack));

        // The second page was never added to the stack; switchTo() does that, and from then on the
        // stack owns it.
        PageTransition::switchTo(&stack, second);
        // The current page changes at once. Only its opacity and offset are animated, so code that
        // asks for the current page need not wait.
        QCOMPARE(stack.currentWidget(), second);
        QVERIFY(PageTransition::isRunning(&stack));
        QVERIFY(qobject_cast<QGraphicsOpacityEffect*>(second->graphicsEffect()));
        // Read before any event runs, so this is the starting offset and not a point along the
        // way.
        QCOMPARE(second->pos().y(), 9); // 3 % of 300 below its place
        QTRY_VERIFY_WITH_TIMEOUT(!PageTransition::isRunning(&stack), 2000);
        // The effect is taken off at the end and the page is back at its place, so nothing of the
        // animation stays on it.
        QVERIFY(!second->graphicsEffect());
        QCOMPARE(second->pos(), QPoint(0, 0));

        // A second switch while one runs ends the first cleanly.
        PageTransition::switchTo(&stack, first);
        auto* third = new QLabel("third"); // not yet in the stack: added
        PageTransition::switchTo(&stack, third);
        // Checked without running events: the interrupted page must be put right inside the second
        // switchTo(), not when its timer would have ended.
        QVERIFY(!first->graphicsEffect());
        QCOMPARE(first->pos(), QPoint(0, 0));
        QCOMPARE(stack.currentWidget(), third);
        // Three pages after all the switches: going back to first did not add it again.
        QCOMPARE(stack.count(), 3);
        QTRY_VERIFY_WITH_TIMEOUT(!PageTransition::isRunning(&stack), 2000);
        QCOMPARE(third->pos(), QPoint(0, 0));

        // The current page again: nothing to animate.
        PageTransition::switchTo(&stack, third);
        QVERIFY(!PageTransition::isRunning(&stack));
    }

    void capWidth_data()
    {
        QTest::addColumn<int>("mode"); // 0 capWidth, 1 capWidthTo 400, 2 capWidthBar
        QTest::addColumn<int>("fixedWidth"); // 0: the child grows
        QTest::addColumn<QSize>("space");
        QTest::addColumn<QRect>("childGeometry");
        // The free space is shared by both sides: (1200 - 760) / 2 = 220.
        QTest::newRow("wide window: 760 column in the middle") << 0 << 0 << QSize(1200, 500) << QRect(220, 0, 760, 500);
        QTest::newRow("narrow window used whole") << 0 << 0 << QSize(500, 400) << QRect(0, 0, 500, 400);
        QTest::newRow("narrow child keeps its width, centred") << 0 << 300 << QSize(1200, 500) << QRect(450, 0, 300, 500);
        QTest::newRow("own maximum") << 1 << 0 << QSize(1000, 300) << QRect(300, 0, 400, 300);
        // The bar keeps its height of 56 and sits at the bottom: 300 - 56 = 244, with (1000 - 760)
        // / 2 = 120 on each side.
        QTest::newRow("bar at the bottom centre, own height") << 2 << 0 << QSize(1000, 300) << QRect(120, 244, 760, 56);
        QTest::newRow("bar in a narrow window") << 2 << 0 << QSize(600, 300) << QRect(0, 244, 600, 56);
    }
    void capWidth()
    {
        QFETCH(int, mode);
        QFETCH(int, fixedWidth);
        QFETCH(QSize, space);
        QFETCH(QRect, childGeometry);
        auto* child = new QWidget;
        if (fixedWidth > 0)
            child->setFixedWidth(fixedWidth);
        if (mode == 2) {
            child->setFixedHeight(56);
            child->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        } else {
            // A child of fixed width needs the Fixed policy to keep it, while the others must be
            // willing to grow up to the cap.
            child->setSizePolicy(fixedWidth > 0 ? QSizePolicy::Fixed : QSizePolicy::Expanding, QSizePolicy::Expanding);
        }
        // The leading :: is needed because this slot has the same name and hides the free
        // function. The other two names are not hidden.
        WidthCap* cap = mode == 0 ? ::capWidth(child) : mode == 1 ? capWidthTo(child, 400) : capWidthBar(child);
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        // The stretch takes the space above and pushes the bar down; the other modes fill the full
        // height.
        if (mode == 2)
            layout->addStretch();
        layout->addWidget(cap);
        window.resize(space);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The child sits inside the cap, so its own position is relative to that. mapTo gives it
        // in window coordinates, as the rows state it.
        QCOMPARE(QRect(child->mapTo(&window, QPoint(0, 0)), child->size()), childGeometry);
    }

    void myanmarFontFallback()
    {
        const QStringList families = AppFonts::familyList();
        // A Latin family that is really installed comes first: an alias such as "Sans Serif" would
        // be skipped, and English text would take the Myanmar family's tall line height.
        QCOMPARE(families.first(), AppFonts::latinFamily());
        QVERIFY2(QFontDatabase::families().contains(families.first()), qPrintable(families.first()));
        QVERIFY(!families.first().contains(QStringLiteral("Myanmar")));
        // QFontInfo tells which family is really used, where the QFont only holds what was asked
        // for.
        QVERIFY(!AppFonts::myanmarFamilies().contains(QFontInfo(AppFonts::uiFont(1.0)).family()));
        QVERIFY(families.size() >= 2);
        QVERIFY(AppFonts::myanmarFamilies().contains(families.at(1)));
#ifdef Q_OS_WIN
        QCOMPARE(AppFonts::myanmarFamilies().first(), QString("Myanmar Text"));
#else
        QCOMPARE(AppFonts::myanmarFamilies().mid(0, 2), (QStringList{"Noto Sans Myanmar", "Padauk"}));
#endif
        if (!QFontDatabase::families().contains(QStringLiteral("Noto Sans Myanmar")) && !QFontDatabase::families().contains(QStringLiteral("Padauk")))
            QSKIP("No Myanmar font installed on this machine");

        // Shaped text: Latin from the UI font, Myanmar from a Myanmar font, no missing glyph and no
        // dotted circle (the shaper's mark for a broken cluster).
        const QFont font = AppFonts::uiFont(1.0);
        // The words contain stacked consonants and vowel signs that are drawn before their
        // consonant, which come out right only if the shaper and the font work together.
        for (const QString& text : {QStringLiteral("ပစ္စည်းစာရင်း"), QStringLiteral("သိမ်းမည်"), QStringLiteral("ငွေပေးချေမှု")}) {
            // The Latin word in front makes a single layout use both fonts, as a mixed line in the
            // interface does.
            QTextLayout layout(QStringLiteral("Stock ") + text, font);
            layout.beginLayout();
            layout.createLine();
            layout.endLayout();
            bool sawMyanmarFont = false;
            for (const QGlyphRun& run : layout.glyphRuns()) {
                const QRawFont raw = run.rawFont();
                // Glyph indexes belong to one font, so the dotted circle is looked up again for
                // each run. An empty list or index 0 means that this font does not have it, and
                // then there is nothing to compare with.
                const QList<quint32> dotted = raw.glyphIndexesForString(QString(QChar(0x25CC)));
                for (quint32 glyph : run.glyphIndexes()) {
                    // Index 0 is the missing-glyph box in a font.
                    QVERIFY2(glyph != 0, qPrintable(raw.familyName()));
                    QVERIFY2(dotted.isEmpty() || dotted.first() == 0 || glyph != dotted.first(), qPrintable(text));
                }
                if (AppFonts::myanmarFamilies().contains(raw.familyName()))
                    sawMyanmarFont = true;
            }
            QVERIFY2(sawMyanmarFont, qPrintable(text));
        }
        // English lines keep the Latin line height; Myanmar lines grow to their own.
        const QFontMetrics metrics(font);
        QFont myanmarOnly(font);
        // The fallback family alone, to measure its own line height. If the list began with it,
        // both heights would be the same and the check would fail.
        myanmarOnly.setFamilies({families.at(1)});
        QVERIFY2(metrics.height() < QFontMetrics(myanmarOnly).height(),
                 qPrintable(QStringLiteral("%1 vs %2").arg(metrics.height()).arg(QFontMetrics(myanmarOnly).height())));
        // One Myanmar character among Latin ones is enough for a yes.
        QVERIFY(AppFonts::hasMyanmar(QStringLiteral("Stock ပစ္စည်း")));
        QVERIFY(!AppFonts::hasMyanmar(QStringLiteral("Stock IN/OUT")));
    }

    // The row names also serve as the names given to the screenshots, so they must stay unique.
    void samplePageScreenshots_data()
    {
        QTest::addColumn<AppThemeSettings>("settings");
        QTest::addColumn<AppLanguage>("language");
        QTest::newRow("theme_light_en") << AppThemeSettings::lightDefault() << AppLanguage::en;
        QTest::newRow("theme_light_my") << AppThemeSettings::lightDefault() << AppLanguage::my;
        QTest::newRow("theme_dark_en") << AppThemeSettings::darkDefault() << AppLanguage::en;
        QTest::newRow("theme_dark_my") << AppThemeSettings::darkDefault() << AppLanguage::my;
    }
    void samplePageScreenshots()
    {
        QFETCH(AppThemeSettings, settings);
        QFETCH(AppLanguage, language);
        // Must come before samplePage(), whose widgets take their texts while they are built.
        appLanguageNotifier().set(language);
        AppTheme::from(settings).applyTo(*qApp, AppFontSize::medium);
        // The page has no parent, so the unique_ptr deletes it, also when a check fails and
        // returns early.
        std::unique_ptr<QWidget> page(samplePage());
        page->show();
        QVERIFY(QTest::qWaitForWindowExposed(page.get()));
        const QString tag = QString::fromLatin1(QTest::currentDataTag());
        QVERIFY(QFileInfo::exists(saveScreenshot(page.get(), tag)));
        // Shown only after the first picture, so that the sample exists both without and with the
        // message bar. The suffix below keeps the second from replacing the first.
        TransientBar::show(page.get(), Tx{"Could not save: no connection", "သိမ်း၍မရပါ - အင်တာနက်မရှိပါ"}, TransientBar::Kind::Failure);
        QApplication::processEvents();
        QVERIFY(QFileInfo::exists(saveScreenshot(page.get(), tag + QStringLiteral("_bar"))));
    }
};

TOLVANE_TEST_MAIN(TstTheme)
#include "tst_theme.moc"
