#pragma once

#include <QJsonValue>
#include <QString>

// Reads row values leniently, the way shop data arrives from the backend, the local copy and
// typed input.
class RowValue {
public:
    // A number: a JSON number as it is; text parsed as a number literal, and failing that once
    // more after normaliseTypedNumber. Missing, null, unparsable and non-finite values are 0.
    static double number(const QJsonValue& value);
    static double number(const QString& text);

    // The text with typed Myanmar digits made ASCII and the space, comma, no-break space and
    // Myanmar little section sign dropped.
    static QString normaliseTypedNumber(const QString& text);

    // A value as text: missing and null are empty, whole numbers have no fraction.
    static QString text(const QJsonValue& value);
};
