/*
 * Shows the shared layout widgets and reads back their values, texts, geometry and pixels. Theme
 * and language belong to the whole application, so init returns both to light and English before
 * each test, and a test may leave them changed. The animated widgets are checked at their start,
 * sometimes on the way, and at rest, which makes the fixed waits part of what is tested. The card
 * tests at the end count how often shadows are blurred and compare the result, pixel by pixel,
 * with Qt's own drop shadow effect.
 */
#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_theme_settings.h"
#include "l10n/app_language.h"
#include "support/test_support.h"
#include "widgets/count_up_text.h"
#include "widgets/customer_type_selector.h"
#include "widgets/empty_state.h"
#include "widgets/entrance.h"
#include "widgets/percent_progress_bar.h"
#include "widgets/premium_card.h"
#include "widgets/rounded_shadow_effect.h"
#include "widgets/skeleton_list_page.h"

#include <QFileInfo>
#include <QGraphicsDropShadowEffect>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyle>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

// Lets AppLanguage travel in the QVariant behind addColumn and QFETCH.
Q_DECLARE_METATYPE(AppLanguage)

namespace {
// Both steps belong together: the notifier carries the settings to its listeners, while applyTo
// changes the application itself.
void useLightTheme()
{
    appThemeNotifier().set(AppThemeSettings::lightDefault());
    AppTheme::from(AppThemeSettings::lightDefault()).applyTo(*qApp, AppFontSize::medium);
}
} // namespace

class TstLayoutComponents : public QObject {
    Q_OBJECT
private slots:
    // Runs before each test and each data row, so the dark rows below need not restore the light
    // theme themselves.
    void init()
    {
        appLanguageNotifier().set(AppLanguage::en);
        useLightTheme();
    }

    void percentBarClamps_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("target");
        QTest::addColumn<QString>("label");
        QTest::newRow("above one") << 1.7 << 1.0 << "100%";
        // Comparisons with NaN are false, so a plain clamp could let it through. The bar has to
        // treat it as 0.
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << 0.0 << "0%";
        QTest::newRow("negative") << -0.3 << 0.0 << "0%";
        // 99.9 is cut to 99, not rounded, so the label does not say 100% before the value is full.
        QTest::newRow("whole part only") << 0.999 << 0.999 << "99%";
        // In doubles 0.29 x 100 comes out slightly below 29, so simply cutting the product would
        // give 28%. The label has to allow for that error.
        QTest::newRow("exact fraction") << 0.29 << 0.29 << "29%";
    }
    void percentBarClamps()
    {
        QFETCH(double, value);
        QFETCH(double, target);
        QFETCH(QString, label);
        PercentProgressBar bar(value, accentColor(), 8);
        bar.resize(240, 20);
        bar.show();
        // The target is already clamped at construction; only the shown value moves towards it.
        QCOMPARE(bar.target(), target);
        QCOMPARE(bar.shownValue(), 0.0); // starts from empty
        QTRY_COMPARE(bar.shownValue(), target);
        QCOMPARE(bar.labelText(), label);
    }

    // A new value must start its animation from what is on screen. Right after setValue the bar
    // still shows 0.5, and 60 ms later it lies between 0.5 and 0.8, so it neither jumps to the end
    // nor falls back to 0.
    void percentBarAnimatesFromShownValue()
    {
        PercentProgressBar bar(0.5, accentColor(), 8);
        bar.show();
        QTRY_COMPARE(bar.shownValue(), 0.5);
        bar.setValue(0.8);
        QCOMPARE(bar.shownValue(), 0.5);
        QTest::qWait(60);
        QVERIFY(bar.shownValue() >= 0.5 && bar.shownValue() < 0.8);
        QTRY_COMPARE(bar.shownValue(), 0.8);
        QCOMPARE(bar.labelText(), QStringLiteral("80%"));
    }

    void countUpReachesValue_data()
    {
        QTest::addColumn<bool>("isMoney");
        QTest::addColumn<QString>("finalText");
        QTest::newRow("plain") << false << "800";
        QTest::newRow("money") << true << "800 MMK";
    }
    void countUpReachesValue()
    {
        QFETCH(bool, isMoney);
        QFETCH(QString, finalText);
        CountUpText text(500, isMoney);
        text.show();
        // The first count has to be over, or the second would start from some number below 500.
        QTRY_VERIFY(!text.isRunning());
        QCOMPARE(text.shownValue(), 500.0);
        text.setValue(800);
        // The new count starts from the number shown, not from 0.
        QTest::qWait(30);
        QVERIFY2(text.shownValue() >= 500, qPrintable(QString::number(text.shownValue())));
        QTRY_VERIFY(!text.isRunning());
        QCOMPARE(text.shownValue(), 800.0);
        QCOMPARE(text.text(), finalText);
    }

    // The rows amount to 45 ms for each index, held between index 0 and index 8: 2 x 45 = 90 and 8
    // x 45 = 360, while 20 also gives 360 and -3 gives 0.
    void entranceDelay_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("delay");
        QTest::newRow("first") << 0 << 0;
        QTest::newRow("third") << 2 << 90;
        QTest::newRow("ninth") << 8 << 360;
        QTest::newRow("beyond ninth") << 20 << 360;
        QTest::newRow("negative") << -3 << 0;
    }
    void entranceDelay()
    {
        QFETCH(int, index);
        QFETCH(int, delay);
        QCOMPARE(Entrance::delayFor(index), delay);
        // The movement itself adds 260 ms to the delay, so index 2 ends after 90 + 260 = 350 ms.
        QCOMPARE(Entrance::totalDurationFor(index), delay + 260);
    }

    void entranceRunsOnce()
    {
        auto* label = new QLabel(QStringLiteral("Row"));
        Entrance entrance(8, label);
        entrance.resize(200, 30);
        entrance.show();
        // 200 ms lies inside the delay of 360 ms for index 8, so no progress may show yet.
        QTest::qWait(200);
        QCOMPARE(entrance.progress(), 0.0); // still waiting its 360 ms
        QTRY_VERIFY(entrance.isFinished());
        // At the end the label fills the whole widget, with no offset left over from the movement.
        QCOMPARE(label->geometry(), QRect(0, 0, 200, 30));
        // Showing the widget again must not start the entrance over. The check follows at once,
        // without a wait that would let a second run finish unnoticed.
        entrance.hide();
        entrance.show();
        QVERIFY(entrance.isFinished());
    }

    void customerTypeOf_data()
    {
        QTest::addColumn<bool>("hasRow");
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("upper") << true << QJsonValue("WHOLESALE") << "WHOLESALE";
        QTest::newRow("lower") << true << QJsonValue("wholesale") << "WHOLESALE";
        // Case is ignored but spaces are not, so this value is not recognised and falls back to
        // RETAIL.
        QTest::newRow("spaces not trimmed") << true << QJsonValue(" wholesale ") << "RETAIL";
        QTest::newRow("retail") << true << QJsonValue("RETAIL") << "RETAIL";
        QTest::newRow("missing value") << true << QJsonValue(QJsonValue::Undefined) << "RETAIL";
        QTest::newRow("null value") << true << QJsonValue(QJsonValue::Null) << "RETAIL";
        QTest::newRow("no row") << false << QJsonValue() << "RETAIL";
    }
    void customerTypeOf()
    {
        QFETCH(bool, hasRow);
        QFETCH(QJsonValue, value);
        QFETCH(QString, expected);
        std::optional<Row> row;
        if (hasRow) {
            Row r;
            // An undefined value stands for a row without the key, whereas the null row has the
            // key with a null in it. Both must give RETAIL.
            if (!value.isUndefined())
                r.insert(QStringLiteral("customer_type"), value);
            row = r;
        }
        QCOMPARE(CustomerTypeSelector::of(row), expected);
    }

    void customerTypeSelectorClicks_data()
    {
        QTest::addColumn<QString>("initial");
        QTest::addColumn<bool>("interactive");
        QTest::addColumn<bool>("clickWholesale");
        QTest::addColumn<QStringList>("emitted");
        QTest::newRow("retail to wholesale") << "RETAIL" << true << true << QStringList{"WHOLESALE"};
        QTest::newRow("lower-case wholesale, tap retail") << "wholesale" << true << false << QStringList{"RETAIL"};
        // A click on the chip already selected is reported too, so a receiver must cope with a
        // value that has not changed.
        QTest::newRow("already selected still reports") << "RETAIL" << true << false << QStringList{"RETAIL"};
        QTest::newRow("not interactive") << "RETAIL" << false << true << QStringList{};
    }
    void customerTypeSelectorClicks()
    {
        QFETCH(QString, initial);
        QFETCH(bool, interactive);
        QFETCH(bool, clickWholesale);
        QFETCH(QStringList, emitted);
        CustomerTypeSelector selector(initial);
        selector.setInteractive(interactive);
        selector.resize(360, 40);
        selector.show();
        // The initial text is matched without regard to case, as the "wholesale" row shows.
        QCOMPARE(selector.wholesaleSelected(), initial.toUpper() == QLatin1String("WHOLESALE"));
        QSignalSpy spy(&selector, &CustomerTypeSelector::changed);
        QTest::mouseClick(clickWholesale ? selector.wholesaleChip() : selector.retailChip(), Qt::LeftButton);
        // The whole list is compared, so a missing, extra or wrong signal fails the row. The row
        // that is not interactive expects an empty list.
        QStringList got;
        for (const auto& args : spy)
            got << args.at(0).toString();
        QCOMPARE(got, emitted);
    }

    void customerTypeSelectorTexts_data()
    {
        QTest::addColumn<AppLanguage>("language");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("retail");
        QTest::addColumn<QString>("wholesale");
        QTest::newRow("en") << AppLanguage::en << "Customer Type" << "Retail" << "Wholesale";
        QTest::newRow("my") << AppLanguage::my << QString::fromUtf8("ဖောက်သည်အမျိုးအစား")
                            << QString::fromUtf8("လက်လီ") << QString::fromUtf8("လက်ကား");
    }
    void customerTypeSelectorTexts()
    {
        QFETCH(AppLanguage, language);
        QFETCH(QString, caption);
        QFETCH(QString, retail);
        QFETCH(QString, wholesale);
        CustomerTypeSelector selector(QStringLiteral("RETAIL"));
        // Set after the selector is built, so the "my" row proves that existing texts are
        // translated again and not only chosen at construction.
        appLanguageNotifier().set(language);
        // findChild returns one QLabel, so the caption must stay the label it finds if others are
        // added to the selector.
        QCOMPARE(selector.findChild<QLabel*>()->text(), caption);
        QCOMPARE(selector.retailChip()->text(), retail);
        QCOMPARE(selector.wholesaleChip()->text(), wholesale);
    }

    // The circle waits at 0.7 until the widget is shown and then grows to full size.
    void emptyStateGrows()
    {
        EmptyState state(QIcon(), QStringLiteral("No items"), QStringLiteral("Add one"));
        QCOMPARE(state.circleScale(), 0.7);
        state.show();
        QTRY_COMPARE(state.circleScale(), 1.0);
        state.setSubtitle(QString());
        QVERIFY(state.subtitle().isEmpty());
    }

    // In a place too short for the circle above the texts (the empty cart's column under large
    // text) the circle steps aside rather than lie over the title, and comes back with room; one
    // turned off stays off.
    void emptyStateCircleNeverCoversTheTitle_data()
    {
        QTest::addColumn<int>("height");
        QTest::addColumn<bool>("circle");
        QTest::newRow("short") << 110 << false;
        QTest::newRow("tall") << 320 << true;
    }

    void emptyStateCircleNeverCoversTheTitle()
    {
        QFETCH(int, height);
        QFETCH(bool, circle);
        QWidget place;
        // The widget is laid out as if shown, without a window appearing on the screen.
        place.setAttribute(Qt::WA_DontShowOnScreen);
        auto* column = new QVBoxLayout(&place);
        column->setContentsMargins(0, 0, 0, 0);
        auto* state = new EmptyState(QIcon(), QString::fromUtf8("Cart ဗလာ ဖြစ်နေပါသည်"),
                                     QString::fromUtf8("အရောင်းစတင်ရန် အထက်မှ ပစ္စည်းများ ထည့်ပါ"));
        column->addWidget(state);
        place.setFixedSize(300, height);
        place.show();
        // The layout may need a pass of the event loop, so the height is awaited before anything
        // that depends on it.
        QTRY_COMPARE(state->height(), height);
        QTRY_COMPARE(state->isIconShown(), circle);
        QLabel* title = nullptr;
        // The title is recognised by its first word, because the subtitle is a QLabel as well.
        for (QLabel* l : state->findChildren<QLabel*>())
            if (l->text().startsWith(QStringLiteral("Cart")))
                title = l;
        QVERIFY(title);
        QTRY_VERIFY(title->geometry().top() >= 0 && title->geometry().bottom() <= height);
        if (circle) {
            // Above the title, not over it.
            const QWidget* slot = nullptr;
            // The circle sits in a direct child that is not a label. Leaving out deeper children
            // keeps its inner widgets from being taken for it.
            for (QWidget* w : state->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
                if (!qobject_cast<QLabel*>(w))
                    slot = w;
            QVERIFY(slot);
            QVERIFY(slot->geometry().bottom() < title->geometry().top());
        }
        // Swaps the two heights, so each row also covers the change the other way: the short place
        // gets its circle back and the tall one loses it.
        place.setFixedSize(300, height == 110 ? 320 : 110);
        QTRY_COMPARE(state->isIconShown(), !circle);
        // 320 is high enough for the circle, so only the explicit switch can keep it away.
        state->setIconShown(false);
        place.setFixedSize(300, 320);
        // Gives the new layout time to bring the circle back by mistake; an immediate check could
        // pass before the resize had any effect.
        QTest::qWait(20);
        QVERIFY(!state->isIconShown());
    }

    // A theme switch applies its colours step by step after it is announced: the title and the
    // subtitle take the colours of the theme in force at the end, not the old theme's.
    void emptyStateFollowsTheTheme()
    {
        EmptyState state(QIcon(), QStringLiteral("No items"), QStringLiteral("Add one"));
        // Finds a label by its exact text and returns null if there is none. The cast gives both
        // returns the same type, which the deduced return type of a lambda requires.
        const auto label = [&state](const QString& text) {
            for (QLabel* l : state.findChildren<QLabel*>())
                if (l->text() == text)
                    return l;
            return static_cast<QLabel*>(nullptr);
        };
        QVERIFY(label(QStringLiteral("No items")) && label(QStringLiteral("Add one")));
        const QString lightTitle = label(QStringLiteral("No items"))->styleSheet();
        appThemeNotifier().set(AppThemeSettings::darkDefault());
        AppTheme::from(AppThemeSettings::darkDefault()).applyTo(*qApp, AppFontSize::medium);
        // Built after the switch, so the colour functions already answer for the dark theme.
        const QString darkTitle = QStringLiteral("color: %1;").arg(primaryText().name(QColor::HexArgb));
        const QString darkSubtitle = QStringLiteral("color: %1;").arg(secondaryText().name(QColor::HexArgb));
        // Makes sure the two themes differ in the title colour; otherwise the check after show
        // would prove nothing.
        QVERIFY(!lightTitle.contains(darkTitle));
        // Out of sight at the switch, it takes the theme when it is shown.
        state.show();
        QTRY_VERIFY(label(QStringLiteral("No items"))->styleSheet().contains(darkTitle));
        QVERIFY(label(QStringLiteral("Add one"))->styleSheet().contains(darkSubtitle));
        useLightTheme();
    }

    void screenshots_data()
    {
        QTest::addColumn<AppLanguage>("language");
        QTest::newRow("en") << AppLanguage::en;
        QTest::newRow("my") << AppLanguage::my;
    }
    void screenshots()
    {
        QFETCH(AppLanguage, language);
        appLanguageNotifier().set(language);
        QWidget page;
        page.setObjectName(QStringLiteral("page"));
        page.setStyleSheet(QStringLiteral("#page { background: %1; }").arg(pageBg().name(QColor::HexArgb)));
        page.setAttribute(Qt::WA_StyledBackground);
        auto* column = new QVBoxLayout(&page);
        column->setContentsMargins(16, 16, 16, 16);

        auto* cardContent = new QWidget;
        auto* cardColumn = new QVBoxLayout(cardContent);
        cardColumn->setContentsMargins(0, 0, 0, 0);
        auto* count = new CountUpText(125000, true);
        count->setStyleSheet(QStringLiteral("font-size: 22px; font-weight: 800; color: %1;")
                                 .arg(primaryText().name(QColor::HexArgb)));
        cardColumn->addWidget(count);
        cardColumn->addWidget(new PercentProgressBar(0.62, accentColor(), 8));
        // A value above 1 is included so that the picture also shows a clamped, full bar.
        cardColumn->addWidget(new PercentProgressBar(1.7, successColor(), 6));
        cardColumn->addWidget(new CustomerTypeSelector(QStringLiteral("WHOLESALE")));
        column->addWidget(new PremiumCard(cardContent));
        column->addWidget(new EmptyState(style()->standardIcon(QStyle::SP_FileDialogInfoView),
                                         language == AppLanguage::en ? QStringLiteral("No items yet")
                                                                     : QString::fromUtf8("ပစ္စည်း မရှိသေးပါ"),
                                         language == AppLanguage::en ? QStringLiteral("Add your first item")
                                                                     : QString::fromUtf8("ပထမဆုံး ပစ္စည်း ထည့်ပါ")));
        auto* skeleton = new SkeletonListPage(2, false, true);
        // The minimum height keeps the layout from squeezing the skeleton away below the other
        // widgets.
        skeleton->setMinimumHeight(220);
        column->addWidget(skeleton);
        page.resize(420, 820);
        page.show();
        QTRY_VERIFY(!count->isRunning());
        // The count can be asked whether it is running. The other animations on the page are
        // simply given a fixed time to move on.
        QTest::qWait(450);
        const QString tag = QStringLiteral("layout_components_%1").arg(language == AppLanguage::en ? "en" : "my");
        // Only the existence of the saved file is tested; how the page looks is not compared with
        // anything.
        QVERIFY(QFileInfo::exists(saveScreenshot(&page, tag)));
    }

    // A page of cards blurs one shadow picture for each size of card, and a repaint of anything
    // inside a card (a figure that changes) blurs nothing again: a drop shadow effect blurs the
    // card's whole picture at every repaint, a tenth of a second on the UI thread for a dashboard.
    void cardShadowsAreBlurredOncePerSize()
    {
        QWidget page;
        page.setAttribute(Qt::WA_DontShowOnScreen);
        auto* column = new QVBoxLayout(&page);
        QList<QLabel*> figures;
        // Cards 0 to 7 are 91 high and cards 8 to 11 are 93 high, so twelve cards need two shadow
        // pictures.
        for (int i = 0; i < 12; ++i) {
            auto* figure = new QLabel(QString::number(i));
            figures << figure;
            auto* card = new PremiumCard(figure);
            card->setFixedSize(i < 8 ? QSize(333, 91) : QSize(333, 93));  // two sizes no other test uses
            column->addWidget(card);
        }
        page.resize(400, 1400);
        page.show();
        // The counter runs on through the whole program, so only the difference counts. A size
        // already blurred by another test would make that difference smaller than 2.
        const int before = RoundedShadowEffect::picturesBlurred();
        page.grab();
        QCOMPARE(RoundedShadowEffect::picturesBlurred() - before, 2);
        // Every card now has something to repaint, and the second grab must still find both
        // shadows ready.
        for (QLabel* figure : std::as_const(figures))
            figure->setText(QStringLiteral("1,250,000 MMK"));
        page.grab();
        QCOMPARE(RoundedShadowEffect::picturesBlurred() - before, 2);
    }

    // The kept shadow looks as the drop shadow of the card's own picture did, in both themes and
    // for a flat card.
    void cardShadowLooksAsADropShadow_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("flat");
        QTest::newRow("light") << false << false;
        QTest::newRow("dark") << true << false;
        QTest::newRow("light, flat") << false << true;
    }
    // Grabs the page twice, first with the card's own effect and then with a
    // QGraphicsDropShadowEffect of the same colour, offset and blur radius, and looks for the
    // pixel that differs most.
    void cardShadowLooksAsADropShadow()
    {
        QFETCH(bool, dark);
        QFETCH(bool, flat);
        if (dark) {
            appThemeNotifier().set(AppThemeSettings::darkDefault());
            AppTheme::from(AppThemeSettings::darkDefault()).applyTo(*qApp, AppFontSize::medium);
        }
        QWidget page;
        page.setAttribute(Qt::WA_DontShowOnScreen);
        // The filled background lets both shadows blend over the same page colour.
        page.setAutoFillBackground(true);
        auto* column = new QVBoxLayout(&page);
        column->setContentsMargins(30, 30, 30, 30);
        auto* card = new PremiumCard(new QLabel(QStringLiteral("Today")));
        card->setFlat(flat);
        card->setFixedSize(260, 120);
        column->addWidget(card);
        page.resize(320, 200);
        page.show();
        // Both grabs are converted to one format, so their pixels can be compared channel by
        // channel.
        const QImage kept = page.grab().toImage().convertToFormat(QImage::Format_ARGB32);

        const auto* ours = qobject_cast<RoundedShadowEffect*>(card->graphicsEffect());
        QVERIFY(ours);
        auto* reference = new QGraphicsDropShadowEffect;
        // The settings are copied before setGraphicsEffect below, which deletes the card's
        // previous effect; the pointer to it must not be used after that.
        reference->setColor(ours->color());
        reference->setOffset(ours->offset());
        reference->setBlurRadius(ours->blurRadius());
        card->setGraphicsEffect(reference);
        const QImage dropped = page.grab().toImage().convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(kept.size(), dropped.size());
        int worst = 0;
        QPoint at;
        for (int y = 0; y < kept.height(); ++y) {
            for (int x = 0; x < kept.width(); ++x) {
                const QRgb a = kept.pixel(x, y);
                const QRgb b = dropped.pixel(x, y);
                // The difference of a pixel is that of its worst channel: red off by 1, green by 4
                // and blue by 2 gives 4. Alpha is left out.
                const int d = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                        std::abs(qBlue(a) - qBlue(b))});
                // Strictly greater, so among equal differences the first pixel found is the one
                // reported.
                if (d > worst) {
                    worst = d;
                    at = QPoint(x, y);
                }
            }
        }
        // The shadow shows below the card, where the page alone would be.
        QVERIFY(dropped.pixel(160, 30 + 108 + 2) != dropped.pixel(2, 2));
        // Up to 3 steps of 255 in a channel are accepted. A failure names the worst pixel and
        // gives both colours in hexadecimal.
        QVERIFY2(worst <= 3, qPrintable(QStringLiteral("a pixel differs by %1 at %2,%3: %4 against %5")
                                            .arg(worst).arg(at.x()).arg(at.y())
                                            .arg(kept.pixel(at), 0, 16).arg(dropped.pixel(at), 0, 16)));
    }

private:
    // QObject has no style of its own, so this lets screenshots fetch a standard icon. The
    // application owns the style; callers must not delete it.
    static QStyle* style() { return QApplication::style(); }
};

TOLVANE_TEST_MAIN(TstLayoutComponents)
#include "tst_layout_components.moc"
