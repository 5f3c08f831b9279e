#pragma once

#include "data/load_generation.h"
#include "ground/row.h"
#include "l10n/tx.h"
#include "shop/catalogue/category_service.h"

#include <QCoroTask>
#include <QJsonValue>
#include <QList>
#include <QWidget>

#include <exception>
#include <functional>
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
class QVBoxLayout;
class SkeletonListPage;
struct CardRow;

// What the two category pages share: the header bar, a search box beside a Total card, the cards
// of the saved rows and the names only items carry (each with its item count, Edit, and Delete
// for the saved ones), the round add button, the load error, and add, rename and delete with
// their dialogs, in-use refusals and toasts. A page hands in its words, reads and writes its own
// rows, and adds what only it shows. A failed read shows the load error, never an empty list.
class CategoryListPage : public QWidget {
    Q_OBJECT
public:
    // The page's own words and object names.
    struct Words {
        QString pageName;  // object names: the page, its card list and its add button
        QString listName;
        QString addName;
        Tx title;
        Tx searchPlaceholder;
        Tx addTooltip;
        Tx addTitle;  // the name dialog
        Tx editTitle;
        std::optional<Tx> dialogSubtitle;
        Tx saved;  // the toasts of a write that reached the backend
        Tx deleted;
        Tx inUseTitle;
        Tx otherKind;  // "... Move those items to a different <otherKind> before deleting it."
        Tx deleteTitle;
        Tx emptyTitle;
        Tx emptySubtitle;
        Tx emptySearchTitle;
    };

    ~CategoryListPage() override;

    QCoro::Task<> loadRows();
    QCoro::Task<> addOrEdit(std::optional<Row> row = std::nullopt);
    QCoro::Task<> deleteRow(Row row);

    // The rows whose name holds the search (any case, spaces around ignored); all while not searching.
    Rows filtered() const;
    bool searching() const;
    const Rows& rows() const { return m_rows; }
    const CategoryService::Counts& counts() const { return m_counts; }
    bool isLoading() const { return m_loading; }
    bool isBusy() const { return m_busy; }
    std::optional<Row> rowNamed(const QString& name) const;

    QLineEdit* searchBox() const { return m_search; }
    QLabel* totalLabel() const { return m_total; }
    QPushButton* addButton() const { return m_add; }
    CardListView* listView() const { return m_list; }
    CategoryRowsModel* listModel() const { return m_model; }
    // The placeholder shown now: the search one while searching.
    EmptyState* emptyState() const;
    LoadErrorPanel* loadErrorPanel() const { return m_loadError; }

signals:
    void backRequested();
    void loadFinished();
    // After each action started from the page (add, edit, delete and the page's own) that ended.
    void actionFinished();

protected:
    CategoryListPage(Words words, QWidget* parent);

    // Binds the texts and starts the first load: the last step of a page's constructor.
    void start();

    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

    void rebuild();
    void setBusy(bool busy);
    void toast(const QString& text, bool failure = false);
    // Runs an action; actionFinished follows when it ends, however it ends.
    void launch(std::function<QCoro::Task<>()> action);
    // The widget is disabled while a write runs (the add button always is).
    void lockWhileBusy(QWidget* widget);
    // What a row button (or menu entry) with the key does to the shown row; none when it is gone.
    void rowAction(const QString& key, int shownRow);

    static bool isSaved(const Row& row);
    static QString nameOf(const Row& row);
    static QString failureText(const Tx& prefix, const std::exception_ptr& failure);

    // The page's reads, started together by loadRows.
    virtual QCoro::Task<Rows> readRows() = 0;
    virtual QCoro::Task<CategoryService::Counts> readCounts() = 0;
    // The page's writes; true when kept on the device until back online.
    virtual QCoro::Task<bool> renameRow(Row row, QString name, QString oldName) = 0;
    virtual QCoro::Task<bool> createRow(QString name) = 0;
    virtual QCoro::Task<DeletedWrite> deleteWrite(QJsonValue id) = 0;
    // Takes the deleted row out of rows().
    virtual void dropDeleted(const Row& row) = 0;
    // quoted: the name in double quotes.
    virtual Tx nameTakenMessage(const QString& quoted) const = 0;
    virtual Tx deleteQuestion(const QString& name) const = 0;

    // The rows the cards show, in their order: filtered() unless the page orders them otherwise.
    virtual Rows arrangeShown() { return filtered(); }
    // What the page adds to the card of the shown row at index.
    virtual void dressCard(CardRow& card, int index, const Row& row) const;
    // A row button other than Edit and Delete.
    virtual void otherRowAction(const QString& key, int shownRow, const Row& row);
    // The page's own texts and colours, set before the rows are shown again.
    virtual void retranslatePage() {}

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
    QStackedWidget* m_stack;
    SkeletonListPage* m_skeleton;
    QWidget* m_contentCap;
    QVBoxLayout* m_column;  // the search row, then the card list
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

private:
    void retranslate();
    Tx inUseMessage(int count, const QString& name) const;

    Words m_words;
    QList<QWidget*> m_busyLocked;
};
