// A theme switch restyles each widget once: the widgets on screen in the switch itself, a hidden
// one when it is shown or painted (before it paints) or when the catch-up after the switch
// reaches it; and each then wears the new theme's colours.

#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_theme_settings.h"
#include "core/theme/style_sheet_repolisher.h"
#include "support/test_support.h"

#include <QApplication>
#include <QFrame>
#include <QHash>
#include <QLabel>
#include <QPointer>
#include <QStackedWidget>
#include <QTest>
#include <QVBoxLayout>

namespace {

// Counts the style changes each widget is told of.
class StyleChanges : public QObject {
public:
    QHash<const QObject*, int> counts;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::StyleChange && watched->isWidgetType())
            ++counts[watched];
        return QObject::eventFilter(watched, event);
    }
};

// Frames nested depth deep under parent, a muted label in the deepest; the label.
QLabel* nestedLabel(QWidget* parent, int depth)
{
    QWidget* at = parent;
    for (int i = 0; i < depth; ++i) {
        auto* frame = new QFrame(at);
        auto* layout = new QVBoxLayout(frame);
        layout->setContentsMargins(1, 1, 1, 1);
        if (auto* outer = qobject_cast<QVBoxLayout*>(at->layout()))
            outer->addWidget(frame);
        else
            (new QVBoxLayout(at))->addWidget(frame);
        at = frame;
    }
    auto* label = new QLabel(QStringLiteral("Muted words"), at);
    label->setProperty("role", "muted");
    qobject_cast<QVBoxLayout*>(at->layout())->addWidget(label);
    return label;
}

QColor mutedOf(const AppThemeSettings& theme) { return AppColors::fromSettings(theme).secondaryText(); }

}  // namespace

class TstStyleSheetRepolisher : public QObject {
    Q_OBJECT

private slots:
    void eachWidgetOnceShownFirst()
    {
        const AppThemeSettings light = AppThemeSettings::lightDefault();
        const AppThemeSettings dark = AppThemeSettings::darkDefault();
        AppTheme::from(light).applyTo(*qApp, AppFontSize::medium);

        QWidget window;
        auto* column = new QVBoxLayout(&window);
        auto* shownHost = new QWidget(&window);
        column->addWidget(shownHost);
        QLabel* shown = nestedLabel(shownHost, 12);
        auto* stack = new QStackedWidget(&window);
        column->addWidget(stack);
        auto* front = new QWidget;
        auto* behind = new QWidget;
        stack->addWidget(front);
        stack->addWidget(behind);
        nestedLabel(front, 3);
        QLabel* behindLabel = nestedLabel(behind, 12);
        auto* laterHost = new QWidget(&window);
        column->addWidget(laterHost);
        QLabel* later = nestedLabel(laterHost, 4);
        auto* picturedHost = new QWidget(&window);
        column->addWidget(picturedHost);
        QLabel* pictured = nestedLabel(picturedHost, 4);
        window.resize(400, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Each page and row made and styled once, as a day's work leaves them.
        stack->setCurrentWidget(behind);
        QCoreApplication::processEvents();
        stack->setCurrentWidget(front);
        laterHost->hide();
        picturedHost->hide();
        QCoreApplication::processEvents();
        QCOMPARE(shown->palette().color(QPalette::WindowText), mutedOf(light));

        StyleSheetRepolisher& repolisher = StyleSheetRepolisher::of(*qApp);
        repolisher.setIdleCatchUp(false);
        StyleChanges changes;
        qApp->installEventFilter(&changes);
        AppTheme::from(dark).applyTo(*qApp, AppFontSize::medium);

        // In the switch: every shown widget once, however deep; none of the hidden ones.
        QStringList wrong;
        QList<QWidget*> all = window.findChildren<QWidget*>();
        all << &window;
        for (const QWidget* widget : all) {
            const int expected = widget->isVisible() ? 1 : 0;
            if (changes.counts.value(widget) != expected)
                wrong << QStringLiteral("%1 (%2, told %3 times)")
                             .arg(QString::fromLatin1(widget->metaObject()->className()), widget->isVisible() ? QStringLiteral("shown") : QStringLiteral("hidden"))
                             .arg(changes.counts.value(widget));
        }
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QStringLiteral(", "))));
        QCOMPARE(shown->palette().color(QPalette::WindowText), mutedOf(dark));
        QVERIFY(repolisher.staleCount() > 0);

        // The page behind, when shown: its widgets once each, in the new colours before it paints.
        changes.counts.clear();
        stack->setCurrentWidget(behind);
        QCOMPARE(behindLabel->palette().color(QPalette::WindowText), mutedOf(dark));
        QList<QWidget*> page = behind->findChildren<QWidget*>();
        page << behind;
        for (const QWidget* widget : std::as_const(page))
            QCOMPARE(changes.counts.value(widget), 1);

        // A row pictured while hidden paints in the new colours.
        changes.counts.clear();
        const QImage picture = picturedHost->grab().toImage();
        QCOMPARE(changes.counts.value(pictured), 1);
        QCOMPARE(pictured->palette().color(QPalette::WindowText), mutedOf(dark));
        QVERIFY(!picture.isNull());

        // The row still hidden catches up between turns of the event loop.
        repolisher.setIdleCatchUp(true);
        QTRY_COMPARE_WITH_TIMEOUT(repolisher.staleCount(), 0, 5000);
        QCOMPARE(changes.counts.value(later), 1);
        QCOMPARE(later->palette().color(QPalette::WindowText), mutedOf(dark));
        laterHost->show();
        QCOMPARE(changes.counts.value(later), 1);
        qApp->removeEventFilter(&changes);
        AppTheme::from(light).applyTo(*qApp, AppFontSize::medium);
    }
};

TOLVANE_TEST_MAIN(TstStyleSheetRepolisher)
#include "tst_style_sheet_repolisher.moc"
