// Controls that take input from the mouse, app-wide: a combo box, spin box or slider leaves the
// wheel to the pane beneath until it has the focus, and every drop-down list opens with all its
// entries when they fit on the screen, in both themes and at every text size.

#include "core/theme/app_theme.h"
#include "core/theme/app_theme_settings.h"
#include "support/test_support.h"
#include "widgets/wheel_guard.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QtTest/qtestspontaneevent.h>

Q_DECLARE_METATYPE(AppThemeSettings)
Q_DECLARE_METATYPE(AppFontSize)

namespace {

// One notch of the wheel turned down over widget at its centre, delivered as the system
// delivers it: to the widget under the pointer, handed on to its parents while ignored.
void turnWheelOver(QWidget* widget)
{
    const QPointF local = QRectF(widget->rect()).center();
    QWidget* target = widget->childAt(local.toPoint());
    if (!target)
        target = widget;
    const QPointF at = target->mapFrom(widget, local.toPoint());
    QWheelEvent wheel(at, target->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&wheel);
    qApp->notify(target, &wheel);  // as delivered by the system (sendEvent would make it a synthetic one)
}

}  // namespace

class TstControlInput : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { WheelGuard::install(); }
    void cleanup() { AppTheme::from(AppThemeSettings::lightDefault()).applyTo(*qApp, AppFontSize::medium); }

    void wheelScrollsThePaneUntilTheControlHasFocus_data()
    {
        QTest::addColumn<QString>("kind");
        for (const char* kind : {"combo", "spin", "double spin", "slider"})
            QTest::newRow(kind) << QString::fromLatin1(kind);
    }
    void wheelScrollsThePaneUntilTheControlHasFocus()
    {
        QFETCH(QString, kind);
        AppTheme::from(AppThemeSettings::lightDefault()).applyTo(*qApp, AppFontSize::medium);
        QScrollArea pane;
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        column->addSpacing(300);
        QWidget* control = nullptr;
        std::function<QString()> value;
        if (kind == u"combo") {
            auto* box = new QComboBox;
            box->addItems({QStringLiteral("Cash"), QStringLiteral("Credit")});
            value = [box] { return box->currentText(); };
            control = box;
        } else if (kind == u"spin") {
            auto* box = new QSpinBox;
            box->setRange(0, 100);
            box->setValue(50);
            value = [box] { return box->text(); };
            control = box;
        } else if (kind == u"double spin") {
            auto* box = new QDoubleSpinBox;
            box->setValue(5);
            value = [box] { return box->text(); };
            control = box;
        } else {
            auto* slider = new QSlider(Qt::Horizontal);
            slider->setRange(0, 100);
            slider->setValue(50);
            value = [slider] { return QString::number(slider->value()); };
            control = slider;
        }
        column->addWidget(control);
        column->addSpacing(1200);
        pane.setWidget(content);
        pane.setWidgetResizable(true);
        pane.resize(400, 500);
        pane.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pane));
        pane.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&pane));
        pane.setFocus();  // the focus elsewhere, as after a click on the page
        QVERIFY(!control->hasFocus());

        const QString before = value();
        turnWheelOver(control);
        QCOMPARE(value(), before);
        QVERIFY2(!control->hasFocus(), "the wheel gave the control the focus");
        QVERIFY2(pane.verticalScrollBar()->value() > 0, "the pane beneath did not scroll");

        // With the focus (a click, a Tab) the control takes the wheel.
        const int scrolled = pane.verticalScrollBar()->value();
        control->setFocus(Qt::TabFocusReason);
        QVERIFY(control->hasFocus());
        turnWheelOver(control);
        QVERIFY(value() != before);
        QCOMPARE(pane.verticalScrollBar()->value(), scrolled);
    }

    // The payment type and every other drop-down open with all their entries: no scroll arrow,
    // no entry cut off, whatever the theme and the text size.
    void dropDownsShowAllTheirEntries_data()
    {
        QTest::addColumn<AppThemeSettings>("theme");
        QTest::addColumn<AppFontSize>("size");
        QTest::addColumn<int>("entries");
        QTest::addColumn<bool>("myanmar");
        QTest::newRow("light, two") << AppThemeSettings::lightDefault() << AppFontSize::medium << 2 << false;
        QTest::newRow("dark, two") << AppThemeSettings::darkDefault() << AppFontSize::medium << 2 << false;
        QTest::newRow("light large, three") << AppThemeSettings::lightDefault() << AppFontSize::large << 3 << false;
        QTest::newRow("dark small, twelve") << AppThemeSettings::darkDefault() << AppFontSize::small << 12 << false;
        // Myanmar entries are taller lines than Latin ones.
        QTest::newRow("light large, Myanmar three") << AppThemeSettings::lightDefault() << AppFontSize::large << 3 << true;
        QTest::newRow("dark, Myanmar two") << AppThemeSettings::darkDefault() << AppFontSize::medium << 2 << true;
    }
    void dropDownsShowAllTheirEntries()
    {
        QFETCH(AppThemeSettings, theme);
        QFETCH(AppFontSize, size);
        QFETCH(int, entries);
        QFETCH(bool, myanmar);
        AppTheme::from(theme).applyTo(*qApp, size);
        QWidget page;
        auto* column = new QVBoxLayout(&page);
        auto* box = new QComboBox;
        for (int i = 0; i < entries; ++i) {
            if (myanmar)
                box->addItem(i == 0 ? QStringLiteral("ငွေသား") : i == 1 ? QStringLiteral("အကြွေး") : QStringLiteral("ကိုကို ဆိုင် %1").arg(i + 1));
            else
                box->addItem(i == 0 ? QStringLiteral("Cash") : i == 1 ? QStringLiteral("Credit") : QStringLiteral("Entry %1").arg(i + 1));
        }
        column->addWidget(box);
        column->addStretch(1);
        page.resize(500, 700);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        box->showPopup();
        QAbstractItemView* view = box->view();
        QTRY_VERIFY(view->isVisible());
        QTest::qWait(50);
        saveScreenshot(view->window(), QStringLiteral("drop_down_%1").arg(QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1String(", "), QLatin1String("_")).replace(QLatin1Char(' '), QLatin1Char('_'))));
        for (int row = 0; row < entries; ++row) {
            const QRect shown = view->visualRect(box->model()->index(row, 0));
            QVERIFY2(view->viewport()->rect().contains(shown), qPrintable(QStringLiteral("entry %1 is cut off").arg(row + 1)));
        }
        QCOMPARE(view->verticalScrollBar()->maximum(), 0);
        // No scroll arrows over or under the list.
        for (QWidget* child : view->window()->findChildren<QWidget*>()) {
            if (QByteArray(child->metaObject()->className()).contains("Scroller"))
                QVERIFY2(!child->isVisible(), "a scroll arrow is shown");
        }
        box->hidePopup();
    }
};

TOLVANE_TEST_MAIN(TstControlInput)
#include "tst_control_input.moc"
