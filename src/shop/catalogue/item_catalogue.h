#pragma once

#include "data/table_changes.h"
#include "ground/row.h"
#include "shop/stock/stock_balances.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <exception>
#include <optional>

// The shop's items as this device holds them, one copy for the whole app: every item that is not
// deleted, with the columns the screens show and "current_qty" from the movement ledger, and the
// pieces sold by item id. The Stock, Stock IN and sale screens and the category lists read it
// instead of reading the whole catalogue each.
//
// It is read from the device's copy once, on a worker thread through a connection of its own (a
// slice of kSliceRows at a time), and kept up to date after that from the rows each change names
// (TableChanges): a written or deleted item is read again alone, a movement updates the stock of
// its item. A change that names no rows (a table refreshed whole) makes the next reader read it
// all again. Rows handed out are implicitly shared: a reader's copy costs no memory until either
// side changes a row.
//
// Everything else runs on the UI thread.
class ItemCatalogue : public QObject {
    Q_OBJECT
public:
    static constexpr int kSliceRows = 1000;
    static const QString kColumns;

    static ItemCatalogue& shared();

    // Whether a read of the items goes here: there is a device copy, and it holds the shop (a
    // sync of it has completed) or the read would go to it anyway (preferLocal, offline).
    static bool inUse(bool preferLocal = false);

    struct Items {
        Rows rows;  // in no particular order
        StockBalances balances;
    };
    // The items now, read first when they are not held (or no longer describe the device's
    // copy). A failure of the read reaches the caller.
    QCoro::Task<Items> items();

    // Whole reads so far (tests and benches watch it).
    int wholeReads() const { return m_wholeReads; }
    // Items held now.
    qsizetype size() const { return m_rows.size(); }

signals:
    // Rows held were brought up to date after a change of the device's copy.
    void updated();
    // A whole read ended (readers waiting for it go on).
    void readEnded();

private:
    ItemCatalogue();
    bool holdsCurrent() const;
    QCoro::Task<> readWhole();
    void onRowsChanged(const TableChanges::ChangedRows& rows);
    // The items whose stock the movements of a change moved; none when one of them is gone
    // without a word of its item.
    static std::optional<QSet<QString>> itemsOfChangedMovements(const TableChanges::ChangedRows& rows);
    void applyItems(const QSet<QString>& ids);
    void applyStock(const QSet<QString>& itemIds);
    void put(Row row);
    void drop(const QString& id);
    StockBalances balances() const;

    Rows m_rows;
    QHash<QString, qsizetype> m_at;  // item id to its place in m_rows
    QHash<QString, double> m_qty;
    QHash<QString, double> m_sold;
    quint64 m_readFrom = 0;  // the opening of the device's copy the rows were read from
    bool m_whole = false;    // the rows describe the whole device copy
    // A read under way: readers that come meanwhile wait for it, and a failure of it reaches
    // them too. Changes that arrive during it are applied when it ends.
    bool m_reading = false;
    std::exception_ptr m_readFailure;
    QSet<QString> m_changedWhileReading;
    QSet<QString> m_stockChangedWhileReading;
    bool m_wholeChangeWhileReading = false;
    int m_wholeReads = 0;
};
