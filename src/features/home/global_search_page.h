#pragma once

#include "data/load_generation.h"
#include "ground/row.h"
#include "shop/search/global_search_index.h"

#include <QCoroTask>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class CardListModel;
class CardListView;
class EmptyState;
class QLabel;
class QLineEdit;
class QStackedWidget;
class QTimer;
class QToolButton;
class SkeletonListPage;

// One field that finds items, customers and receipts at once. The rows of the kinds the member
// may see are read whole once when the page opens; typing matches in memory (200 ms after the
// last keystroke) and shows up to 20 rows per section. An item opens in the Stock tab's editor
// (the page closes first), a customer opens over the page, a receipt is printed or shared again.
// Esc closes the page; the field has the focus when it opens.
class GlobalSearchPage : public QWidget {
    Q_OBJECT
public:
    struct Options {
        // Items are read and shown only with this callback (the member has the Stock tab).
        std::function<void(const QString& itemId)> onOpenItem;
        bool canSeeCustomers = false;
        bool canSeeReceipts = false;
        // Opens the customer, given the row as read (id, name, phone, debt, is_deleted).
        std::function<void(const Row& customer)> onOpenCustomer;
    };

    static constexpr int kDebounceMs = 200;
    static inline const QString kItemColumns = QStringLiteral("id,name_mm,brand,barcode,category,sub_category,note,is_deleted");
    static inline const QString kCustomerColumns = QStringLiteral("id,name,phone,debt,is_deleted");

    // The rows of the kinds asked for, read together (an empty list for a kind not asked for).
    struct Read {
        Rows items;
        Rows customers;
        Rows receipts;
    };

    explicit GlobalSearchPage(Options options, QWidget* parent = nullptr);

    // The three reads start together and all are awaited; then a failure of any reaches the
    // caller. They prefer the backend and fall back to the local copy offline.
    static QCoro::Task<Read> readRows(bool items, bool customers, bool receipts);
    ~GlobalSearchPage() override;

    QCoro::Task<> load();
    // The text changed: the query settles kDebounceMs after the last change.
    void queryChanged(const QString& text);
    QCoro::Task<> shareReceipt(Row receipt);
    void openItem(const Row& item);
    void openCustomer(const Row& customer);

    bool isLoading() const { return m_loading; }
    QString query() const { return m_query; }
    std::optional<QString> preparingReceipt() const { return m_preparing; }
    const GlobalSearchIndex& index() const { return m_index; }
    GlobalSearchIndex::Section section(GlobalSearchIndex::Kind kind) const;

    QLineEdit* searchField() const { return m_search; }
    QStackedWidget* bodyStack() const { return m_stack; }
    EmptyState* startState() const { return m_start; }
    EmptyState* noMatchState() const { return m_noMatch; }
    CardListView* list(GlobalSearchIndex::Kind kind) const { return m_lists[int(kind)]; }
    CardListModel* model(GlobalSearchIndex::Kind kind) const { return m_models[int(kind)]; }
    QWidget* sectionBox(GlobalSearchIndex::Kind kind) const { return m_sections[int(kind)]; }
    QLabel* sectionMore(GlobalSearchIndex::Kind kind) const { return m_more[int(kind)]; }

signals:
    void backRequested();
    void loadFinished();
    void resultsShown();
    void shareFinished();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void retranslate();
    void restyle();
    void rebuild();
    void fitList(GlobalSearchIndex::Kind kind);
    void activate(GlobalSearchIndex::Kind kind, int shownRow);
    bool allowed(GlobalSearchIndex::Kind kind) const;

    Options m_options;
    GlobalSearchIndex m_index;
    bool m_loading = true;
    bool m_started = false;
    QString m_query;
    std::optional<QString> m_preparing;
    GlobalSearchIndex::Section m_shown[3];
    LoadGeneration m_loads;

    QToolButton* m_back = nullptr;
    QLineEdit* m_search = nullptr;
    QTimer* m_debounce = nullptr;
    QStackedWidget* m_stack = nullptr;
    SkeletonListPage* m_skeleton = nullptr;
    EmptyState* m_start = nullptr;
    EmptyState* m_noMatch = nullptr;
    QWidget* m_results = nullptr;
    QWidget* m_sections[3] = {};
    QLabel* m_titles[3] = {};
    QLabel* m_more[3] = {};
    CardListView* m_lists[3] = {};
    CardListModel* m_models[3] = {};
};
