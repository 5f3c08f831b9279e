#include "data/write_call.h"

#include "ground/failures.h"
#include "platform/backend/backend_client.h"

#include <QMutex>
#include <QMutexLocker>
#include <QSet>

#include <exception>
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
    QCoro::Task<QJsonValue> again = client.rpc(function, published);
    const QJsonValue answer = co_await std::move(again);
    co_return answer;
}
