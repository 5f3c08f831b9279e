#include "platform/secure/keychain_secure_store.h"

#include "ground/failures.h"
#include "platform/secure/secure_store_unavailable.h"

#include <QCoroSignal>
#include <qt6keychain/keychain.h>

#include <memory>

namespace {
// Runs a keychain job to its end. The job is owned here, not auto-deleted.
QCoro::Task<> finish(QKeychain::Job& job)
{
    job.setAutoDelete(false);
    job.start();
    co_await qCoro(&job, &QKeychain::Job::finished);
}

// A failure that means no store answered at all (no Secret Service on the session bus, no
// session bus, no backend on this platform) rather than a refusal of one entry.
bool storeMissing(const QKeychain::Job& job)
{
    switch (job.error()) {
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented:
    case QKeychain::OtherError:
        return true;
    default:
        return false;
    }
}

[[noreturn]] void fail(const QKeychain::Job& job, const QString& what)
{
    if (storeMissing(job))
        throw SecureStoreUnavailable(job.errorString());
    throw StateError(what + job.errorString());
}
}  // namespace

KeychainSecureStore::KeychainSecureStore(QString service) : m_service(std::move(service)) {}

QCoro::Task<std::optional<QString>> KeychainSecureStore::read(const QString& key)
{
    auto job = std::make_unique<QKeychain::ReadPasswordJob>(m_service);
    job->setKey(key);
    co_await finish(*job);
    if (job->error() == QKeychain::EntryNotFound)
        co_return std::nullopt;
    if (job->error() != QKeychain::NoError)
        fail(*job, QStringLiteral("Secure store read failed: "));
    co_return job->textData();
}

QCoro::Task<> KeychainSecureStore::write(const QString& key, const QString& value)
{
    auto job = std::make_unique<QKeychain::WritePasswordJob>(m_service);
    job->setKey(key);
    job->setTextData(value);
    co_await finish(*job);
    if (job->error() != QKeychain::NoError)
        fail(*job, QStringLiteral("Secure store write failed: "));
}

QCoro::Task<> KeychainSecureStore::remove(const QString& key)
{
    auto job = std::make_unique<QKeychain::DeletePasswordJob>(m_service);
    job->setKey(key);
    co_await finish(*job);
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound)
        fail(*job, QStringLiteral("Secure store delete failed: "));
}
