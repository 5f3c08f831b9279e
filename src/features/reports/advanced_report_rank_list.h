#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

// A ranked list of the advanced report: "#i" in the card's colour, the name (one line, elided)
// and the detail at the right, a second detail line under the first when the entry has one
// (a figure on another basis gets a line of its own), and a 6-high bar under each entry filled
// to its share of the largest value. The shares are also its "fractions" property, the details
// its "details" property (the lines of an entry joined by a line break).
class AdvancedReportRankList : public QWidget {
public:
    struct Entry {
        QString name;
        QString detail;
        double value = 0;
        QString secondDetail;
    };

    static constexpr int kLine = 22;
    static constexpr int kBar = 6;
    static constexpr int kStep = kLine + kBar + 12;

    AdvancedReportRankList(QList<Entry> entries, QColor color, QWidget* parent);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    static int heightOf(const Entry& e) { return e.secondDetail.isEmpty() ? kStep : kStep + kLine; }

    QList<Entry> m_entries;
    QColor m_color;
    double m_max = 0;
};
