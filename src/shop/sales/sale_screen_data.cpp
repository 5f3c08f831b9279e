/*
 * Reads the lists the sale screen works with and adds customers typed at the counter. loadItems()
 * gives the whole item list; with the stamp of a load from the device's copy, stockUpdateSince()
 * later answers only the items whose stock has changed, as the two maps
 * SaleCatalogue::updateStock() takes. The only state held here between calls is the set of
 * unsettled customer adds: when an insert's answer is lost, addCustomer() remembers it, and the
 * next call with the same name and phone looks on the server before inserting.
 */
#include "shop/sales/sale_screen_data.h"

#include "core/services/item_photo_service.h"
#include "core/services/member_session.h"
#include "data/call_outcome.h"
#include "data/db.h"
#include "data/failure_words.h"
#include "data/paged_reader.h"
#include "ground/background_run.h"
#include "ground/f.h"
#include "ground/failures.h"
#include "ground/iso_time.h"
#include "platform/backend/backend_client.h"
#include "shop/catalogue/item_catalogue.h"
#include "shop/sales/sale_catalogue.h"
#include "shop/stock/stock_balance_service.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSet>

#include <exception>

// Decides by the is_deleted value in the row itself, so every select whose rows come through here
// has to list that column. The order of the rows is kept.
Rows SaleScreenData::dropDeleted(const Rows& rows)
{
    Rows out;
    out.reserve(rows.size());
    for (const Row& row : rows) {
        if (!F::isTrue(row.value(QStringLiteral("is_deleted"))))
            out.append(row);
    }
    return out;
}

bool SaleScreenData::readsDeviceCopy() { return ItemCatalogue::inUse(); }

QCoro::Task<SaleScreenData::Items> SaleScreenData::loadItems(bool preferLocal, bool refreshPhotos)
{
    if (refreshPhotos)
        ItemPhotoService::refreshLocalIndex();
    if (ItemCatalogue::inUse(preferLocal)) {
        // The app's one copy of the items; the sort by name runs off the UI thread.
        QCoro::Task<ItemCatalogue::Items> read = ItemCatalogue::shared().items();
        ItemCatalogue::Items held = co_await std::move(read);
        QCoro::Task<Rows> sorting = BackgroundRun::of([rows = std::move(held.rows)] { return SaleCatalogue::sortedByName(rows); });
        Items out;
        out.rows = co_await std::move(sorting);
        out.sold = held.balances.soldQty();
        // Only this path sets the stamp; the other one leaves it as Items makes it.
        // stockUpdateSince() needs a stamp from here to tell what changed after this load.
        out.stamp = held.stamp;
        co_return out;
    }
    QCoro::Task<Rows> rowsTask = StockBalanceService::fetchAllRows(QStringLiteral("items"), kItemColumns,
                                                                   QStringLiteral("name_mm"), true, preferLocal);
    // A QCoro task starts when it is called, so both reads are already under way before the first
    // one is awaited.
    QCoro::Task<StockBalances> balancesTask = StockBalanceService::loadQtyByItem(preferLocal);
    // Both reads are awaited to their end, also when the first fails, before a failure goes on.
    Rows rows;
    std::exception_ptr failure;
    try {
        rows = co_await std::move(rowsTask);
    } catch (...) {
        // C++ allows no co_await inside a catch block, so the failure is kept here and thrown
        // again once the balances are in. If that second read fails as well, its failure is the
        // one the caller gets.
        failure = std::current_exception();
    }
    const StockBalances balances = co_await std::move(balancesTask);
    if (failure)
        std::rethrow_exception(failure);
    // Deleted items dropped, the stock put in and the sort by name, off the UI thread: a big
    // shop's items read from the server are as many as its copy's.
    QCoro::Task<Rows> preparing =
        BackgroundRun::of([rows = std::move(rows), balances]() mutable { return SaleCatalogue::prepare(std::move(rows), balances); });
    Items out;
    out.rows = co_await std::move(preparing);
    out.sold = balances.soldQty();
    co_return out;
}

QCoro::Task<std::optional<SaleScreenData::StockUpdate>> SaleScreenData::stockUpdateSince(ItemCatalogue::Stamp since,
                                                                                        bool preferLocal)
{
    // A stamp without rows gives nothing to compare with, and without the device's copy there is
    // no record of changes. No value means that no update can be given, which differs from an
    // update with empty maps: that one says no item's stock changed.
    if (since.rows == 0 || !ItemCatalogue::inUse(preferLocal))
        co_return std::nullopt;
    QCoro::Task<ItemCatalogue::Items> read = ItemCatalogue::shared().items();
    const ItemCatalogue::Items held = co_await std::move(read);
    // Asked right after the read, with no wait between: the stamp and the items changed agree.
    const std::optional<QSet<QString>> changed = ItemCatalogue::shared().stockChangedSince(since);
    // The catalogue may have moved on before this coroutine resumed. The changed ids would then
    // belong to a newer state than the balances in held, and old quantities would go out as new
    // ones.
    if (!changed || held.stamp != ItemCatalogue::shared().stamp())
        co_return std::nullopt;
    StockUpdate update;
    update.stamp = held.stamp;
    // Each changed id goes into both maps, since updateStock() would read an id missing from sold
    // as 0 pieces sold.
    for (const QString& id : *changed) {
        update.qty.insert(id, held.balances[id]);
        update.sold.insert(id, held.balances.sold(id));
    }
    co_return update;
}

QCoro::Task<Rows> SaleScreenData::loadCustomers()
{
    PagedReader::QueryFactory factory = [] {
        return Db::from(QStringLiteral("customers"))
            .select(QStringLiteral("id,name,debt,phone,customer_type,credit_term_days,is_deleted"));
    };
    QCoro::Task<Rows> read = PagedReader::readAll(std::move(factory), {QueryOrder{QStringLiteral("name"), true}});
    const Rows rows = co_await std::move(read);
    co_return dropDeleted(rows);
}

QCoro::Task<Rows> SaleScreenData::loadSuppliers()
{
    PagedReader::QueryFactory factory = [] {
        return Db::from(QStringLiteral("suppliers")).select(QStringLiteral("id,name,is_deleted"));
    };
    QCoro::Task<Rows> read = PagedReader::readAll(std::move(factory), {QueryOrder{QStringLiteral("name"), true}});
    const Rows rows = co_await std::move(read);
    co_return dropDeleted(rows);
}

QCoro::Task<Rows> SaleScreenData::loadTodayReceipts(QDate today)
{
    // The day starts at local midnight, turned into UTC for the comparison: at UTC+6:30, 5 March
    // begins at 17:30 on 4 March. There is no upper bound, so a past date brings every receipt
    // from that day on.
    const QString since = IsoTime::format(today.startOfDay().toUTC());
    PagedReader::QueryFactory factory = [since] {
        DbQuery query = Db::from(QStringLiteral("sales_receipts")).select(QStringLiteral("id,total"));
        query.gte(QStringLiteral("created_at"), since);
        return query;
    };
    QCoro::Task<Rows> read = PagedReader::readAll(std::move(factory));
    co_return co_await std::move(read);
}

// The id is taken by value so that it lives in the coroutine's frame; a reference could dangle
// once the caller goes on at the first wait. A customer without receipts gives no value.
QCoro::Task<std::optional<Row>> SaleScreenData::lastReceiptOf(QString customerId)
{
    DbQuery query = Db::from(QStringLiteral("sales_receipts")).select(QStringLiteral("receipt_no,total,lines,created_at"));
    query.eq(QStringLiteral("customer_id"), customerId).order(QStringLiteral("created_at"), false).limit(1);
    const Rows rows = co_await query.rows();
    if (rows.isEmpty())
        co_return std::nullopt;
    co_return rows.first();
}

namespace {

// The customers added here whose insert's answer never came, by trimmed name and phone.
QSet<QString>& unsettledCustomerAdds()
{
    // One set for the whole process, shared by all callers and kept in memory only, so a restart
    // forgets the unsettled adds.
    static QSet<QString> adds;
    return adds;
}

const QString kAddedCustomerColumns = QStringLiteral("id,name,debt,phone,customer_type");

}  // namespace

QCoro::Task<Row> SaleScreenData::addCustomer(QString name, QString phone, bool wholesale)
{
    const QString typedName = name.trimmed();
    const QString typedPhone = phone.trimmed();
    // The line break keeps name and phone apart: "A1" with "2" and "A" with "12" would otherwise
    // give the same key.
    const QString key = typedName + QLatin1Char('\n') + typedPhone;
    if (unsettledCustomerAdds().contains(key)) {
        // The server may hold the customer of that earlier add: it is read there (never from the
        // copy, which does not have it yet) before another is made.
        DbQuery query = Db::from(QStringLiteral("customers")).select(kAddedCustomerColumns + QStringLiteral(",is_deleted"));
        query.eq(QStringLiteral("name"), typedName);
        // An empty phone is inserted as null below, and in SQL null equals nothing, so it has to
        // be looked for with an is-filter rather than eq.
        if (typedPhone.isEmpty())
            query.isFilter(QStringLiteral("phone"));
        else
            query.eq(QStringLiteral("phone"), typedPhone);
        query.order(QStringLiteral("created_at"), false);
        QCoro::Task<Rows> reading = Db::runRemote(query.spec());
        const Rows read = co_await std::move(reading);
        const Rows found = dropDeleted(read);
        // Removed only after the read has succeeded: if the read throws, the key stays and the
        // next try looks on the server again. If nothing was found, the earlier add did not arrive
        // and the insert below goes ahead.
        unsettledCustomerAdds().remove(key);
        if (!found.isEmpty()) {
            Row row = found.first();
            // The column was read only for dropDeleted(); without it the row has the same columns
            // as one answered by the insert.
            row.remove(QStringLiteral("is_deleted"));
            co_return row;
        }
    }
    const QJsonObject row{{QStringLiteral("name"), typedName},
                          {QStringLiteral("phone"), typedPhone.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(typedPhone)},
                          {QStringLiteral("debt"), 0},
                          {QStringLiteral("customer_type"), QString::fromLatin1(wholesale ? "WHOLESALE" : "RETAIL")}};
    const BackendClient::Params params{{QStringLiteral("select"), kAddedCustomerColumns}};
    QJsonValue answer;
    std::exception_ptr failure;
    try {
        QCoro::Task<QJsonValue> insert = MemberSession::client().restInsert(QStringLiteral("customers"), row, params);
        answer = co_await std::move(insert);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // A failure whose outcome is known goes to the caller as it is and leaves no key, so a
        // later try inserts straight away. Only an unknown outcome is remembered, as the row may
        // exist by then.
        if (!CallOutcome::unknown(failure))
            std::rethrow_exception(failure);
        unsettledCustomerAdds().insert(key);
        const Tx words = FailureWords::answerLost();
        throw UnsettledWrite(words.en, words.my);
    }
    // The added row, as the server answered it: anything but one row is not an added customer.
    const Rows rows = answer.isObject() ? Rows{answer.toObject()} : Db::rowsOf(answer, QStringLiteral("customers"));
    if (rows.size() != 1)
        throw Db::notRows(QStringLiteral("customers"));
    co_return rows.first();
}
