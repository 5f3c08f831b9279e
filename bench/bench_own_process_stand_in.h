#pragma once

#include <QJsonArray>
#include <QJsonValue>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <optional>

class BackendClient;

// The stand-in backend in a process of its own: the devbackend executable, started on a free
// port with its test endpoints and a data folder of its own, so that what a benchmark measures of
// its own process (peak memory above all) is the app's alone, not the stand-in's database and
// page cache besides. Makes the bench member and shop, seeds rows over /__test/rows, and hands out
// a client signed in as the member. The process ends with the object.
//
// The executable is found in $TOLVANE_DEVBACKEND, else beside the benchmark's build folder
// (../tools/devbackend/devbackend).
class BenchOwnProcessStandIn {
public:
    BenchOwnProcessStandIn();
    ~BenchOwnProcessStandIn();

    // Starts the process and makes the member and the shop; false with the reason on failure.
    bool start(QString* error);
    // Starts the process over a data folder seeded before (the stand-in's own database, made by
    // a DevBackend with that folder and key), whose member and shop are known.
    bool startOn(const QString& dataDir, const QString& key, const QString& user, const QString& shop, QString* error);

    // Rows into the shop's table, in batches, as /__test/rows stores them (updated_at stamped).
    bool insertRows(const QString& table, const QJsonArray& rows, QString* error);
    // The same for a stand-in another process started (a seeding child), known by its url, key
    // and shop.
    static bool insertRowsAt(const QString& url, const QString& key, const QString& shop, const QString& table,
                             const QJsonArray& rows, QString* error);

    const QString& url() const { return m_url; }
    const QString& key() const { return m_key; }
    const QString& user() const { return m_user; }
    const QString& shop() const { return m_shop; }
    BackendClient& client() const { return *m_client; }
    qint64 processId() const { return m_process.processId(); }

private:
    bool launch(const QString& dataDir, QString* error);
    bool signIn(QString* error);  // a client signed in as the member
    // POSTs a JSON body to /__test/<path> and answers the body of the answer, or none.
    std::optional<QJsonValue> post(const QString& path, const QJsonValue& body, QString* error);
    static std::optional<QJsonValue> postTo(const QString& url, const QString& key, const QString& path,
                                            const QJsonValue& body, QString* error);

    QTemporaryDir m_data;
    QProcess m_process;
    QString m_key;
    QString m_url;
    QString m_user;
    QString m_shop;
    std::unique_ptr<BackendClient> m_client;
};
