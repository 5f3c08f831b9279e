#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>

class QNetworkAccessManager;

// The stand-in backend in a process of its own: the devbackend executable on a fresh data folder,
// with its test endpoints, so that a benchmark's memory figures are the app's alone. The
// executable is taken from $TOLVANE_DEVBACKEND, else from the build's tools folder beside the
// benchmarks. Needs a running Qt application object; everything here waits for its answer.
class BenchStandInProcess {
public:
    BenchStandInProcess();
    ~BenchStandInProcess();
    BenchStandInProcess(const BenchStandInProcess&) = delete;
    BenchStandInProcess& operator=(const BenchStandInProcess&) = delete;

    // Starts the process and waits until it listens; false with errorText() when it did not.
    bool start();
    QString errorText() const { return m_error; }
    QString url() const { return m_url; }
    QString key() const { return m_key; }

    // The stand-in's test helpers; empty texts or false on failure (see errorText()).
    QString createUser(const QString& email, const QString& password);
    QString createShop(const QString& name, const QString& adminUserId);
    QString accessTokenFor(const QString& userId);
    // Rows stamped as the stand-in's own inserts stamp them, sent a few thousand at a time.
    bool insertRows(const QString& shopId, const QString& table, const QJsonArray& rows);

private:
    QJsonObject post(const QString& path, const QJsonObject& body, bool* ok);

    QTemporaryDir m_data;
    QProcess m_process;
    std::unique_ptr<QNetworkAccessManager> m_net;
    QString m_url;
    QString m_key;
    QString m_error;
};
