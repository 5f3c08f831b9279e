// The party, credit-book, expense and shift writes of OfflineWrites.

#include "data/offline_writes.h"

#include "data/local_db.h"
#include "data/local_id.h"
#include "data/outbox.h"
#include "ground/failure_hook.h"
#include "ground/failures.h"
#include "ground/iso_time.h"
#include "ground/row_value.h"

#include <utility>

namespace {

// Records customers, suppliers, their credit books, expenses and shifts. Apart from creating and
// updating parties, which go through shared identity helpers, each operation fixes its id and
// server parameters first, wraps the local change and the outbox entry in a LocalStep, wraps the
// server function in a RemoteCall, and gives both to _dispatch. The direct call and the outbox
// entry thus describe the same operation. Credit movements are queued when their party is still
// local, and closeShift goes on after the dispatch to copy the server's figures into the local
// row.
QJsonValue orNull(const std::optional<QString>& text)
{
    return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null);
}

// yyyy-MM-dd of the date's local calendar day.
QString localDay(const QDateTime& date)
{
    // The conversion comes before the day is taken, because the day can change with it: 20:00 UTC
    // is already 02:30 of the next day at an offset of +6:30.
    return date.toLocalTime().date().toString(QStringLiteral("yyyy-MM-dd"));
}

}  // namespace

// ---- parties ----

QCoro::Task<CreatedWrite> OfflineWrites::createCustomer(QString name, std::optional<QString> phone,
                                                        std::optional<QString> address, QString customerType)
{
    // The local row has two fields the request lacks: debt starts at 0, the base _bumpLocalDebt
    // adds to, and is_deleted starts false. Neither object carries an id when it is handed to
    // _createIdentityRow.
    const Row localRow{{QStringLiteral("name"), name},
                       {QStringLiteral("phone"), orNull(phone)},
                       {QStringLiteral("address"), orNull(address)},
                       {QStringLiteral("customer_type"), customerType},
                       {QStringLiteral("debt"), 0},
                       {QStringLiteral("is_deleted"), false}};
    const QJsonObject params{{QStringLiteral("p_name"), name},
                             {QStringLiteral("p_phone"), orNull(phone)},
                             {QStringLiteral("p_address"), orNull(address)},
                             {QStringLiteral("p_customer_type"), customerType}};
    co_return co_await _createIdentityRow(OutboxKind::createCustomer, localRow, params,
                                          QStringLiteral("create_customer_v1"), QStringLiteral("customers"), false);
}

QCoro::Task<CreatedWrite> OfflineWrites::createSupplier(QString name, std::optional<QString> phone,
                                                        std::optional<QString> note)
{
    // Starts with zero debt as a customer does, since _recordCreditTxn changes supplier balances
    // through the same _bumpLocalDebt.
    const Row localRow{{QStringLiteral("name"), name},
                       {QStringLiteral("phone"), orNull(phone)},
                       {QStringLiteral("note"), orNull(note)},
                       {QStringLiteral("debt"), 0},
                       {QStringLiteral("is_deleted"), false}};
    const QJsonObject params{{QStringLiteral("p_name"), name},
                             {QStringLiteral("p_phone"), orNull(phone)},
                             {QStringLiteral("p_note"), orNull(note)}};
    co_return co_await _createIdentityRow(OutboxKind::createSupplier, localRow, params,
                                          QStringLiteral("create_supplier_v1"), QStringLiteral("suppliers"), false);
}

// The arguments are taken by value because a coroutine can suspend and outlive the caller's
// temporaries; they are then moved on, with the id still unresolved and the patch untouched.
QCoro::Task<WriteResult> OfflineWrites::updateCustomer(QJsonValue id, QJsonObject patch)
{
    co_return co_await _updateIdentityRow(std::move(id), OutboxKind::updateCustomer, std::move(patch),
                                          QStringLiteral("update_customer_v1"), QStringLiteral("customers"));
}

QCoro::Task<WriteResult> OfflineWrites::updateSupplier(QJsonValue id, QJsonObject patch)
{
    co_return co_await _updateIdentityRow(std::move(id), OutboxKind::updateSupplier, std::move(patch),
                                          QStringLiteral("update_supplier_v1"), QStringLiteral("suppliers"));
}

// ---- credit books ----

void OfflineWrites::_bumpLocalDebt(const QString& table, const QString& id, double delta)
{
    // Reads the row, changes one field and writes the whole row back, so its other fields survive.
    // The delta is signed: a debt of 5000 becomes 7000 with 2000 and 3000 with -2000.
    LocalDb& db = LocalDb::instance();
    std::optional<Row> row = db.readRow(table, id);
    // A party with no local row is skipped without an error, and the caller still writes its
    // credit row and outbox entry.
    if (!row)
        return;
    row->insert(QStringLiteral("debt"), RowValue::number(row->value(QStringLiteral("debt"))) + delta);
    db.insertLocalRow(table, *row);
}

// The note is always present here, so an empty one is stored and sent as an empty string, not as
// null.
QCoro::Task<WriteResult> OfflineWrites::recordCustomerCreditTxn(bool add, QJsonValue customerId, QString note,
                                                                double amount, std::optional<QString> stockMovementId)
{
    co_return co_await _recordCreditTxn(true, add, std::move(customerId), std::optional<QString>(std::move(note)), amount,
                                        std::move(stockMovementId));
}

// Suppliers have no stock movement to link; the shared method uses that argument for customers
// only, so nullopt has no effect on the row or the request.
QCoro::Task<WriteResult> OfflineWrites::recordSupplierCreditTxn(bool add, QJsonValue supplierId,
                                                                std::optional<QString> note, double amount)
{
    co_return co_await _recordCreditTxn(false, add, std::move(supplierId), std::move(note), amount, std::nullopt);
}

bool OfflineWrites::isDebtExceeded(const std::exception_ptr& error)
{
    // The test is on the failure's text, so it depends on this exact marker in upper case. A null
    // pointer gives false before failureText is called.
    return error && failureText(error).contains(QStringLiteral("DEBT_EXCEEDED"));
}

// One body serves both books. The customer flag picks the tables, column, parameter names, outbox
// kind and server function; add picks ADD or PAY and the sign of the debt change. The amount is
// stored and sent as given, so the direction lives in kind alone.
QCoro::Task<WriteResult> OfflineWrites::_recordCreditTxn(bool customer, bool add, QJsonValue partyId,
                                                         std::optional<QString> note,
                                                         double amount, std::optional<QString> stockMovementId)
{
    const QString partyColumn = customer ? QStringLiteral("customer_id") : QStringLiteral("supplier_id");
    const QString partyTable = customer ? QStringLiteral("customers") : QStringLiteral("suppliers");
    const QString creditTable = customer ? QStringLiteral("credit_payments") : QStringLiteral("supplier_credit_payments");
    const QString opId = Outbox::newOpId();
    const ResolvedRef party = _resolveRef(partyId);
    // Thrown before anything is written or enqueued. As this is a coroutine, the caller sees the
    // error when it awaits the task.
    if (!party.id)
        throw ArgumentError(QStringLiteral("Cannot record a credit movement with no ") + partyColumn);
    // Taken once, before the dispatch, so the request and the row's paid_at and created_at hold
    // the same time even if the request is sent later.
    const QString paidAt = IsoTime::now();
    const QString kind = add ? QStringLiteral("ADD") : QStringLiteral("PAY");

    QJsonObject params{{customer ? QStringLiteral("p_customer_id_text") : QStringLiteral("p_supplier_id_text"), *party.id},
                       {QStringLiteral("p_amount"), amount},
                       {QStringLiteral("p_kind"), kind},
                       {QStringLiteral("p_note"), orNull(note)},
                       {QStringLiteral("p_paid_at"), paidAt},
                       {QStringLiteral("p_tender"), QJsonValue::Null}};
    // The customer request has this key even when the value is null; the supplier request does not
    // have it at all.
    if (customer)
        params.insert(QStringLiteral("p_stock_movement_id"), orNull(stockMovementId));

    const QString partyKey = *party.id;
    LocalStep local = [=](bool applied) {
        // With a debt of 8000, a PAY of 3000 passes -3000 and leaves 5000, while an ADD of 3000
        // leaves 11000. The change is made whatever the value of applied.
        _bumpLocalDebt(partyTable, partyKey, add ? amount : -amount);
        Row row{{QStringLiteral("id"), LocalId::generate()},
                {partyColumn, partyKey},
                {QStringLiteral("amount"), amount},
                {QStringLiteral("kind"), kind},
                {QStringLiteral("note"), orNull(note)},
                {QStringLiteral("paid_at"), paidAt},
                {QStringLiteral("tender"), QJsonValue::Null},
                {QStringLiteral("created_at"), paidAt}};
        // Customer rows repeat kind under type, as the payment rows written by _queueCheckout do;
        // supplier rows get neither of these two fields.
        if (customer) {
            row.insert(QStringLiteral("stock_movement_id"), orNull(stockMovementId));
            row.insert(QStringLiteral("type"), kind);
        }
        // The id is generated inside the row, so it is read back to make the outbox reference name
        // exactly the row being written.
        const QString rowId = row.value(QStringLiteral("id")).toString();
        LocalDb::instance().insertLocalRow(creditTable, _stamp(row, opId, !applied));
        Outbox::enqueue(customer ? OutboxKind::customerCreditTxn : OutboxKind::supplierCreditTxn,
                        {LocalRowRef{creditTable, rowId}}, applied, opId, params, _shopId());
    };
    const QString functionName =
        customer ? QStringLiteral("record_customer_credit_txn_v2") : QStringLiteral("record_supplier_credit_txn_v3");
    RemoteCall remote = [=] { return _call(functionName, opId, params); };
    // A party reference that is still local forces the queue, so the movement is not sent directly
    // under an id that exists only on this device.
    co_return co_await _dispatch(std::move(local), std::move(remote), party.stillLocal);
}

// ---- expenses ----

QCoro::Task<WriteResult> OfflineWrites::addExpense(QString title, double amount, QString category,
                                                   std::optional<QString> note, QDateTime date,
                                                   std::optional<QString> tender)
{
    const QString opId = Outbox::newOpId();
    // A missing tender and one of only spaces both end up empty here and become null below; " cash
    // " becomes "CASH".
    const QString tenderCode = tender ? tender->trimmed().toUpper() : QString();
    const QJsonValue tenderValue = tenderCode.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(tenderCode);
    const QJsonValue noteValue = orNull(note);
    // The date goes out in two forms, the calendar day and the moment itself. The day is worked
    // out on the device, so the device's time zone decides which day the expense belongs to.
    const QJsonObject params{{QStringLiteral("p_title"), title},
                             {QStringLiteral("p_amount"), amount},
                             {QStringLiteral("p_category"), category},
                             {QStringLiteral("p_note"), noteValue},
                             {QStringLiteral("p_expense_date"), localDay(date)},
                             {QStringLiteral("p_spent_at"), IsoTime::format(date)},
                             {QStringLiteral("p_tender"), tenderValue}};
    LocalStep local = [=](bool applied) {
        const QString id = LocalId::generate();
        // The title is stored under name as well. Both date fields are copied from the parameters
        // so that row and request cannot differ, while created_at is the time at which this step
        // runs and may be later than spent_at.
        const Row row{{QStringLiteral("id"), id},
                      {QStringLiteral("title"), title},
                      {QStringLiteral("name"), title},
                      {QStringLiteral("amount"), amount},
                      {QStringLiteral("category"), category},
                      {QStringLiteral("note"), noteValue},
                      {QStringLiteral("expense_date"), params.value(QStringLiteral("p_expense_date"))},
                      {QStringLiteral("spent_at"), params.value(QStringLiteral("p_spent_at"))},
                      {QStringLiteral("tender"), tenderValue},
                      {QStringLiteral("is_deleted"), false},
                      {QStringLiteral("created_at"), IsoTime::now()}};
        LocalDb::instance().insertLocalRow(QStringLiteral("expenses"), _stamp(row, opId, !applied));
        Outbox::enqueue(OutboxKind::expense, {LocalRowRef{QStringLiteral("expenses"), id}}, applied, opId, params,
                        _shopId());
    };
    RemoteCall remote = [=] { return _call(QStringLiteral("insert_expense_v2"), opId, params); };
    // The queue is not forced, because an expense refers to no party or item whose own write might
    // still be waiting.
    co_return co_await _dispatch(std::move(local), std::move(remote));
}

// ---- shifts ----

QCoro::Task<WriteResult> OfflineWrites::openShift(QString shiftId, double openingFloat, QString note)
{
    // The shift id comes from the caller and becomes the local row's id. closeShift finds the row
    // by that id, so it must be given the same one.
    const QString opId = Outbox::newOpId();
    const QString openedAt = IsoTime::now();
    // A blank note is no note.
    const QJsonValue noteValue = note.trimmed().isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(note);
    const QJsonObject params{{QStringLiteral("p_shift_id"), shiftId},
                             {QStringLiteral("p_opening_float"), openingFloat},
                             {QStringLiteral("p_opened_at"), openedAt},
                             {QStringLiteral("p_note"), noteValue}};
    LocalStep local = [=](bool applied) {
        // closed_at is an explicit null, which marks the session as open until closeShift patches
        // it.
        const Row row{{QStringLiteral("id"), shiftId},
                      {QStringLiteral("opened_at"), openedAt},
                      {QStringLiteral("opening_float"), openingFloat},
                      {QStringLiteral("open_note"), noteValue},
                      {QStringLiteral("closed_at"), QJsonValue::Null},
                      {QStringLiteral("created_at"), openedAt}};
        LocalDb::instance().insertLocalRow(QStringLiteral("shift_sessions"), _stamp(row, opId, !applied));
        Outbox::enqueue(OutboxKind::openShift, {LocalRowRef{QStringLiteral("shift_sessions"), shiftId}}, applied, opId,
                        params, _shopId());
    };
    RemoteCall remote = [=] { return _call(QStringLiteral("open_shift_v1"), opId, params); };
    co_return co_await _dispatch(std::move(local), std::move(remote));
}

// The device's figures are written first and stay in place if the close is queued; an immediate
// answer from the server then overwrites them.
QCoro::Task<WriteResult> OfflineWrites::closeShift(QString shiftId, double countedCash, double expectedCash,
                                                   QJsonObject breakdown, QString note)
{
    const QString opId = Outbox::newOpId();
    const QString closedAt = IsoTime::now();
    // Trimming only decides whether the note is blank; a note with text keeps its surrounding
    // spaces.
    const QJsonValue noteValue = note.trimmed().isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(note);
    // The expected cash and the breakdown are not sent. They fill the local row only, and the
    // server's answer brings its own.
    const QJsonObject params{{QStringLiteral("p_shift_id"), shiftId},
                             {QStringLiteral("p_counted_cash"), countedCash},
                             {QStringLiteral("p_closed_at"), closedAt},
                             {QStringLiteral("p_note"), noteValue}};
    LocalStep local = [=](bool applied) {
        // Variance is counted less expected: 98000 counted against 100000 expected gives -2000, so
        // a shortage is negative and a surplus positive.
        _patchLocalRow(QStringLiteral("shift_sessions"), shiftId,
                       QJsonObject{{QStringLiteral("closed_at"), closedAt},
                                   {QStringLiteral("counted_cash"), countedCash},
                                   {QStringLiteral("expected_cash"), expectedCash},
                                   {QStringLiteral("variance"), countedCash - expectedCash},
                                   {QStringLiteral("breakdown"), breakdown},
                                   {QStringLiteral("close_note"), noteValue}});
        // The reference list is empty because this step patches an existing row and inserts none.
        Outbox::enqueue(OutboxKind::closeShift, {}, applied, opId, params, _shopId());
    };
    RemoteCall remote = [=] { return _call(QStringLiteral("close_shift_v1"), opId, params); };
    const WriteResult result = co_await _dispatch(std::move(local), std::move(remote));
    // A queued close has no answer yet, and an answer that is not an object has no fields to copy;
    // in both cases the row stays as the local step left it.
    if (!result.queued && result.result.isObject()) {
        // The backend's own figures replace the day close's.
        const QJsonObject answer = result.result.toObject();
        // Inserting an undefined value into a QJsonObject removes the key, so a missing field is
        // turned into null to keep it in the patch.
        const auto answered = [&answer](const char* key) {
            const QJsonValue v = answer.value(QLatin1String(key));
            return v.isUndefined() ? QJsonValue(QJsonValue::Null) : v;
        };
        QJsonObject patch{{QStringLiteral("expected_cash"), answered("expected_cash")},
                          {QStringLiteral("variance"), answered("variance")}};
        // Unlike the two figures above, which are patched to null when the answer lacks them, a
        // missing or null breakdown leaves the device's own in place.
        if (!answered("breakdown").isNull())
            patch.insert(QStringLiteral("breakdown"), answered("breakdown"));
        // The server has already answered by now, so a failure to update the local copy is
        // reported and not thrown; the caller still gets the result of the close.
        try {
            _patchLocalRow(QStringLiteral("shift_sessions"), shiftId, patch);
        } catch (...) {
            FailureHook::report(QStringLiteral("offlineWrites.mirrorOnline"), std::current_exception());
        }
    }
    co_return result;
}
