/*
 * Sends one row's change to the backend and, once the answer holds that row, merges the change
 * into the local copy and requests a sync. The checks come before the request, so a refused update
 * leaves both copies untouched.
 */
#include "data/direct_row_update.h"

#include "data/connectivity_service.h"
#include "data/id_remap.h"
#include "data/local_id.h"
#include "data/offline_writes.h"
#include "ground/failure_hook.h"
#include "ground/failures.h"
#include "l10n/tx.h"
#include "platform/backend/backend_client.h"

#include <QJsonArray>

bool DirectRowUpdate::isStillLocal(const QString& id)
{
    return LocalId::isLocal(IdRemap::resolve(id));
}

// The parameters are taken by value because they are read again after the co_await, when a
// caller's temporaries may be gone.
QCoro::Task<Row> DirectRowUpdate::apply(QString table, QString id, QJsonObject changes)
{
    const QString resolved = IdRemap::resolve(id);
    if (resolved.isEmpty())
        throw ArgumentError(QStringLiteral("An update of \"%1\" needs a row id").arg(table));
    if (LocalId::isLocal(resolved))
        throw StateError(Tx{"This record is not synced yet - try again once it has synced",
                            "ဤမှတ်တမ်းကို sync မလုပ်ရသေးပါ - sync ပြီးမှ ထပ်ကြိုးစားပါ"}
                             .text());
    // Working offline it is not tried, and never queued.
    if (!ConnectivityService::isOnline())
        throw NetworkFailure(Tx{"No internet connection", "အင်တာနက် ချိတ်ဆက်မှု မရှိပါ"}.text());
    BackendClient* client = BackendClient::shared();
    if (!client)
        throw StateError(QStringLiteral("No backend client"));
    BackendClient::Params filter;
    // The operator is part of the value: for row 42 the pair is id and eq.42.
    filter.append({QStringLiteral("id"), QStringLiteral("eq.") + resolved});
    const QJsonValue answer = co_await client->restUpdate(table, changes, filter);
    // A lone object becomes a one-row list; any other answer, null included, leaves the list empty
    // and ends in the StateError below.
    QJsonArray rows;
    if (answer.isArray())
        rows = answer.toArray();
    else if (answer.isObject())
        rows.append(answer);
    if (rows.isEmpty() || !rows.first().isObject())
        throw StateError(Tx{"This record no longer exists", "ဤမှတ်တမ်း မရှိတော့ပါ"}.text());
    // A failed local merge must not reach the caller, who would take the completed update for a
    // failed one.
    try {
        OfflineWrites::_patchLocalRow(table, resolved, changes);
    } catch (...) {
        // The backend holds the change; the next pull brings it to the local copy.
        FailureHook::report(QStringLiteral("directRowUpdate.localPatch"), std::current_exception());
    }
    OfflineWrites::requestSync();
    co_return rows.first().toObject();
}
