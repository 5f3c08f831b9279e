#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

class BackendClient;

// One call of an offline write's backend function, online or from the queue.
//
// A migrated backend's write functions take, beside their published parameters, the shop the
// write was made for ("p_shop_id"), the member who made it ("p_made_by") and a stock take's own
// time ("p_counted_at"). The published functions take none of them, and the backend answers a
// call naming a parameter its function lacks with 404 "PGRST202" without running it. So a call
// goes out with every parameter first; on that answer it goes again at once with the published
// parameters only, under the same operation id (the first one ran nothing), and the function is
// remembered, per backend, for the rest of the run: later calls go straight to the published form.
// A published function cannot refuse a write made for another shop than the caller's, so before
// a write that names its shop goes out in that form, the member's standing is read from the server
// first, each time, and a member who is no active member of that shop is refused with the
// migrated backend's refusal (403, 42501).
class WriteCall {
public:
    // Calls function with args (the operation id among them) and answers its answer; a failure
    // of the call that goes last propagates.
    static QCoro::Task<QJsonValue> send(BackendClient& client, QString function, QJsonObject args);

    // The parameters only a migrated backend's write functions take.
    static const QStringList& migratedParameters();
    // Whether the backend was found to take only the published parameters of function.
    static bool publishedOnly(const BackendClient& client, const QString& function);
    // Forgets what was learned (tests that start a backend of the other form at the same address).
    static void forget();
};
