#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

// Copies stored row documents (the JSON text the store keeps for every row) into a REST answer
// as they are, keeping only the asked-for columns under their answer names, absent columns as
// null: the answer a read of plain columns (or "*") gives, without decoding every row into an
// object, shaping it and writing it out again.
//
// A document is copied only when its text is a JSON object this reader checks completely:
// valid UTF-8 and JSON syntax, keys without escapes in strictly ascending order (so none
// repeats), no escaped lone surrogates, nesting at most 32 deep and numbers of at most 32
// characters with an exponent of at most two digits (values the JSON reader keeps as they are
// written). Anything else is left to the caller, which shapes that row the general way.
class DevDocSplice {
public:
    struct Field {
        QString outKey;  // the key in the answer
        QString column;  // the key in the stored document
    };

    // The answer's keys must differ from one another.
    explicit DevDocSplice(const QList<Field>& fields);

    // Appends the answer's object for one stored document to out. False, with out unchanged,
    // when the document is not one this copies.
    bool appendObject(QByteArrayView doc, QByteArray& out) const;

private:
    struct Prepared {
        QByteArray column;  // UTF-8
        QByteArray head;    // "\"outKey\":", escaped as JSON
    };
    QList<Prepared> m_fields;  // in the order of their answer keys
    bool m_columnsAscend = true;  // their columns ascend too (plain columns, "*")
};
