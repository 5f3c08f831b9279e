#pragma once

#include "dev_store.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QWebSocket;
class DevAuth;

// The realtime change feed (/realtime/v1/websocket): Phoenix frames in the 1.0.0 (object) and
// 2.0.0 (array) forms, channel joins with postgres_changes subscriptions checked against the
// caller's token, heartbeats, token updates and leaves. Committed row changes go to the channels
// of the row's shop whose subscriptions match their table, event and filter, and only while the
// channel's member is still an active member of that shop: a removed or deactivated member's
// channel gets a system error and phx_close at the next change instead.
class DevRealtime : public QObject {
    Q_OBJECT
public:
    // shopOf: the shop of an active member, empty otherwise.
    DevRealtime(DevAuth& auth, QString key, std::function<QString(const QString& userId)> shopOf,
                QObject* parent = nullptr);
    ~DevRealtime() override;

    void accept(std::unique_ptr<QWebSocket> socket);
    void publish(const QList<DevStore::Change>& changes);

    // Test hooks: abort every socket (as a network drop would); the channels joined now.
    void dropAllSockets();
    int joinedChannelCount() const;

private:
    struct Subscription {
        qint64 id = 0;
        QString event;
        QString schema;
        QString table;
        QString filter;
    };
    struct Channel {
        QString joinRef;
        QString userId;
        QString shopId;
        QList<Subscription> subs;
    };
    struct Client {
        QWebSocket* socket = nullptr;
        bool arrays = false;  // vsn 2.0.0
        QHash<QString, Channel> channels;  // by topic
    };

    void onMessage(Client* client, const QString& text);
    void send(Client* client, const QJsonValue& joinRef, const QJsonValue& ref, const QString& topic,
              const QString& event, const QJsonObject& payload);
    static bool filterMatches(const QString& filter, const QJsonObject& row);

    DevAuth& m_auth;
    QString m_key;
    std::function<QString(const QString&)> m_shopOf;
    QList<Client*> m_clients;
    qint64 m_nextId = 1000;
};
