#pragma once

#include "data/table_changes.h"
#include "ground/row.h"
#include "shop/stock/stock_balances.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <exception>
#include <optional>
#include <utility>

// The shop's items as this device holds them, one copy for the whole app: every item that is not
// deleted, with the columns the screens show and "current_qty" from the movement ledger, and the
// pieces sold by item id. The Stock, Stock IN and sale screens and the category lists read it
// instead of reading the whole catalogue each.
//
// It is read from the device's copy once, on a worker thread through a connection of its own (a
// slice of kSliceRows at a time), and kept up to date after that from the rows each change names
// (TableChanges): the written or deleted items are read again, in one statement (on a worker, like
// the whole read, when they are many: a pull of a thousand changed items), a movement updates the
// stock of its item. A change that names no rows (a table refreshed whole) makes the next reader
// read it all again. Rows handed out are implicitly shared: a reader's copy costs no memory until either
// side changes a row.
//
// Everything else runs on the UI thread.
class ItemCatalogue : public QObject {
    Q_OBJECT
public:
    static constexpr int kSliceRows = 1000;
    // Changed items from this many on are read on a worker.
    static constexpr int kChangedOffUiThread = 100;
    static const QString kColumns;

    static ItemCatalogue& shared();

    // Whether a read of the items goes here: there is a device copy, and it holds the shop (a
    // sync of it has completed) or the read would go to it anyway (preferLocal, offline).
    static bool inUse(bool preferLocal = false);

    // Where the rows held stand: a change of the rows (an item written, new or gone, a whole read)
    // and a change of the stock alone are counted apart.
    struct Stamp {
        quint64 rows = 0;  // 0: no rows held
        quint64 stock = 0;
        bool operator==(const Stamp&) const = default;
    };

    struct Items {
        Rows rows;  // in no particular order
        StockBalances balances;
        Stamp stamp;
    };
    // The items now, read first when they are not held (or no longer describe the device's
    // copy). A failure of the read reaches the caller.
    QCoro::Task<Items> items();

    // Whole reads so far (tests and benches watch it).
    int wholeReads() const { return m_wholeReads; }
    // Reads of changed items on a worker so far (tests watch it).
    int changedReads() const { return m_changedReads; }
    // Items held now.
    qsizetype size() const { return m_rows.size(); }
    // The items whose stock alone changed from since (the stamp of Items handed out) to the rows
    // held now; none when rows changed meanwhile, or too long ago to tell: then a reader that
    // keeps what it was handed reads the items whole again.
    std::optional<QSet<QString>> stockChangedSince(const Stamp& since) const;
    Stamp stamp() const { return m_stamp; }

signals:
    // Rows held were brought up to date after a change of the device's copy.
    void updated();
    // A whole read ended (readers waiting for it go on).
    void readEnded();

private:
    ItemCatalogue();
    bool holdsCurrent() const;
    QCoro::Task<> readWhole();
    // The changed items read on a worker; meanwhile readers wait, and changes wait to be applied
    // after them, as during a whole read.
    QCoro::Task<> readChanged(QSet<QString> ids);
    void onRowsChanged(const TableChanges::ChangedRows& rows);
    // The items whose stock the movements of a change moved; none when one of them is gone
    // without a word of its item.
    static std::optional<QSet<QString>> itemsOfChangedMovements(const TableChanges::ChangedRows& rows);
    void applyItems(const QSet<QString>& ids);
    // The rows read of the changed items (the projection of those not deleted, by id) put in place
    // of the rows held; an item not among them is gone.
    void putItems(const QSet<QString>& ids, const QHash<QString, Row>& read);
    void applyStock(const QSet<QString>& itemIds);
    // The changes that came while a read ran, applied once it has ended; readers waiting go on.
    void endRead();
    void put(Row row);
    void drop(const QString& id);
    void noteRowsChanged();
    void noteStockChanged(const QSet<QString>& itemIds);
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
    int m_changedReads = 0;
    // The stamps of the rows held; the stock changes since the rows last changed, oldest first
    // (at most kStockLog of them).
    static constexpr int kStockLog = 64;
    Stamp m_stamp;
    quint64 m_stamps = 0;
    QList<std::pair<quint64, QSet<QString>>> m_stockLog;
    quint64 m_stockLogLost = 0;  // the stamp of the last change no longer kept
};
