#pragma once

#include "core/ground/row.h"
#include "data/load_generation.h"
#include "features/stock/category_service.h"
#include "l10n/tx.h"

#include <QCoroTask>
#include <QWidget>

#include <optional>

class CardListStack;
class CardListView;
class CategoryRowsModel;
class EmptyState;
class LoadErrorPanel;
class PageHeaderBar;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;
class SkeletonListPage;

// The Categories page: the saved categories and the names only items carry, each with its item
// count; search, add, rename, delete (refused while items use it) and recovery of the category
// tables from the items (online only). A click on a category opens its sub-category page. A
// failed read shows the load error, never an empty list.
class CategoryManagerPage : public QWidget {
    Q_OBJECT
public:
    explicit CategoryManagerPage(QWidget* parent = nullptr);
    ~CategoryManagerPage() override;

    QCoro::Task<> loadRows();
    QCoro::Task<> addOrEdit(std::optional<Row> row = std::nullopt);
    QCoro::Task<> deleteRow(Row row);
    QCoro::Task<> rebuildFromItems();
    // Opens the sub-category page of the row and reloads when it closes.
    QCoro::Task<> openDetail(Row row);

    Rows filtered() const;
    const Rows& rows() const { return m_rows; }
    const CategoryService::Counts& counts() const { return m_counts; }
    bool isLoading() const { return m_loading; }
    bool isBusy() const { return m_busy; }
    std::optional<Row> rowNamed(const QString& name) const;

    QLineEdit* searchBox() const { return m_search; }
    QLabel* totalLabel() const { return m_total; }
    QPushButton* addButton() const { return m_add; }
    QToolButton* recoverButton() const { return m_recover; }
    QToolButton* refreshButton() const;
    CardListView* listView() const { return m_list; }
    // The placeholder shown now: the search one while searching.
    EmptyState* emptyState() const;
    LoadErrorPanel* loadErrorPanel() const { return m_loadError; }

signals:
    void backRequested();
    void loadFinished();
    // After each add, edit, delete and recovery that ended.
    void actionFinished();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void retranslate();
    void rebuild();
    void setBusy(bool busy);
    void toast(const QString& text, bool failure = false);
    void rowAction(const QString& key, int shownRow);
    void launch(std::function<QCoro::Task<>()> action);

    CategoryService m_service;
    Rows m_rows;
    Rows m_shown;
    CategoryService::Counts m_counts;
    bool m_loading = true;
    bool m_busy = false;
    bool m_loadedOnce = false;
    std::optional<Tx> m_failure;  // the newest load's failure
    LoadGeneration m_loads;

    PageHeaderBar* m_header;
    QToolButton* m_recover;
    QStackedWidget* m_stack;
    SkeletonListPage* m_skeleton;
    QWidget* m_contentCap;
    QLineEdit* m_search;
    QLabel* m_total;
    QLabel* m_totalCaption;
    CardListStack* m_listStack;
    CardListView* m_list;
    CategoryRowsModel* m_model;
    EmptyState* m_empty;
    EmptyState* m_emptySearch;
    LoadErrorPanel* m_loadError;
    QPushButton* m_add;
};
