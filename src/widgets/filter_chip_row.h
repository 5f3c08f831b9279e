#pragma once

#include "l10n/tx.h"

#include <QList>
#include <QString>
#include <QWidget>

class QComboBox;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QScrollArea;

// The filter block of a list page: one row of choice chips that scrolls sideways when it does
// not fit, and under it, when the page has them, a sort choice and a "Clear" button. Exactly one
// chip is selected; a click on a chip selects it (a click on the selected chip keeps it). The
// page keeps its own state and is told of every change; set*() changes the shown choice without
// a signal.
//
//   auto* tools = new FilterChipRow({{"ALL", Tx{"All", "အားလုံး"}, FilterChipRow::Tone::accent},
//                                    {"DEBT", Tx{"Has Debt", "ကြွေးရှိ"}, FilterChipRow::Tone::warning},
//                                    {"CLEAR", Tx{"Cleared", "ကြွေးရှင်းပြီး"}, FilterChipRow::Tone::success}},
//                                   {{"NAME_ASC", Tx{"Name A-Z", "အမည် A-Z"}}, ...},
//                                   Tx{"Sort", "စီစဉ်ရန်"}, Tx{"Clear", "ရှင်းရန်"}, this);
//   connect(tools, &FilterChipRow::filterChosen, this, [this](const QString& v) { m_filter = v; recompute(); });
//   connect(tools, &FilterChipRow::sortChosen, ...);  connect(tools, &FilterChipRow::clearClicked, ...);
//   // Clear: the page resets its state, then tools->setFilter("ALL"); tools->setSort("NAME_ASC");
//
// Without sort entries there is no sort choice; with an empty clear label there is no "Clear"
// (a page may place its own, e.g. beside a date-range button).
class FilterChipRow : public QWidget {
    Q_OBJECT
public:
    enum class Tone { accent, success, warning, danger };
    struct Chip {
        QString value;
        Tx label;
        Tone tone = Tone::accent;
    };
    struct SortEntry {
        QString value;
        Tx label;
    };

    FilterChipRow(QList<Chip> chips, QList<SortEntry> sorts = {}, Tx sortLabel = Tx{"Sort", "စီစဉ်ရန်"},
                  Tx clearLabel = Tx{"Clear", "ရှင်းရန်"}, QWidget* parent = nullptr);

    QString filter() const { return m_filter; }
    QString sort() const { return m_sort; }
    void setFilter(const QString& value);
    void setSort(const QString& value);

    // For tests and keyboard focus.
    QPushButton* chipButton(const QString& value) const;
    QComboBox* sortBox() const { return m_sortBox; }
    QPushButton* clearButton() const { return m_clear; }

    static QColor toneColour(Tone tone);

signals:
    void filterChosen(const QString& value);
    void sortChosen(const QString& value);
    void clearClicked();

private:
    void restyle();
    void retranslate();

    QList<Chip> m_chips;
    QList<SortEntry> m_sorts;
    Tx m_sortLabel;
    Tx m_clearLabel;
    QList<QPushButton*> m_chipButtons;
    QScrollArea* m_scroll;
    QLabel* m_sortCaption = nullptr;
    QComboBox* m_sortBox = nullptr;
    QPushButton* m_clear = nullptr;
    QString m_filter;
    QString m_sort;
};
