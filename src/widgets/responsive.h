#pragma once

#include <QWidget>

// Width caps for wide windows. Most list and form pages wrap their scrolling body in capWidth so
// that on a wide window the content stays a 760-pixel column in the middle.
class WidthCap : public QWidget {
    Q_OBJECT
public:
    enum class Mode {
        Centre,      // centred in the space; fills the height when the child can grow vertically
        BottomBar,   // bottom centre, the child's own height, and the cap no taller than that
    };
    static constexpr int kDefaultMaxWidth = 760;

    WidthCap(QWidget* child, int maxWidth, Mode mode, QWidget* parent = nullptr);

    QWidget* child() const { return m_child; }
    int maxWidth() const { return m_maxWidth; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // Wrapped text inside the child needs more height at a narrower width: the cap answers the
    // child's height at the width the child gets, so a scroll area around it can scroll to the end.
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    void place();
    int childWidthFor(int width) const;

    QWidget* m_child;
    int m_maxWidth;
    Mode m_mode;
};

// child in the middle of the space, its width limited to maxWidth; narrower space is used whole.
// A child that cannot grow (a fixed or maximum width) keeps its own width and is centred.
WidthCap* capWidthTo(QWidget* child, int maxWidth);
// capWidthTo with 760.
WidthCap* capWidth(QWidget* child);
// For the bottom navigation bar: at most 760 wide, bottom centre, its own height.
WidthCap* capWidthBar(QWidget* bar);
