#pragma once

#include "core/ground/row.h"
#include "data/load_generation.h"
#include "features/stock/category_service.h"
#include "l10n/tx.h"

#include <QCoroTask>
#include <QJsonValue>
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
class SkeletonListPage;

// The page of one category: its saved sub-categories and the names only its items carry, each
// with its item count; search, add, rename, delete (refused while items use it) and a new order
// of the saved ones (drag a card, or "Move up" / "Move down" in its menu). A sub-category added
// to a category that is not saved yet saves the category first.
class CategoryDetailPage : public QWidget {
    Q_OBJECT
public:
    // category: {id (null when not saved yet), name}.
    explicit CategoryDetailPage(Row category, QWidget* parent = nullptr);
    ~CategoryDetailPage() override;

    QCoro::Task<> loadRows();
    QCoro::Task<> addOrEdit(std::optional<Row> row = std::nullopt);
    QCoro::Task<> deleteRow(Row row);
    // Moves the saved row at oldIndex to the drop position newIndex (counted before the removal)
    // and sends the new order; a failure puts the old order back.
    QCoro::Task<> onReorder(int oldIndex, int newIndex);

    Rows saved() const;
    Rows unsaved() const;
    Rows filtered() const;
    bool searching() const;
    const Rows& rows() const { return m_rows; }
    QJsonValue categoryId() const { return m_categoryId; }
    QString categoryName() const { return m_categoryName; }
    bool isLoading() const { return m_loading; }
    bool isBusy() const { return m_busy; }
    std::optional<Row> rowNamed(const QString& name) const;

    QLineEdit* searchBox() const { return m_search; }
    QLabel* totalLabel() const { return m_total; }
    QLabel* dragHint() const { return m_dragHint; }
    QLabel* unsavedHint() const { return m_unsavedHint; }
    QPushButton* addButton() const { return m_add; }
    CardListView* listView() const { return m_list; }
    CategoryRowsModel* listModel() const { return m_model; }
    EmptyState* emptyState() const;
    LoadErrorPanel* loadErrorPanel() const { return m_loadError; }

signals:
    void backRequested();
    void loadFinished();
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
    QJsonValue m_categoryId;
    QString m_categoryName;
    Rows m_rows;
    Rows m_shown;
    CategoryService::Counts m_counts;
    bool m_loading = true;
    bool m_busy = false;
    bool m_loadedOnce = false;
    std::optional<Tx> m_failure;  // the newest load's failure
    LoadGeneration m_loads;

    PageHeaderBar* m_header;
    QStackedWidget* m_stack;
    SkeletonListPage* m_skeleton;
    QWidget* m_contentCap;
    QLineEdit* m_search;
    QLabel* m_total;
    QLabel* m_totalCaption;
    QLabel* m_dragHint;
    QLabel* m_unsavedHint;
    CardListStack* m_listStack;
    CardListView* m_list;
    CategoryRowsModel* m_model;
    EmptyState* m_empty;
    EmptyState* m_emptySearch;
    LoadErrorPanel* m_loadError;
    QPushButton* m_add;
};
