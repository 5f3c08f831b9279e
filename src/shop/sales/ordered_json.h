#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QList>

// A JSON object written with its keys in the order they were added (QJsonObject sorts them),
// for stored forms whose key order is part of the format.
class OrderedJson {
public:
    void add(const char* key, const QJsonValue& value);
    // A value that is already JSON text (an ordered object or an array of them).
    void addRaw(const char* key, const QByteArray& json);
    QByteArray text() const;

    // "[a,b,...]" of already written JSON texts.
    static QByteArray array(const QList<QByteArray>& items);

private:
    QList<QByteArray> m_parts;
};
