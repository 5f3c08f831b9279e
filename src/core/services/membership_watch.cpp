/*
 * Turns backend refusals and the sync's shop finding into queued signals on one shared object, so
 * listeners run from the event loop and not inside the call that noticed the change.
 */
#include "core/services/membership_watch.h"

#include "ground/failures.h"
#include "platform/backend/backend_client.h"

#include <QCoreApplication>
#include <QMetaObject>

MembershipWatch& MembershipWatch::instance()
{
    // Created on first use and not deleted here, so static destruction at exit does not take it
    // away.
    static MembershipWatch* watch = new MembershipWatch;
    return *watch;
}

bool MembershipWatch::isMembershipRefusal(const BackendRefusal& refusal)
{
    // Both must match: a 403 with another code is not reported.
    return refusal.status() == 403 && refusal.code() == u"42501";
}

void MembershipWatch::follow(BackendClient& client)
{
    client.setRefusalListener([](const BackendRefusal& refusal) {
        if (!isMembershipRefusal(refusal))
            return;
        // Told after the caller has had its refusal: the request's own handling comes first.
        QMetaObject::invokeMethod(&instance(), [] { emit instance().refusedForMembership(); }, Qt::QueuedConnection);
    });
}

void MembershipWatch::tellShopMoved()
{
    QMetaObject::invokeMethod(&instance(), [] { emit instance().shopMoved(); }, Qt::QueuedConnection);
}
