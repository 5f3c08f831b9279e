#pragma once

#include "data/query_spec.h"

#include <QList>
#include <QPair>
#include <QString>

// Turns a recorded query into the REST parameters of the backend's read interface
// (select, one parameter per filter, order, offset and limit). Values are left unencoded:
// the backend client percent-encodes every key and value once, "+" included.
class RemoteQuery {
public:
    using Params = QList<QPair<QString, QString>>;

    // Fails with ArgumentError when one of the six comparison filters carries no value;
    // isFilter is the way to test for an absent value.
    static Params params(const QuerySpec& spec);

    // A value in its text form: texts as they are, integral numbers without a fraction,
    // bools as true/false, absent as null, a list as "{" + listItems + "}".
    static QString valueText(const QJsonValue& value);

    // The items of a list joined by ",": plain when every item is a number, otherwise each in
    // double quotes with backslashes and double quotes escaped by a backslash.
    static QString listItems(const QJsonValue& list);
};
