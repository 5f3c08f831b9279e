#pragma once

#include "widgets/date_range_picker_dialog.h"

#include <QList>
#include <QWidget>

#include <optional>

class QPushButton;

// A flowing row of outline buttons, each choosing a span of calendar days that ends today
// (today, the last 7 days, the shop's month) or no span at all (all time). The page gives the
// buttons their texts and reacts to chosen.
class QuickRangeRow : public QWidget {
    Q_OBJECT
public:
    enum class Span { today, last7Days, thisMonth, allTime };
    Q_ENUM(Span)

    explicit QuickRangeRow(const QList<Span>& spans, QWidget* parent = nullptr);

    // The buttons in the order of the spans.
    const QList<QPushButton*>& buttons() const { return m_buttons; }
    // The days of a span as of today; none for all time.
    static std::optional<DateRange> rangeOf(Span span);

signals:
    void chosen(Span span);

private:
    QList<QPushButton*> m_buttons;
};
