#pragma once

#include "widgets/line_icons.h"

#include <QWidget>

class QHBoxLayout;
class QLabel;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

// The frame of a page pushed over the home shell from the settings menu: a top bar with the back
// arrow, the title and room for actions at its end, then a scrolling body capped at 760 pixels
// and centred. The back arrow (and Esc) emit backRequested, which closes the page.
class PushedPageFrame : public QWidget {
    Q_OBJECT
public:
    explicit PushedPageFrame(QWidget* parent = nullptr);

    void setTitle(const QString& title);
    QLabel* titleLabel() const { return m_title; }
    QToolButton* backButton() const { return m_back; }
    // Where the page puts its actions, right of the title.
    QHBoxLayout* actions() const { return m_actions; }
    // The body column, top to bottom, 16 pixels in from the edges.
    QVBoxLayout* body() const { return m_body; }
    QScrollArea* scrollArea() const { return m_scroll; }
    // A tool button with a line icon at the end of the top bar, coloured for the theme.
    QToolButton* addAction(LineIcons::Icon icon, const QString& objectName);

signals:
    void backRequested();

private:
    void recolour();

    QToolButton* m_back;
    QLabel* m_title;
    QHBoxLayout* m_actions;
    QScrollArea* m_scroll;
    QVBoxLayout* m_body;
};
