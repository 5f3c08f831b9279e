/*
 * Sends a return or a reversal straight to the backend through one shared path, callOnLine, which
 * decides what a failure means for the line. A lost answer puts the line's id in a process-wide
 * set, and isHeld reports it from there. Only a readBack that completes takes the id out again.
 * The write methods do not look at the set themselves, so a caller has to ask isHeld before it
 * sends.
 */
#include "shop/returns/sale_line_writes.h"

#include "data/call_outcome.h"
#include "data/connectivity_service.h"
#include "data/db.h"
#include "data/failure_words.h"
#include "data/offline_writes.h"
#include "ground/f.h"
#include "ground/failures.h"
#include "ground/row_value.h"
#include "l10n/tx.h"
#include "platform/backend/backend_client.h"

#include <QJsonObject>
#include <QSet>

#include <utility>

namespace {

// Kept in memory only, so the holds last as long as the process and are gone after a restart.
QSet<QString>& heldLines()
{
    static QSet<QString> lines;
    return lines;
}

// The call of a direct write on one line: a failure whose outcome is unknown holds the line and
// is told as possibly saved.
QCoro::Task<> callOnLine(QString function, QJsonObject args, QString movementId)
{
    // The failures thrown before the call leave the line free, since nothing has been sent.
    BackendClient* client = BackendClient::shared();
    if (!client)
        throw StateError(QStringLiteral("No backend client"));
    // It needs the network; working offline it is not tried (and never queued).
    if (!ConnectivityService::isOnline())
        throw NetworkFailure(Tx{"No internet connection", "အင်တာနက် ချိတ်ဆက်မှု မရှိပါ"}.text());
    std::exception_ptr failure;
    try {
        co_await client->rpc(function, args);
    } catch (...) {
        // The failure is kept and sorted after the handler, so that success, a definite refusal
        // and a lost answer are told apart in one place.
        failure = std::current_exception();
    }
    if (!failure) {
        // The write went straight to the backend: the device's copy follows with a sync.
        OfflineWrites::requestSync();
        co_return;
    }
    // A failure with a known outcome reaches the caller unchanged and does not hold the line, so
    // the write can be tried again at once.
    if (!CallOutcome::unknown(failure))
        std::rethrow_exception(failure);
    heldLines().insert(movementId);
    const Tx words = FailureWords::answerLost();
    throw UnsettledWrite(words.en, words.my);
}

}  // namespace

QCoro::Task<> SaleLineWrites::processReturn(QString saleId, double qty, double refund, QString note)
{
    QJsonObject args;
    args.insert(QStringLiteral("p_sale_movement_id"), saleId);
    args.insert(QStringLiteral("p_qty"), qty);
    args.insert(QStringLiteral("p_refund_amount"), refund);
    args.insert(QStringLiteral("p_note"), note);
    QCoro::Task<> call = callOnLine(QStringLiteral("process_return_v1"), args, saleId);
    co_await std::move(call);
}

QCoro::Task<> SaleLineWrites::reverse(QJsonValue movementId)
{
    QJsonObject args;
    args.insert(QStringLiteral("p_movement_id"), movementId);
    // The server gets the id as the list read it, while the hold uses its text form, the form
    // isHeld and readBack look up.
    QCoro::Task<> call = callOnLine(QStringLiteral("reverse_movement_v1"), args, RowValue::text(movementId));
    co_await std::move(call);
}

bool SaleLineWrites::isHeld(const QString& movementId) { return heldLines().contains(movementId); }

QCoro::Task<SaleLineWrites::OnServer> SaleLineWrites::readBack(QString movementId)
{
    const QuerySpec line =
        Db::from(QStringLiteral("stock_movements")).select(QStringLiteral("id,is_reversed")).eq(QStringLiteral("id"), movementId).spec();
    const QuerySpec returns = Db::from(QStringLiteral("sales_returns"))
                                  .select(QStringLiteral("id,qty"))
                                  .eq(QStringLiteral("sale_movement_id"), movementId)
                                  .spec();
    // Both reads must succeed before the hold is lifted: an exception from either one leaves this
    // coroutine before the removal below.
    QCoro::Task<Rows> lineRead = Db::runRemote(line);
    const Rows lines = co_await std::move(lineRead);
    QCoro::Task<Rows> returnsRead = Db::runRemote(returns);
    const Rows returned = co_await std::move(returnsRead);
    OnServer out;
    out.found = !lines.isEmpty();
    // A line the server does not have reads as not reversed.
    out.reversed = out.found && F::isTrue(lines.first().value(QStringLiteral("is_reversed")));
    for (const Row& r : returned)
        out.returnedQty += F::asDouble(r.value(QStringLiteral("qty")));
    heldLines().remove(movementId);
    co_return out;
}
