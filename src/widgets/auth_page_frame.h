#pragma once

#include <QWidget>

class QLabel;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

// The common frame of the sign-in and account pages: an optional transparent top bar with the
// back arrow (and, on the account pages, a title), then a column at most 430 pixels wide (or the
// width given), centred, that scrolls when the window is short. The page background is the
// theme's page colour, or its page gradient.
class AuthPageFrame : public QWidget {
    Q_OBJECT
public:
    static constexpr int kColumnWidth = 430;
    enum class Background { Plain, Gradient };

    AuthPageFrame(bool backArrow, Background background, QWidget* parent = nullptr, int columnWidth = kColumnWidth);

    // Where the page puts its contents, top to bottom (centred vertically when they are short).
    QVBoxLayout* column() const { return m_column; }
    // Puts the contents at the top of the column instead of its middle (call before adding any).
    void alignTop();
    QToolButton* backButton() const { return m_back; }
    // The title beside the back arrow; null without the arrow. Hidden while it has no text.
    QLabel* titleLabel() const { return m_title; }
    void setTitle(const QString& title);

signals:
    // The back arrow: the page that opened this one takes it away.
    void backRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void recolour();

    QVBoxLayout* m_column;
    QToolButton* m_back = nullptr;
    QLabel* m_title = nullptr;
    QScrollArea* m_scroll;
    Background m_background;
};
