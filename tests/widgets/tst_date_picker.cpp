// The date picker shows its month grid, readable in both themes and languages at desktop and
// small window sizes: the grid stands on the picker's own surface (not on the page behind) and
// its day numbers contrast with it, opened from a page and from a dialog over the page (the item
// form's expiry date). Its day numbers and year are written in the app's digits setting, its
// month and day names in the app language.

#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_theme_settings.h"
#include "features/stock/item_form_dialog.h"
#include "ground/f.h"
#include "support/page_driving.h"
#include "support/test_support.h"
#include "support/page_shots.h"
#include "widgets/date_picker_dialog.h"
#include "widgets/modal_overlay.h"

#include <QCalendarWidget>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QPaintEngine>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <climits>

Q_DECLARE_METATYPE(AppThemeSettings)

namespace {

double luminance(QRgb c)
{
    const auto lin = [](int v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * lin(qRed(c)) + 0.7152 * lin(qGreen(c)) + 0.0722 * lin(qBlue(c));
}

double contrast(QRgb a, QRgb b)
{
    const double x = luminance(a), y = luminance(b);
    return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

// A paint device that keeps the texts painted on it, as the painter hands them over: what a
// widget rendered onto it shows, word for word.
class PaintedTexts : public QPaintDevice {
public:
    explicit PaintedTexts(QSize size) : m_size(size), m_engine(this) {}
    QStringList texts;
    QPaintEngine* paintEngine() const override { return &m_engine; }

protected:
    int metric(PaintDeviceMetric m) const override
    {
        switch (m) {
        case PdmWidth: return m_size.width();
        case PdmHeight: return m_size.height();
        case PdmWidthMM: return m_size.width() * 254 / 960;
        case PdmHeightMM: return m_size.height() * 254 / 960;
        case PdmNumColors: return INT_MAX;
        case PdmDepth: return 32;
        case PdmDpiX: case PdmDpiY: case PdmPhysicalDpiX: case PdmPhysicalDpiY: return 96;
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return int(devicePixelRatioFScale());
        default: return 0;
        }
    }

private:
    class Engine : public QPaintEngine {
    public:
        explicit Engine(PaintedTexts* owner) : QPaintEngine(QPaintEngine::AllFeatures), m_owner(owner) {}
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState&) override {}
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        void drawPath(const QPainterPath&) override {}
        void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
        void drawTextItem(const QPointF&, const QTextItem& item) override { m_owner->texts << item.text(); }
        Type type() const override { return QPaintEngine::User; }

    private:
        PaintedTexts* m_owner;
    };
    QSize m_size;
    mutable Engine m_engine;
};

QStringList paintedTexts(QWidget* widget)
{
    PaintedTexts device(widget->size());
    widget->render(&device);
    return device.texts;
}

// ASCII digits in text as Myanmar digits.
QString myanmarDigits(QString text)
{
    for (QChar& c : text)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            c = QChar(char16_t(c.unicode() - u'0' + 0x1040));
    return text;
}

bool hasAsciiDigit(const QString& text)
{
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
}

bool hasMyanmarDigit(const QString& text)
{
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() >= 0x1040 && c.unicode() <= 0x1049; });
}

}  // namespace

class TstDatePicker : public QObject {
    Q_OBJECT

    // The window as it shows, the grid's area in it, and the surface the grid should stand on.
    static void checkGrid(QWidget* window, DatePickerDialog* picker, const QString& shot)
    {
        // The picker's own overlay has finished its entrance.
        QTRY_COMPARE(picker->window()->findChildren<ModalOverlay*>().last()->progress(), 1.0);
        QTest::qWait(50);
        // What the window really shows (its backing store), not a fresh rendering of the widgets.
        const QImage image = window->screen()->grabWindow(window->winId()).toImage().convertToFormat(QImage::Format_RGB32);
        QVERIFY(!image.isNull());
        image.save(testOutputDir() + QLatin1Char('/') + shot + QStringLiteral(".png"));
        auto* grid = picker->calendar()->findChild<QTableView*>();
        QVERIFY(grid);
        const QRect area(grid->viewport()->mapTo(window, QPoint(0, 0)), grid->viewport()->size());
        QVERIFY(!area.isEmpty());
        // The most common colour of the grid is its background: the picker's surface.
        QHash<QRgb, int> counts;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                ++counts[image.pixel(x, y) | 0xFF000000];
        QRgb background = 0;
        int most = 0;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
            if (it.value() > most) {
                most = it.value();
                background = it.key();
            }
        }
        const QRgb surface = cardBg().rgb();
        QVERIFY2(contrast(background, surface) < 1.1,
                 qPrintable(QStringLiteral("grid background %1, picker surface %2").arg(QColor(background).name(), QColor(surface).name())));
        // Day numbers: enough pixels that stand out from the background by 4.5:1, in every row.
        const int rowHeight = area.height() / 7;
        // The second to fifth rows are weeks of the shown month whatever the month.
        for (int row = 2; row < 6; ++row) {
            int strong = 0;
            for (int y = area.top() + row * rowHeight; y < area.top() + (row + 1) * rowHeight; ++y)
                for (int x = area.left(); x <= area.right(); ++x)
                    if (contrast(image.pixel(x, y), background) >= 4.5)
                        ++strong;
            QVERIFY2(strong > 40, qPrintable(QStringLiteral("row %1 of the grid shows no day numbers").arg(row + 1)));
        }
    }

private slots:
    void cleanup()
    {
        AppTheme::from(AppThemeSettings::lightDefault()).applyTo(*qApp, AppFontSize::medium);
        PageDriving::setLanguage(QStringLiteral("en"));
        F::setBurmeseDigits(false);
        burmeseDigitsNotifier().set(false);
    }

    // The day numbers and the year follow the "Myanmar digits" setting in either language, and
    // a change of the setting with the picker open re-writes them; the month and day names stay
    // in the app language. Read from what the grid and the bar over it paint.
    void numbersFollowTheDigitsSetting_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("digits");
        for (const char* language : {"my", "en"})
            for (const bool digits : {false, true})
                QTest::addRow("%s, Myanmar digits %s", language, digits ? "on" : "off") << QString::fromLatin1(language) << digits;
    }
    void numbersFollowTheDigitsSetting()
    {
        QFETCH(QString, language);
        QFETCH(bool, digits);
        PageDriving::setLanguage(language);
        F::setBurmeseDigits(digits);
        burmeseDigitsNotifier().set(digits);
        QWidget page;
        page.setProperty("page", true);
        page.resize(800, 600);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        openDatePicker(&page, QDate(2026, 3, 14), QDate(2020, 1, 1), QDate(2030, 1, 1), {});
        DatePickerDialog* picker = nullptr;
        QTRY_VERIFY((picker = page.findChild<DatePickerDialog*>()));
        QTRY_COMPARE(picker->window()->findChildren<ModalOverlay*>().last()->progress(), 1.0);
        QCalendarWidget* calendar = picker->calendar();
        auto* grid = calendar->findChild<QTableView*>();
        auto* bar = calendar->findChild<QWidget*>(QStringLiteral("qt_calendar_navigationbar"));
        QVERIFY(grid && bar);
        const QLocale names(language == QLatin1String("my") ? QLocale::Burmese : QLocale::English);

        for (const bool on : {digits, !digits}) {
            if (on != F::burmeseDigits()) {
                F::setBurmeseDigits(on);
                burmeseDigitsNotifier().set(on);
            }
            const auto shown = [on](const QString& ascii) { return on ? myanmarDigits(ascii) : ascii; };
            const QString tag = QStringLiteral("date_picker_digits_%1_%2").arg(language, on ? QStringLiteral("on") : QStringLiteral("off"));
            saveScreenshot(picker, tag);
            const QStringList cells = paintedTexts(grid->viewport());
            const QStringList heading = paintedTexts(bar);
            const QString all = (cells + heading).join(QLatin1Char('|'));
            // Every day of March 2026, and the year, in the setting's digits only.
            for (int day = 1; day <= 31; ++day)
                QVERIFY2(cells.contains(shown(QString::number(day))), qPrintable(tag + QStringLiteral(": ") + all));
            QVERIFY2(heading.contains(shown(QStringLiteral("2026"))), qPrintable(tag + QStringLiteral(": ") + all));
            QVERIFY2(on ? !hasAsciiDigit(all) : !hasMyanmarDigit(all), qPrintable(tag + QStringLiteral(": ") + all));
            // The names in the app language.
            QVERIFY2(heading.contains(names.standaloneMonthName(3)), qPrintable(tag + QStringLiteral(": ") + all));
            QVERIFY2(cells.contains(names.dayName(Qt::Monday, QLocale::ShortFormat)), qPrintable(tag + QStringLiteral(": ") + all));
        }

        // A year typed in the bar's field (ASCII, as every edit field takes it) turns the page.
        auto* yearButton = calendar->findChild<QToolButton*>(QStringLiteral("qt_calendar_yearbutton"));
        auto* yearEdit = calendar->findChild<QSpinBox*>(QStringLiteral("qt_calendar_yearedit"));
        QVERIFY(yearButton && yearEdit);
        QTest::mouseClick(yearButton, Qt::LeftButton);
        QTRY_VERIFY(yearEdit->isVisible());
        yearEdit->selectAll();
        QTest::keyClicks(yearEdit, QStringLiteral("2027"));
        QTest::keyClick(yearEdit, Qt::Key_Return);
        QTRY_COMPARE(calendar->yearShown(), 2027);
        const QString year = !digits ? myanmarDigits(QStringLiteral("2027")) : QStringLiteral("2027");
        QTRY_COMPARE(yearButton->text(), year);
        QVERIFY(paintedTexts(bar).contains(year));
    }

    void gridIsShown_data()
    {
        QTest::addColumn<AppThemeSettings>("theme");
        QTest::addColumn<bool>("fromItemForm");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QSize>("size");
        for (const bool fromItemForm : {false, true})
            for (const bool dark : {false, true})
                for (const char* language : {"en", "my"})
                    for (const QSize size : {QSize(1366, 768), QSize(800, 600)})
                        QTest::addRow("%s, %s, %s, %dx%d", fromItemForm ? "item form expiry" : "page", dark ? "dark" : "light",
                                      language, size.width(), size.height())
                            << (dark ? AppThemeSettings::darkDefault() : AppThemeSettings::lightDefault()) << fromItemForm
                            << QString::fromLatin1(language) << size;
    }
    void gridIsShown()
    {
        QFETCH(AppThemeSettings, theme);
        QFETCH(bool, fromItemForm);
        QFETCH(QString, language);
        QFETCH(QSize, size);
        PageDriving::setLanguage(language);
        useTheme(theme);
        QWidget page;
        auto* column = themedPageColumn(page);
        for (int i = 0; i < 12; ++i)
            column->addWidget(new QLabel(QStringLiteral("Row %1 of the page behind").arg(i + 1)));
        page.resize(size);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        std::optional<QCoro::Task<std::optional<ItemFormResult>>> form;
        if (fromItemForm) {
            ItemFormDialog::Options options;
            options.categories = {QStringLiteral("Drinks")};
            form.emplace(showItemFormDialog(&page, options));
            ItemFormDialog* dialog = nullptr;
            QTRY_VERIFY((dialog = page.findChild<ItemFormDialog*>()));
            QTRY_COMPARE(page.findChild<ModalOverlay*>()->progress(), 1.0);
            QTest::mouseClick(dialog->expiryButton(), Qt::LeftButton);
        } else {
            openDatePicker(&page, QDate(2026, 3, 14), QDate(2020, 1, 1), QDate(2030, 1, 1), {});
        }
        DatePickerDialog* picker = nullptr;
        QTRY_VERIFY((picker = page.findChild<DatePickerDialog*>()));
        QString shot = QStringLiteral("date_picker_") + QString::fromLatin1(QTest::currentDataTag());
        checkGrid(&page, picker, shot.replace(QLatin1String(", "), QLatin1String("_")).replace(QLatin1Char(' '), QLatin1Char('_')));
    }
};

TOLVANE_TEST_MAIN(TstDatePicker)
#include "tst_date_picker.moc"
