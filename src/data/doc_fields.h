#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

// Reads a few top-level fields of a stored row document (compact JSON text, as kept in a
// mirrored row's "doc") without decoding the rest of it: the fields come out exactly as a full
// decode with QJsonDocument would give them (numbers as doubles, texts unescaped, objects and
// arrays decoded; a repeated key gives its last value).
//
// The reader walks the text once; values of other keys are skipped, not decoded. A document it
// cannot follow (not an object, malformed) is decoded whole instead, so the result never
// differs from a full decode.
class DocFields {
public:
    explicit DocFields(const QStringList& names);

    const QStringList& names() const { return m_names; }

    // Fills values (one per name, in order): the field's value, or undefined when the document
    // has no such field (or is no JSON object).
    void read(const char* doc, qsizetype size, QList<QJsonValue>& values) const;

private:
    bool scan(const char* doc, qsizetype size, QList<QJsonValue>& values) const;
    int indexOf(const char* key, qsizetype size) const;

    QStringList m_names;
    QList<QByteArray> m_utf8;
    quint64 m_lengths = 0;  // bit n set when a name is n bytes long (names of 63 bytes or more: bit 63)
};
