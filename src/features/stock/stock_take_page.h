#pragma once

#include "ground/row.h"
#include "shop/stock/stock_take_counts.h"
#include "widgets/scan_target.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QStringList>
#include <QWidget>

class BusyButton;
class CardListModel;
class CardListStack;
class CardListView;
class EmptyState;
class QLabel;
class QLineEdit;
class QStackedWidget;
class QToolButton;
class SearchableSelectField;
class SkeletonListPage;

// The physical count of the stock: the member types the counted quantity on each counted item's
// card, then applies them all in one stock take, which adjusts every item whose count differs.
// Works without a network (the stock take is then queued). Leaving with counts asks first: the
// back button, Esc and closing the window alike.
class StockTakePage : public QWidget, public ScanTarget {
    Q_OBJECT
public:
    explicit StockTakePage(QWidget* parent = nullptr);

    QCoro::Task<> load();
    QCoro::Task<> submit();
    QCoro::Task<> scanBarcode();
    // ScanTarget: a code scanned on this page replaces the search, as the scan button's does; it
    // counts nothing.
    QWidget* scanPage() override;
    void takeScan(const QString& code) override;
    // True when the page may close (no counts, or the member chose Discard).
    QCoro::Task<bool> confirmLeaveIfCounting();
    // Runs the leave question and closes the page when it may.
    void requestBack();
    void onCountChanged(const QString& itemId, const QString& text);
    void setCategoryFilter(const QString& category);

    QStringList categories() const;
    Rows filtered() const;
    int countedTotal() const { return m_counts.countedTotal(); }
    int changedTotal() const { return m_counts.changedTotal(m_itemsById); }
    const StockTakeCounts& counts() const { return m_counts; }
    const Rows& items() const { return m_items; }
    bool isLoading() const { return m_loading; }
    bool isSubmitting() const { return m_submitting; }

    CardListView* list() const { return m_list; }
    CardListModel* model() const { return m_model; }
    QLineEdit* searchInput() const { return m_search; }
    BusyButton* applyButton() const { return m_apply; }
    QLabel* counterLabel() const { return m_counter; }
    EmptyState* emptyState() const { return m_empty; }

signals:
    void backRequested();
    void loadFinished();
    void submitFinished();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void retranslate();
    void rebuildList();
    void refreshCounter();
    void updateCard(const QString& itemId);
    void leave();
    // Keeps the window open and asks when counts would be lost; false when it may close.
    bool guardClose(QEvent* event);

    Rows m_items;
    QHash<QString, Row> m_itemsById;
    StockTakeCounts m_counts;
    QString m_category = QStringLiteral("ALL");
    bool m_loading = true;
    bool m_submitting = false;
    bool m_asking = false;
    bool m_leaving = false;
    QDateTime m_startedAt;

    QLabel* m_title;
    QToolButton* m_back;
    QToolButton* m_scan;
    QStackedWidget* m_stack;
    SkeletonListPage* m_skeleton;
    QLineEdit* m_search;
    SearchableSelectField* m_categoryField;
    QLabel* m_counter;
    QLabel* m_changed;
    CardListStack* m_listStack;
    CardListView* m_list;
    CardListModel* m_model;
    EmptyState* m_empty;
    BusyButton* m_apply;
};
