#include "data/write_call.h"

#include "data/member_standing.h"
#include "data/sync_engine.h"
#include "ground/failures.h"
#include "platform/backend/backend_client.h"

#include <QMutex>
#include <QMutexLocker>
#include <QSet>

#include <exception>
#include <optional>
#include <utility>

namespace {

QMutex& writeCallLock()
{
    static QMutex lock;
    return lock;
}

// The functions, by backend address, found to take only their published parameters.
QSet<QString>& publishedOnlyFunctions()
{
    static QSet<QString> functions;
    return functions;
}

QString writeCallKey(const BackendClient& client, const QString& function)
{
    return client.baseUrl() + QLatin1Char('\n') + function;
}

void rememberPublishedOnly(const BackendClient& client, const QString& function)
{
    const QMutexLocker locked(&writeCallLock());
    publishedOnlyFunctions().insert(writeCallKey(client, function));
}

QJsonObject withoutMigratedParameters(QJsonObject args)
{
    for (const QString& name : WriteCall::migratedParameters())
        args.remove(name);
    return args;
}

bool namesMigratedParameter(const QJsonObject& args)
{
    for (const QString& name : WriteCall::migratedParameters()) {
        if (args.contains(name))
            return true;
    }
    return false;
}

// The backend found no function taking the parameters sent, and ran nothing.
bool isFunctionNotFound(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const BackendRefusal& e) {
        return e.code() == u"PGRST202";
    } catch (...) {
        return false;
    }
}

// A published function cannot refuse a write made for another shop than the caller's: the server
// would take it into whatever shop it takes the member to be in now. So before a write that names
// its shop goes out in the published form, the member's standing is read from the server, and a
// member who is no active member of that shop now is refused as a migrated backend refuses them.
// The read is made for every write, a queued one too: a read kept for later writes (even for a
// second) let a member moved meanwhile send a queued write of the old shop into the new one. And
// it answers only for the member it was read for: signed out, or another member signed in, while
// it was read, and the write would go out in the new session's name, into that member's shop;
// it is refused as for an ended session instead, which a queued write waits out.
QCoro::Task<> refuseWriteForAnotherShop(QJsonObject args)
{
    const QJsonValue shop = args.value(QStringLiteral("p_shop_id"));
    if (!shop.isString() || shop.toString().isEmpty())
        co_return;
    const QString holder = SyncEngine::_sessionHolder();
    QCoro::Task<std::optional<MemberStanding>> reading = SyncEngine::_freshStanding();
    const std::optional<MemberStanding> standing = co_await std::move(reading);
    if (SyncEngine::_sessionHolder() != holder)
        throw BackendRefusal(401, QString(),
                             QStringLiteral("Signed out, or another member signed in, while this write was checked; it was not sent"));
    const std::optional<QString> forShop = shop.toString();
    // Another shop named: the published function would take the write there. A member of no
    // shop, or one suspended in this one, is refused by the function itself.
    if (standing && standing->shopId && standing->shopId != forShop)
        throw BackendRefusal(403, QStringLiteral("42501"),
                             QStringLiteral("the caller is not an active member of the shop this write is for"));
}

}  // namespace

const QStringList& WriteCall::migratedParameters()
{
    static const QStringList names{QStringLiteral("p_shop_id"), QStringLiteral("p_made_by"), QStringLiteral("p_counted_at")};
    return names;
}

bool WriteCall::publishedOnly(const BackendClient& client, const QString& function)
{
    const QMutexLocker locked(&writeCallLock());
    return publishedOnlyFunctions().contains(writeCallKey(client, function));
}

void WriteCall::forget()
{
    const QMutexLocker locked(&writeCallLock());
    publishedOnlyFunctions().clear();
}

QCoro::Task<QJsonValue> WriteCall::send(BackendClient& client, QString function, QJsonObject args)
{
    // The arguments are named: the call keeps references to them while it runs.
    const QJsonObject published = withoutMigratedParameters(args);
    if (publishedOnly(client, function) || !namesMigratedParameter(args)) {
        QCoro::Task<> checking = refuseWriteForAnotherShop(args);
        co_await std::move(checking);
        QCoro::Task<QJsonValue> call = client.rpc(function, published);
        const QJsonValue answer = co_await std::move(call);
        co_return answer;
    }
    std::exception_ptr failure;
    try {
        QCoro::Task<QJsonValue> call = client.rpc(function, args);
        const QJsonValue answer = co_await std::move(call);
        co_return answer;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!isFunctionNotFound(failure))
        std::rethrow_exception(failure);
    // The function takes only its published parameters: the same operation again with those.
    rememberPublishedOnly(client, function);
    QCoro::Task<> checking = refuseWriteForAnotherShop(args);
    co_await std::move(checking);
    QCoro::Task<QJsonValue> again = client.rpc(function, published);
    const QJsonValue answer = co_await std::move(again);
    co_return answer;
}
