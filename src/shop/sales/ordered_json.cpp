/*
 * Writes JSON objects and arrays by joining finished pieces of text. Each add turns a key and a
 * value into one piece, and text puts the pieces between braces in the order they came. Qt still
 * does the quoting and escaping.
 */
#include "shop/sales/ordered_json.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

QByteArray _valueText(const QJsonValue& value)
{
    // A scalar has no document of its own: write it inside an array and take the brackets off.
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    // For the text x the wrapped form is ["x"]; dropping the first and last byte leaves "x".
    return wrapped.mid(1, wrapped.size() - 2);
}

QByteArray _keyText(const char* key) { return _valueText(QJsonValue(QString::fromUtf8(key))); }

}  // namespace

void OrderedJson::add(const char* key, const QJsonValue& value)
{
    m_parts.append(_keyText(key) + ':' + _valueText(value));
}

// The text goes in unchecked, so json must be one complete JSON value.
void OrderedJson::addRaw(const char* key, const QByteArray& json) { m_parts.append(_keyText(key) + ':' + json); }

QByteArray OrderedJson::text() const
{
    QByteArray out("{");
    for (qsizetype i = 0; i < m_parts.size(); ++i) {
        if (i > 0)
            out += ',';
        out += m_parts[i];
    }
    return out + '}';
}

QByteArray OrderedJson::array(const QList<QByteArray>& items)
{
    QByteArray out("[");
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (i > 0)
            out += ',';
        out += items[i];
    }
    return out + ']';
}
