#pragma once

#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The operators a recorded filter can carry, in this order.
enum class FilterOp { eq, neq, gt, gte, lt, lte, like, ilike, isOp, inOp, orOp, notOp };

// The operator's name on the backend's filter grammar ("eq", "is", "in", "or", "not"...).
QString filterOpWireName(FilterOp op);

// One recorded filter. `value` is a JSON value: text, number, bool, an array for list filters,
// or null/undefined for "absent". Times travel as UTC ISO-8601 text.
struct QueryFilter {
    FilterOp op = FilterOp::eq;
    QString column;      // empty for an or filter
    QJsonValue value;    // the or text for an or filter
    QString innerOp;     // set only for a not filter: the negated operator's name ("eq", "in", "is"...)

    bool hasValue() const { return !value.isNull() && !value.isUndefined(); }
    bool operator==(const QueryFilter&) const = default;
};

// One embedded related table of a select text and the columns wanted from it.
struct QueryEmbed {
    QString table;
    QStringList columns;

    bool operator==(const QueryEmbed&) const = default;
};

struct QueryOrder {
    QString column;
    bool ascending = false;

    bool operator==(const QueryOrder&) const = default;
};

// A recorded query, the same object for the backend and for the local query engine.
struct QuerySpec {
    QString table;                 // as the caller gave it
    QString select = QStringLiteral("*");
    QList<QueryFilter> filters;    // in call order
    QList<QueryOrder> orders;      // in call order
    std::optional<int> limit;
    std::optional<int> rangeFrom;  // 0-based row window, both ends included
    std::optional<int> rangeTo;

    // The embedded related tables of the select text, in order of first mention
    // ("name,categories(name)" gives categories -> [name]); empty when the text embeds
    // nothing. A later embed of the same name replaces the columns of an earlier one.
    QList<QueryEmbed> embeds() const;

    // The top-level entries of the select text ("name,categories(name)" gives name and
    // categories); nothing when all fields are wanted ("*", blank).
    std::optional<QStringList> projection() const;

    bool operator==(const QuerySpec&) const = default;
};
