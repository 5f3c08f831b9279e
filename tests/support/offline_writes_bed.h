#pragma once

#include "dev_backend.h"
#include "platform/backend/backend_client.h"
#include "support/test_support.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <exception>
#include <memory>
#include <utility>

// The stand-in backend and a signed-in backend client for tests of the offline writes, with a
// fresh shop and a fresh local database on demand. Tests start each case offline.
class OfflineWritesBed {
public:
    // options: the stand-in's set-up (a smaller row cap, random ties); the defaults otherwise.
    explicit OfflineWritesBed(DevBackend::Options options = {});
    // Stand-in options that expose paging faults: a row cap of cap and rows that tie on the
    // requested order handed out in random order.
    static DevBackend::Options cappedWithRandomTies(int cap);
    ~OfflineWritesBed();

    // Starts the backend on 127.0.0.1, signs a user in and shares the client; false on failure.
    bool start();
    // A new shop of the signed-in user and an empty local database scoped to it; work offline.
    void freshShop();

    static void goOnline();
    static void goOffline();

    DevBackend& backend() { return *m_backend; }
    const QString& shopId() const { return m_shopId; }
    // The signed-in user's id.
    const QString& userId() const { return m_user; }

    // The id of the shop's item number n: the same within one shop, different across shops
    // (item ids are unique over all shops).
    QString itemId(int n) const;
    // The calls of one backend function that found it, oldest first, as their decoded bodies: a
    // call answered 404 PGRST202 (a parameter the function lacks) ran nothing and is left out.
    QList<QJsonObject> callsOf(const QString& function) const;
    // Every call sent to the function, those that found none too.
    QList<QJsonObject> sentCallsOf(const QString& function) const;
    // The rows of a table on the backend for the current shop.
    QJsonArray serverRows(const QString& table) const;
    // The sync engine's push then a whole-table pull of tables, by direct calls.
    void sync(const QStringList& tables);

private:
    QTemporaryDir m_dir;
    DevBackend::Options m_options;
    int m_dbCount = 0;
    std::unique_ptr<DevBackend> m_backend;
    std::unique_ptr<BackendClient> m_client;
    QString m_user;
    QString m_shopId;
};

// The failure a task ends with when run to its end, or null.
template <typename T>
std::exception_ptr failureOfTask(QCoro::Task<T>&& task)
{
    return failureOf([&] { runTask(std::move(task)); });
}
