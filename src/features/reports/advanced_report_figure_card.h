#pragma once

#include "widgets/line_icons.h"

#include <QColor>
#include <QString>
#include <QWidget>

// A figure card of the advanced report: 86 high, an icon in a tinted circle, the label on one
// line (elided), under it what the figure counts when it is a sales figure ("after returns"; small,
// elided), and the value in large type, shrunk to fit the width. The label, the basis and the
// value are also its "label", "basis" and "value" properties.
class AdvancedReportFigureCard : public QWidget {
public:
    AdvancedReportFigureCard(LineIcons::Icon icon, QColor color, QString label, QString value, QWidget* parent,
                             QString basis = {});

protected:
    void paintEvent(QPaintEvent*) override;

private:
    LineIcons::Icon m_icon;
    QColor m_color;
    QString m_label;
    QString m_value;
    QString m_basis;
};
