#pragma once

#include "features/reports/advanced_report_state.h"
#include "shop/reports/advanced_report_figures.h"

#include <QList>
#include <QWidget>

class AdvancedReportRowModel;
class CardListView;
class ChoiceChip;
class QLabel;
class QLineEdit;
class QTimer;

// The advanced report's item breakdown: its title and note, the search box, the sort chips, the
// closing line (the row count, or a card when there is nothing to list) and the list of item
// cards, which scrolls on its own. Typing settles after 250 ms; emptying the box settles at once.
class AdvancedReportBreakdownPane : public QWidget {
    Q_OBJECT
public:
    using ItemSort = AdvancedReportFigures::ItemSort;

    explicit AdvancedReportBreakdownPane(QWidget* parent = nullptr);

    void retranslate(ItemSort sort, bool admin);
    void showSort(ItemSort sort);
    void showClosingLine(const AdvancedReportState::ClosingLine& line);
    // Sizes the list to its rows, at most room high (never under 320) and at least 120 when it
    // has any; hides it when it has none.
    void fitList(int room);
    // Drops a search still settling (it is being applied now).
    void stopSearchWait();

    QString search() const;
    QLineEdit* searchBox() const { return m_search; }
    // Revenue, Profit, Qty, Date.
    QList<ChoiceChip*> sortChips() const { return m_sortChips; }
    QLabel* closingLine() const { return m_closing; }
    CardListView* itemList() const { return m_list; }
    AdvancedReportRowModel* itemModel() const { return m_model; }

signals:
    // The search text has settled and is to be applied.
    void searchSettled();

private:
    QLabel* m_title = nullptr;
    QLabel* m_note = nullptr;
    QLineEdit* m_search = nullptr;
    QTimer* m_searchDebounce = nullptr;
    QList<ChoiceChip*> m_sortChips;
    QLabel* m_closing = nullptr;
    CardListView* m_list = nullptr;
    AdvancedReportRowModel* m_model = nullptr;
};
