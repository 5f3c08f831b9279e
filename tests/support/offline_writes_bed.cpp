/*
 * Sets up and tears down the process-wide state the offline writes run against: the shared backend
 * client, the local database and the connectivity switch. start() must succeed before freshShop(),
 * which needs the backend and user it made. freshShop() gives a case its own shop and database
 * file, sync() sends the queued writes, and the request and row readers show what reached the
 * backend.
 */
#include "support/offline_writes_bed.h"

#include "data/connectivity_service.h"
#include "data/local_db.h"
#include "data/offline_writes.h"
#include "data/outbox.h"
#include "support/outbox_drain.h"
#include "support/test_support.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUuid>

#include <utility>

DevBackend::Options OfflineWritesBed::cappedWithRandomTies(int cap)
{
    DevBackend::Options o;
    o.maxRows = cap;
    o.randomTies = true;
    return o;
}

OfflineWritesBed::OfflineWritesBed(DevBackend::Options options) : m_options(std::move(options)) {}

OfflineWritesBed::~OfflineWritesBed()
{
    // The shared pointer must go before m_client, which is destroyed after this body has run.
    BackendClient::setShared(nullptr);
    LocalDb::instance().close();
    ConnectivityService::setWorkOffline(false);
}

bool OfflineWritesBed::start()
{
    if (!m_dir.isValid())
        return false;
    m_backend = std::make_unique<DevBackend>(m_options);
    if (!m_backend->start())
        return false;
    m_user = m_backend->createUser(QStringLiteral("owner@example.com"), QStringLiteral("secret-pass-1"));
    m_client = std::make_unique<BackendClient>(m_backend->url(), m_backend->key());
    m_client->setAccessToken(m_backend->accessTokenFor(m_user));
    BackendClient::setShared(m_client.get());
    return true;
}

void OfflineWritesBed::freshShop()
{
    m_shopId = m_backend->createShop(QStringLiteral("Corner Shop"), m_user);
    // A new file name each time (local_0.db, local_1.db, ...) keeps one case's rows out of the
    // next.
    LocalDb::instance().setPath(m_dir.filePath(QStringLiteral("local_%1.db").arg(m_dbCount++)));
    LocalDb::instance().setMeta(QStringLiteral("shop_id"), m_shopId);
    // Hooks set by an earlier case would otherwise still be called in this one.
    OfflineWrites::setShopIdSource({});
    OfflineWrites::setSyncRequester({});
    Outbox::refreshCounts();
    m_backend->clearFaults();
    // Cleared after the shop is made, so the list holds only what the case itself sends.
    m_backend->clearRequests();
    goOffline();
}

void OfflineWritesBed::goOnline()
{
    ConnectivityService::setWorkOffline(false);
    ConnectivityService::reportSuccess();
}

void OfflineWritesBed::goOffline()
{
    ConnectivityService::reportSuccess();
    ConnectivityService::setWorkOffline(true);
}

QString OfflineWritesBed::itemId(int n) const
{
    // A version 5 UUID is a hash of the shop id and the number, so nothing has to be stored to get
    // the same id again. The shop id must parse as a UUID; otherwise the namespace would be the
    // null UUID and the shops would share ids.
    return QUuid::createUuidV5(QUuid(m_shopId), QString::number(n)).toString(QUuid::WithoutBraces);
}

QList<QJsonObject> OfflineWritesBed::callsOf(const QString& function) const
{
    QList<QJsonObject> out;
    for (const auto& r : m_backend->requests()) {
        if (r.path == QStringLiteral("/rest/v1/rpc/") + function && r.status != 404)
            out << QJsonDocument::fromJson(r.body).object();
    }
    return out;
}

QList<QJsonObject> OfflineWritesBed::sentCallsOf(const QString& function) const
{
    QList<QJsonObject> out;
    for (const auto& r : m_backend->requests()) {
        if (r.path == QStringLiteral("/rest/v1/rpc/") + function)
            out << QJsonDocument::fromJson(r.body).object();
    }
    return out;
}

QJsonArray OfflineWritesBed::serverRows(const QString& table) const
{
    return m_backend->rows(table, m_shopId);
}

void OfflineWritesBed::sync(const QStringList& tables)
{
    // Push comes first: the pull then reads what the push created and settles the drops it
    // recorded.
    runTask(OutboxDrain::push());
    runTask(OutboxDrain::pull(tables));
    Outbox::refreshCounts();
}
