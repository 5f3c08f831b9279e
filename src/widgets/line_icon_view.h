#pragma once

#include "widgets/line_icons.h"

#include <QWidget>

#include <functional>

// A line icon standing in a layout (before a heading, say), drawn at paint time in the colour its
// colour function gives then, so it follows the theme.
class LineIconView : public QWidget {
    Q_OBJECT
public:
    LineIconView(LineIcons::Icon icon, int size, std::function<QColor()> colour, QWidget* parent = nullptr);

    // A row of the icon (in the accent, centred on the first line) and the widget (a heading),
    // which takes the rest of the width; the widget is reparented into the row.
    static QWidget* before(LineIcons::Icon icon, QWidget* widget, int size = 20);

    LineIcons::Icon icon() const { return m_icon; }
    void setIcon(LineIcons::Icon icon);
    void setColour(std::function<QColor()> colour);
    QColor colour() const { return m_colour(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    LineIcons::Icon m_icon;
    std::function<QColor()> m_colour;
};
