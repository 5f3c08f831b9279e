#pragma once

#include <QByteArray>
#include <QJsonObject>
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

    // The named fields of a document as an object: exactly what a full decode gives, less the
    // other fields (those the document lacks stay absent). Only the named fields' text is
    // parsed; a document the reader cannot follow is decoded whole.
    QJsonObject pick(const char* doc, qsizetype size) const;

    // Where one field stands in a document, as located by locate().
    struct Field {
        enum class Kind : quint8 { absent, text, value };
        Kind kind = Kind::absent;
        qsizetype begin = 0;  // text: the bytes between the quotes, which hold no escape
        qsizetype end = 0;
        QJsonValue value;  // value: the decoded number, flag, null, object or array
    };
    // The fields (one per name, in order) without decoding their texts: read() gives a text
    // field the value QString::fromUtf8 makes of its bytes. False when read() decodes the
    // document whole instead (no object, malformed, a wanted text or any key with escapes);
    // fields are then of no use.
    bool locate(const char* doc, qsizetype size, QList<Field>& fields) const;

private:
    // One walk over the document's top-level fields: text(index, begin, end) for a wanted text
    // without escapes, value(index, decoded) for any other wanted value. False as for locate().
    // With Spans, nothing is decoded: value(index, begin, end) gets every wanted value's bytes
    // as written (a text with its quotes and escapes), and text is not called.
    template <bool Spans, typename OnText, typename OnValue>
    bool scan(const char* doc, qsizetype size, OnText&& text, OnValue&& value) const;
    int indexOf(const char* key, qsizetype size) const;

    QStringList m_names;
    QList<QByteArray> m_utf8;
    QList<QByteArray> m_keyTexts;  // each name as a JSON key with its colon: "name":
    bool m_plainNames = true;      // no name needs escapes in JSON
    quint64 m_lengths = 0;  // bit n set when a name is n bytes long (names of 63 bytes or more: bit 63)
};
