#pragma once

#include "widgets/line_icons.h"

#include <QPushButton>

// A page's add button, floating over the page's bottom right corner and following the page's
// size. round: a 56 pixel accent circle holding the icon, kept above the page's other
// children and pressed by the New key (Ctrl+N) too. pill: the given icon and a text (setLabel) in an accent pill that fits them.
// The page gives the tip and the text; the colours follow the theme.
class FloatingAddButton : public QPushButton {
    Q_OBJECT
public:
    enum class Shape { round, pill };

    FloatingAddButton(Shape shape, LineIcons::Icon icon, QWidget* page);

    // The pill's text; the pill takes the theme's colours again, is fitted to it and placed again.
    void setLabel(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void restyle();
    void place();

    Shape m_shape;
    LineIcons::Icon m_icon;
};
