#pragma once

#include "ground/row.h"

#include <QCoroTask>
#include <QObject>
#include <QSet>

#include <functional>

class StockListState;
class StockPage;

// The Stock tab's actions on items: add, edit, delete, adjust the stock, change the photo, the
// price history, the restock list, the label, the CSV import and its template. Each runs its
// dialog on the page, writes, says how it ended in the page's transient bar and loads the page
// again where the write changed what it shows; none throws.
class StockPageActions : public QObject {
    Q_OBJECT
public:
    StockPageActions(StockPage* page, StockListState& state);

    // Runs the action unless the one with the same key still runs (one write per press);
    // finished() follows when it ends, whatever its outcome.
    void launch(const QString& busyKey, std::function<QCoro::Task<>()> action);
    // An item's action by its key (the card's buttons and context menu): "edit", "photo",
    // "adjust", "priceHistory", "stockIn", "stockOut", "restock", "printLabel", "delete".
    void run(const QString& key, const Row& item);

    QCoro::Task<> addItem();
    QCoro::Task<> editItem(Row item);
    QCoro::Task<> deleteItem(Row item);
    QCoro::Task<> adjustStock(Row item);
    QCoro::Task<> changePhoto(Row item);
    QCoro::Task<> showPriceHistory(Row item);
    QCoro::Task<> addToRestockList(Row item);
    QCoro::Task<> printLabel(Row item);
    // Imports items from a CSV file. Duplicates are found among the loaded items, so it runs
    // only when the last item load succeeded; otherwise it shows that load's error.
    QCoro::Task<> importItems();

signals:
    // An item was put into or taken out of the state here: the list is shown again.
    void itemsChanged();
    void finished();

private:
    void say(const QString& text, bool failure = false);

    StockPage* m_page;
    StockListState& m_state;
    QSet<QString> m_busy;
};
