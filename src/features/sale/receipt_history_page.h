#pragma once

#include "data/load_generation.h"
#include "ground/row.h"

#include <QCoroTask>
#include <QList>
#include <QPair>
#include <QWidget>

#include <optional>

class EmptyState;
class PageHeaderBar;
class QLineEdit;
class QListView;
class QStackedWidget;
class QStandardItemModel;
class QToolButton;
class ReceiptCardDelegate;
class SkeletonListPage;

// Every sale receipt of the shop, newest first, with a search by receipt number or customer.
// A click opens the receipt with its lines; the card's print button, or the detail's Reprint,
// prints it again through the receipt output sheet. Loads when opened and on the refresh
// button or F5; it does not follow the sync engine.
//
// It needs nothing handed in: it reads through ReceiptRows, the shop profile service and the
// receipt output sheet, so the settings menu builds it with `new ReceiptHistoryPage(parent)`.
class ReceiptHistoryPage : public QWidget {
    Q_OBJECT
public:
    explicit ReceiptHistoryPage(QWidget* parent = nullptr);

    // The rows matching the search (trimmed, lower case; receipt_no or customer_name contains
    // it), in their order.
    Rows filtered() const;
    static Rows filter(const Rows& rows, const QList<QPair<QString, QString>>& keys, const QString& query);

    QCoro::Task<> load();
    QCoro::Task<> openDetail(int rowIndex);
    QCoro::Task<> reprint(int rowIndex);

    const Rows& rows() const { return m_rows; }
    bool isLoading() const { return m_loading; }
    std::optional<QString> reprintingId() const { return m_reprintingId; }
    QLineEdit* searchBox() const { return m_search; }
    QListView* listView() const { return m_list; }
    EmptyState* emptyState() const { return m_empty; }
    QToolButton* refreshButton() const { return m_refresh; }

signals:
    // After each load that ended, and each reprint that ended (tests wait on these).
    void loadFinished();
    void reprintFinished();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void retranslate();
    void rebuild();
    void showState();
    int rowIndexOf(const QString& id) const;

    Rows m_rows;
    QList<QPair<QString, QString>> m_keys;  // lower-cased receipt_no and customer_name of m_rows
    bool m_loading = true;
    bool m_loadedOnce = false;
    std::optional<QString> m_reprintingId;
    LoadGeneration m_loads;

    PageHeaderBar* m_header;
    QToolButton* m_refresh;
    QStackedWidget* m_stack;
    SkeletonListPage* m_skeleton;
    QWidget* m_content;
    QLineEdit* m_search;
    QStackedWidget* m_listStack;
    QListView* m_list;
    EmptyState* m_empty;
    QStandardItemModel* m_model;
    ReceiptCardDelegate* m_delegate;
};
