// A theme switch restyles what is on screen at once and leaves what is out of sight (a page behind
// the shown one, a row not shown yet) until it is shown: the switch's first frame does not wait
// for the work of pages nobody sees, and a page shown later paints in the new theme all the same.

#include "support/test_support.h"

#include "widgets/theme_restyle.h"

#include <QPainter>
#include <QStackedWidget>

namespace {

// A swatch in the colour its restyle last took from the application's palette; notes the colour
// of every paint.
class ThemeSwatch : public QWidget {
public:
    explicit ThemeSwatch(QWidget* parent) : QWidget(parent)
    {
        ThemeRestyle::follow(this, [this] {
            ++restyles;
            colour = QApplication::palette().color(QPalette::Window);
        });
    }
    int restyles = 0;
    QColor colour = QApplication::palette().color(QPalette::Window);
    QList<QColor> painted;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter(this).fillRect(rect(), colour);
        painted << colour;
    }
};

QPalette paletteOf(const QColor& window)
{
    QPalette palette = QApplication::palette();
    palette.setColor(QPalette::Window, window);
    return palette;
}

}  // namespace

class TstThemeRestyle : public QObject {
    Q_OBJECT

private slots:
    void restylesWhatIsShownAndLeavesTheRestUntilShown()
    {
        const QPalette before = QApplication::palette();
        QApplication::setPalette(paletteOf(QColor(0xF4, 0xF5, 0xF7)));
        QStackedWidget window;
        window.resize(300, 200);
        auto* shown = new ThemeSwatch(&window);
        auto* behind = new ThemeSwatch(&window);
        window.addWidget(shown);
        window.addWidget(behind);
        window.setCurrentWidget(shown);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCoreApplication::processEvents();
        shown->restyles = behind->restyles = 0;

        const QColor dark(0x10, 0x20, 0x2F);
        QApplication::setPalette(paletteOf(dark));
        QTest::qWait(50);
        QCOMPARE(shown->restyles, 1);
        QCOMPARE(shown->colour, dark);
        // The page behind does no work until it is shown.
        QCOMPARE(behind->restyles, 0);

        behind->painted.clear();
        window.setCurrentWidget(behind);
        QCOMPARE(behind->restyles, 1);
        window.repaint();
        QVERIFY(!behind->painted.isEmpty());
        QCOMPARE(behind->painted.first(), dark);
        QTest::qWait(50);
        QCOMPARE(behind->restyles, 1);
        QApplication::setPalette(before);
    }
};

TOLVANE_TEST_MAIN(TstThemeRestyle)
#include "tst_theme_restyle.moc"
