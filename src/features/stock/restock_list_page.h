#pragma once

#include "data/load_generation.h"
#include "features/stock/restock_list_state.h"
#include "ground/row.h"
#include "shop/stock/restock_list.h"

#include <QCoroTask>
#include <QStringList>
#include <QWidget>

#include <optional>

class BusyButton;
class CardListStack;
class CardListView;
class EmptyState;
class PageHeaderBar;
class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;
class RestockItemDialog;
class RestockListActions;
class RestockListModel;
class SkeletonListPage;

// The shop's list of goods to reorder: lines taken from the catalogue or typed, grouped by
// supplier or in one list, ticked off on arrival, set aside when the supplier cannot deliver,
// moved to another supplier, removed, filled from low stock and cleared when completed. Every
// change goes through the offline writes, so the list works without a network.
//
// It loads when first shown, on the refresh button or F5, after the dialog saves, after adding
// low stock and after clearing; it does not follow the sync engine. Ticking, setting aside,
// moving and removing change the shown rows at once and put them back if the write fails.
//
// What it shows lives in RestockListState, the cards come from RestockListCards, and the
// actions run in RestockListActions.
class RestockListPage : public QWidget {
    Q_OBJECT
public:
    explicit RestockListPage(QWidget* parent = nullptr);
    ~RestockListPage() override;

    QCoro::Task<> load();
    QCoro::Task<> setDone(QString rowId, bool done);
    QCoro::Task<> toggleUnavailable(QString rowId);
    QCoro::Task<> moveToSupplier(QString rowId);
    QCoro::Task<> removeWithConfirm(QString rowId);
    QCoro::Task<bool> confirmDelete(Row row);
    QCoro::Task<> deleteRow(QString rowId);
    QCoro::Task<> addAllLowStock();
    QCoro::Task<> clearDone();
    QCoro::Task<> openRestockDialog(std::optional<Row> existing = std::nullopt);

    void setFilter(RestockList::Filter filter);
    void setGroupBySupplier(bool grouped);  // the member's choice: kept for as long as the page is open

    RestockList::Filter filter() const { return m_state.filter; }
    bool groupBySupplier() const { return m_state.groupBySupplier; }
    bool isLoading() const { return m_state.loading; }
    bool isAddingLowStock() const { return m_state.addingLowStock; }
    bool isClearingDone() const { return m_state.clearingDone; }
    const Rows& rows() const { return m_state.rows; }
    const Rows& items() const { return m_state.items; }
    const Rows& suppliers() const { return m_state.suppliers; }
    const QStringList& categories() const { return m_state.categories; }
    Rows filtered() const { return m_state.filtered(); }
    std::optional<Row> rowById(const QString& id) const { return m_state.rowById(id); }
    // The add or edit dialog while it is open.
    RestockItemDialog* dialog() const;

    QToolButton* refreshButton() const;
    QToolButton* backButton() const;
    QPushButton* addButton() const { return m_add; }
    BusyButton* actionButton() const { return m_action; }
    QToolButton* groupToggle() const { return m_groupToggle; }
    QPushButton* chip(RestockList::Filter filter) const;
    QLabel* doneNote() const { return m_doneNote; }
    // The placeholder shown now (under Done, or under the other filters).
    EmptyState* emptyState() const { return m_state.filter == RestockList::Filter::done ? m_emptyDone : m_empty; }
    CardListView* listView() const { return m_list; }
    RestockListModel* listModel() const { return m_model; }
    // The row of the list model that shows the restock row id, or -1.
    int modelRowOf(const QString& id) const;

signals:
    // The back arrow: the page stack around the page closes it.
    void backRequested();
    void loadFinished();
    // After each row action, the low-stock add, the clearing and each dialog save ended.
    void actionFinished();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void retranslate();
    void recolour();
    void rebuild();
    void showState();

    RestockListState m_state;
    bool m_loadedOnce = false;
    bool m_narrowCards = false;
    LoadGeneration m_loads;
    RestockListActions* m_actions;

    PageHeaderBar* m_header;
    QStackedWidget* m_stack;
    SkeletonListPage* m_skeleton;
    QWidget* m_content;
    QWidget* m_contentCap;
    BusyButton* m_action;
    QList<QPushButton*> m_chips;
    QToolButton* m_groupToggle;
    QLabel* m_doneNote;
    CardListStack* m_listStack;
    CardListView* m_list;
    RestockListModel* m_model;
    EmptyState* m_empty;
    EmptyState* m_emptyDone;
    QPushButton* m_add;
};
