#include "shop/catalogue/item_catalogue.h"

#include "data/background_read.h"
#include "data/connectivity_service.h"
#include "data/db.h"
#include "data/db_query.h"
#include "data/local_db.h"
#include "data/local_ledger.h"
#include "data/sync_engine.h"
#include "ground/signal_wait.h"
#include "platform/freed_memory.h"
#include "shop/catalogue/item_row.h"

#include <QCoreApplication>
#include <QEvent>
#include <QStringList>

#include <utility>


namespace {

const QString kCatalogueItems = QStringLiteral("items");
const QString kCatalogueMovements = QStringLiteral("stock_movements");

// The columns of kColumns the row has: what a read of the device's copy would select.
Row catalogueProjection(const Row& row)
{
    static const QStringList columns = ItemCatalogue::kColumns.split(QLatin1Char(','));
    Row out;
    for (const QString& column : columns) {
        const auto it = row.constFind(column);
        if (it != row.constEnd())
            out.insert(column, *it);
    }
    return out;
}

}  // namespace

const QString ItemCatalogue::kColumns = QStringLiteral(
    "id,name_mm,brand,model,category,sub_category,purchase_price,sale_price,wholesale_price,wholesale_percent,note,"
    "photo_path,alert_qty,is_deleted,supplier_id,barcode,custom_fields,unit,expiry_date,pack_unit,pack_size,"
    "pack_sale_price,pack_barcode");

ItemCatalogue& ItemCatalogue::shared()
{
    static ItemCatalogue* catalogue = new ItemCatalogue;  // lives for the run, like the app's other notifiers
    return *catalogue;
}

ItemCatalogue::ItemCatalogue()
{
    connect(&TableChanges::instance(), &TableChanges::rowsChanged, this,
            [this](const TableChanges::ChangedRows& rows) { onRowsChanged(rows); });
}

bool ItemCatalogue::inUse(bool preferLocal)
{
    if (!Db::hasLocalRunner())
        return false;
    return SyncEngine::status().value().lastSyncedAt.has_value() || Db::readsLocally(kCatalogueItems, preferLocal);
}

bool ItemCatalogue::holdsCurrent() const
{
    return m_whole && m_readFrom != 0 && m_readFrom == LocalDb::instance().openGeneration();
}

StockBalances ItemCatalogue::balances() const
{
    // As a scan of the local ledger counts it: whole once a sync of the copy has completed, and
    // while online only when that sync ended without an error.
    const SyncStatus status = SyncEngine::status().value();
    const bool exact = status.lastSyncedAt.has_value() && (!ConnectivityService::isOnline() || !status.lastError.has_value());
    return StockBalances(m_qty, m_sold, exact);
}

QCoro::Task<ItemCatalogue::Items> ItemCatalogue::items()
{
    // Changes noted in this turn of the event loop (the reader's own write, just made) are
    // announced now rather than on the next turn: a reader sees what it has just written.
    QCoreApplication::sendPostedEvents(&TableChanges::instance(), QEvent::MetaCall);
    while (m_reading || !holdsCurrent()) {
        if (m_reading) {
            // Two reads may end in one turn of the event loop (a read and the reset that ends it):
            // a wait that takes only the first wake-up.
            co_await SignalWait(this, &ItemCatalogue::readEnded);
            if (m_readFailure)
                std::rethrow_exception(m_readFailure);
            continue;
        }
        QCoro::Task<> read = readWhole();
        co_await std::move(read);
        if (m_readFailure)
            std::rethrow_exception(m_readFailure);
    }
    co_return Items{m_rows, balances(), m_stamp};
}

std::optional<QSet<QString>> ItemCatalogue::stockChangedSince(const Stamp& since) const
{
    if (since.rows == 0 || since.rows != m_stamp.rows || !holdsCurrent())
        return std::nullopt;
    QSet<QString> ids;
    if (since.stock == m_stamp.stock)
        return ids;
    if (since.stock < m_stockLogLost)
        return std::nullopt;  // changes made after since are no longer kept
    for (const auto& [stamp, changed] : m_stockLog) {
        if (stamp > since.stock)
            ids.unite(changed);
    }
    return ids;
}

void ItemCatalogue::noteRowsChanged()
{
    m_stamp.rows = ++m_stamps;
    m_stockLog.clear();
    m_stockLogLost = 0;
}

void ItemCatalogue::noteStockChanged(const QSet<QString>& itemIds)
{
    if (itemIds.isEmpty())
        return;
    m_stamp.stock = ++m_stamps;
    m_stockLog.append({m_stamp.stock, itemIds});
    if (m_stockLog.size() > kStockLog)
        m_stockLogLost = m_stockLog.takeFirst().first;
}

namespace {

// The whole read, on the thread that runs it, through the local engine taken on the UI thread:
// every item that is not deleted, a slice of kSliceRows at a time by id, each slice with the
// stock of its items.
struct CatalogueRead {
    Rows rows;
    QHash<QString, qsizetype> at;  // item id to its place in rows
    QHash<QString, double> qty;
    QHash<QString, double> sold;
};

CatalogueRead catalogueReadWhole(const Db::LocalRunner& runner)
{
    CatalogueRead read;
    QString last;
    for (;;) {
        DbQuery query = Db::from(kCatalogueItems, true).select(ItemCatalogue::kColumns);
        query.orFilter(QStringLiteral("is_deleted.is.null,is_deleted.eq.false"));
        if (!last.isEmpty())
            query.gt(QStringLiteral("id"), last);
        query.order(QStringLiteral("id"), true).limit(ItemCatalogue::kSliceRows);
        Rows slice = Db::runLocalAtOnce(runner, query.spec());
        QSet<QString> ids;
        ids.reserve(slice.size());
        for (const Row& row : std::as_const(slice))
            ids.insert(ItemRow::id(row));
        LocalLedger::Sums sums = LocalLedger::stockSumsOf(LocalDb::instance(), ids);
        for (Row& row : slice) {
            const QString id = ItemRow::id(row);
            row.insert(ItemRow::kCurrentQty, sums.qty.value(id));
            read.at.insert(id, read.rows.size());
            read.rows.append(std::move(row));
        }
        read.qty.insert(sums.qty);
        read.sold.insert(sums.sold);
        if (slice.size() < ItemCatalogue::kSliceRows)
            break;
        last = ItemRow::id(read.rows.last());
    }
    return read;
}

// The changed items the device's copy holds, in one statement: the columns of kColumns of those
// not deleted, by id.
QHash<QString, Row> catalogueRowsOf(LocalDb& db, const QSet<QString>& ids)
{
    QHash<QString, Row> rows = db.readRows(kCatalogueItems, ids);
    for (auto it = rows.begin(); it != rows.end();) {
        if (ItemRow::isDeleted(*it)) {
            it = rows.erase(it);
            continue;
        }
        *it = catalogueProjection(*it);
        ++it;
    }
    return rows;
}

}  // namespace

QCoro::Task<> ItemCatalogue::readWhole()
{
    const FreedMemory::Hold whileRead;  // a big shop's items are read meanwhile
    m_reading = true;
    m_readFailure = nullptr;
    m_changedWhileReading.clear();
    m_stockChangedWhileReading.clear();
    m_wholeChangeWhileReading = false;
    ++m_wholeReads;
    CatalogueRead read;
    quint64 opening = 0;
    try {
        // The file and its schema first, on this thread.
        LocalDb::instance().init();
        opening = LocalDb::instance().openGeneration();
        // On a worker through a connection of its own: a big shop's items are read while the
        // counter goes on. Changes announced meanwhile are applied once it has ended; a copy
        // opened anew meanwhile leaves the rows describing the one before, read again by the
        // next reader.
        auto work = [runner = Db::localRunner()] { return catalogueReadWhole(runner); };
        QCoro::Task<CatalogueRead> reading = BackgroundRead::of(std::move(work));
        read = co_await std::move(reading);
    } catch (...) {
        m_readFailure = std::current_exception();
    }
    m_reading = false;
    if (!m_readFailure) {
        // The index came with the rows, made on the worker, and what they replace is freed there:
        // indexing a big shop's items here, or freeing the ones before, held the window for tens
        // of milliseconds.
        FreedMemory::release(std::exchange(m_rows, std::move(read.rows)));
        FreedMemory::release(std::exchange(m_at, std::move(read.at)));
        FreedMemory::release(std::exchange(m_qty, std::move(read.qty)));
        FreedMemory::release(std::exchange(m_sold, std::move(read.sold)));
        m_readFrom = opening;
        noteRowsChanged();
        FreedMemory::returnToSystem();  // the rows this read replaced, and its slices' leftovers
        m_whole = true;
    }
    endRead();
}

QCoro::Task<> ItemCatalogue::readChanged(QSet<QString> ids)
{
    m_reading = true;
    m_readFailure = nullptr;
    ++m_changedReads;
    const quint64 opening = m_readFrom;
    QHash<QString, Row> read;
    bool failed = false;
    try {
        auto work = [ids] { return catalogueRowsOf(LocalDb::instance(), ids); };
        QCoro::Task<QHash<QString, Row>> reading = BackgroundRead::of(std::move(work));
        read = co_await std::move(reading);
    } catch (...) {
        failed = true;
    }
    m_reading = false;
    if (failed || opening != LocalDb::instance().openGeneration())
        m_whole = false;  // the next reader reads it all (and meets the failure, if it lasts)
    else
        putItems(ids, read);
    endRead();
    emit updated();
}

void ItemCatalogue::endRead()
{
    const bool wholeChange = std::exchange(m_wholeChangeWhileReading, false);
    const QSet<QString> changed = std::exchange(m_changedWhileReading, {});
    const QSet<QString> stockChanged = std::exchange(m_stockChangedWhileReading, {});
    if (wholeChange)
        m_whole = false;
    else if (holdsCurrent()) {
        applyItems(changed);
        applyStock(stockChanged);
    }
    emit readEnded();
}

void ItemCatalogue::onRowsChanged(const TableChanges::ChangedRows& rows)
{
    const bool items = rows.touches(kCatalogueItems);
    const bool movements = rows.touches(kCatalogueMovements);
    if (!items && !movements)
        return;
    const bool wholeChange = (items && !rows.onlyKeyed(kCatalogueItems)) || (movements && !rows.onlyKeyed(kCatalogueMovements));
    if (m_reading) {
        // Rows of slices already read may be among them: applied once the read has ended.
        m_wholeChangeWhileReading = m_wholeChangeWhileReading || wholeChange;
        m_changedWhileReading.unite(rows.keysOf(kCatalogueItems));
        if (const auto named = itemsOfChangedMovements(rows))
            m_stockChangedWhileReading.unite(*named);
        else
            m_wholeChangeWhileReading = true;
        return;
    }
    if (!holdsCurrent())
        return;  // nothing held: the next reader reads it all
    if (wholeChange) {
        m_whole = false;
        emit updated();
        return;
    }
    applyItems(rows.keysOf(kCatalogueItems));
    if (movements) {
        const auto named = itemsOfChangedMovements(rows);
        if (named) {
            applyStock(*named);
        } else {
            // A movement gone without a word of its item (deleted by a condition, or by a path
            // that did not say what it held): the stock of every item is added up again, in one
            // pass.
            LocalLedger::Sums sums = LocalLedger::stockSums(LocalDb::instance());
            for (qsizetype i = 0; i < m_rows.size(); ++i) {
                const QString id = ItemRow::id(m_rows.at(i));
                const double now = sums.qty.value(id);
                if (m_rows.at(i).value(ItemRow::kCurrentQty).toDouble() != now)
                    m_rows[i].insert(ItemRow::kCurrentQty, now);
            }
            m_qty = std::move(sums.qty);
            m_sold = std::move(sums.sold);
            noteRowsChanged();  // any item's stock may have moved
        }
    }
    emit updated();
}

std::optional<QSet<QString>> ItemCatalogue::itemsOfChangedMovements(const TableChanges::ChangedRows& rows)
{
    // A movement dropped (its optimistic row replaced by the server's copy at a pull) is no
    // longer in the ledger, but its change tells the item it moved.
    const QSet<QString> dropped = rows.droppedOf(kCatalogueMovements);
    auto named = LocalLedger::itemsOfMovements(LocalDb::instance(), rows.keysOf(kCatalogueMovements), dropped);
    if (named && !dropped.isEmpty())
        named->unite(rows.droppedRefsOf(kCatalogueMovements, QStringLiteral("item_id")));
    return named;
}

void ItemCatalogue::applyItems(const QSet<QString>& ids)
{
    if (ids.isEmpty())
        return;
    if (ids.size() >= kChangedOffUiThread && BackgroundRead::separateConnection(LocalDb::instance().path())) {
        readChanged(ids);
        return;
    }
    putItems(ids, catalogueRowsOf(LocalDb::instance(), ids));
}

void ItemCatalogue::putItems(const QSet<QString>& ids, const QHash<QString, Row>& read)
{
    QSet<QString> fresh;
    for (const QString& id : ids) {
        const auto it = read.constFind(id);
        if (it == read.constEnd()) {
            drop(id);
            continue;
        }
        if (!m_qty.contains(id))
            fresh.insert(id);
        Row kept = *it;
        kept.insert(ItemRow::kCurrentQty, m_qty.value(id));
        put(std::move(kept));
    }
    applyStock(fresh);
}

void ItemCatalogue::applyStock(const QSet<QString>& itemIds)
{
    if (itemIds.isEmpty())
        return;
    const LocalLedger::Sums sums = LocalLedger::stockSumsOf(LocalDb::instance(), itemIds);
    QSet<QString> moved;
    for (const QString& id : itemIds) {
        const double qty = sums.qty.value(id);
        const double sold = sums.sold.value(id);
        const auto held = m_qty.constFind(id);
        if (held != m_qty.constEnd() && *held == qty && m_sold.value(id) == sold)
            continue;  // a movement pulled again as it was
        moved.insert(id);
        m_qty.insert(id, qty);
        m_sold.insert(id, sold);
        const auto at = m_at.constFind(id);
        if (at != m_at.constEnd())
            m_rows[*at].insert(ItemRow::kCurrentQty, qty);
    }
    noteStockChanged(moved);
}

void ItemCatalogue::put(Row row)
{
    const QString id = ItemRow::id(row);
    const auto at = m_at.constFind(id);
    if (at != m_at.constEnd()) {
        if (m_rows.at(*at) == row)
            return;  // pulled again as it was
        m_rows[*at] = std::move(row);
        noteRowsChanged();
        return;
    }
    m_at.insert(id, m_rows.size());
    m_rows.append(std::move(row));
    noteRowsChanged();
}

void ItemCatalogue::drop(const QString& id)
{
    const auto at = m_at.constFind(id);
    if (at == m_at.constEnd())
        return;
    // The last row takes the place of the one that goes: no other row moves.
    const qsizetype place = *at;
    m_at.erase(at);
    const qsizetype lastPlace = m_rows.size() - 1;
    if (place != lastPlace) {
        m_rows[place] = m_rows.at(lastPlace);
        m_at.insert(ItemRow::id(m_rows.at(place)), place);
    }
    m_rows.removeLast();
    m_qty.remove(id);
    m_sold.remove(id);
    noteRowsChanged();
}
