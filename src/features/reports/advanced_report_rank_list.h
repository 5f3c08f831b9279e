#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

// A ranked list of the advanced report: "#i" in the card's colour, the name (one line, elided)
// and the detail at the right, with a 6-high bar under each line filled to the entry's share of
// the largest value. The shares are also its "fractions" property.
class AdvancedReportRankList : public QWidget {
public:
    struct Entry {
        QString name;
        QString detail;
        double value = 0;
    };

    static constexpr int kLine = 22;
    static constexpr int kBar = 6;
    static constexpr int kStep = kLine + kBar + 12;

    AdvancedReportRankList(QList<Entry> entries, QColor color, QWidget* parent);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QList<Entry> m_entries;
    QColor m_color;
    double m_max = 0;
};
