#pragma once

#include <QJsonValue>
#include <QString>

// Reads row values leniently, the way shop data arrives from the backend, the local copy and
// typed input.
class RowValue {
public:
    // A number, read as F::asDouble reads it: missing, null, unparsable and non-finite are 0.
    static double number(const QJsonValue& value);
    static double number(const QString& text);

    // A value as text: missing and null are empty, whole numbers have no fraction.
    static QString text(const QJsonValue& value);
};
