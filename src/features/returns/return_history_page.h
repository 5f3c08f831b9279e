#pragma once

#include "ground/row.h"
#include "widgets/card_row.h"
#include "widgets/date_range_picker_dialog.h"

#include <QHash>
#include <QWidget>

#include <functional>
#include <optional>

class CardListModel;
class CardListStack;
class CardListView;
class EmptyState;
class QLabel;
class QLineEdit;
class QStackedWidget;
class QToolButton;

// The returns of the return screen's window on a page of their own: the window, the category
// filter and the refund total, a search over item, category, sub-category, note and payment
// type, and one card per return. It works on the lists it is handed and never reads again; its
// PDF button runs the return screen's report (which the search does not narrow).
class ReturnHistoryPage : public QWidget {
    Q_OBJECT
public:
    struct Input {
        Rows returns;                   // the return screen's shown returns, newest first
        QHash<QString, Row> itemsById;  // item id text -> item row
        DateRange range;
        double totalRefund = 0;
        std::optional<QString> filterLabel;  // category (› sub-category), none without a filter
        std::function<void()> onExportPdf;
        // The card of one return with its item (the return screen's returnRowCard).
        std::function<CardRow(const Row& ret, const Row& item)> cardOf;
    };

    explicit ReturnHistoryPage(Input input, QWidget* parent = nullptr);

    Rows visibleRows() const;
    double visibleRefund() const;

    QLineEdit* searchInput() const { return m_search; }
    QToolButton* pdfButton() const { return m_pdf; }
    QToolButton* backButton() const { return m_back; }
    CardListView* list() const { return m_list; }
    CardListModel* model() const { return m_model; }
    QLabel* heading() const { return m_heading; }
    QLabel* refundValue() const { return m_refund; }
    QLabel* filterLine() const { return m_filter; }
    EmptyState* empty() const { return m_empty; }

signals:
    void backRequested();

private:
    void retranslate();
    void restyle();
    void refresh();

    Input m_input;
    QToolButton* m_back;
    QLabel* m_title;
    QToolButton* m_pdf;
    QWidget* m_summary;
    QLabel* m_windowIcon;
    QLabel* m_filterIcon = nullptr;
    QLabel* m_window;
    QLabel* m_filter;
    QLabel* m_refundCaption;
    QLabel* m_refund;
    QLineEdit* m_search;
    QLabel* m_heading;
    CardListStack* m_listStack;
    CardListView* m_list;
    CardListModel* m_model;
    EmptyState* m_empty;
};
