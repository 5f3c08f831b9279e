/*
 * Turns a recorded query into the name and value pairs of a request in the backend's filter
 * grammar. params() goes through the select text, the filters, the order and the window in that
 * sequence, and each filter becomes one pair. valueText() writes a single value and listItems() a
 * comma-separated list; the two call each other for nested values. Nothing is URL-encoded here and
 * no state is kept between calls.
 */
#include "data/remote_query.h"

#include "ground/failures.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QVariant>

#include <algorithm>
#include <cmath>

namespace {

QString _numberText(const QJsonValue& value)
{
    // A whole number held as a 64-bit integer is written from that integer: by way of a double,
    // 9007199254740993 would come out as 9007199254740992.
    const QVariant v = value.toVariant();
    if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int)
        return QString::number(v.toLongLong());
    // 5.0 gives "5" and 2.5 gives "2.5". The bound of 2^53 also keeps the cast to qint64 in range;
    // a larger whole number such as 1e300 takes the last return.
    const double d = value.toDouble();
    // Integral values go without a fraction: an integer column refuses "5.0".
    if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9007199254740992.0)
        return QString::number(static_cast<qint64>(d));
    return QString::number(d, 'g', QLocale::FloatingPointShortest);
}

bool _isComparison(FilterOp op)
{
    switch (op) {
    case FilterOp::eq:
    case FilterOp::neq:
    case FilterOp::gt:
    case FilterOp::gte:
    case FilterOp::lt:
    case FilterOp::lte:
        return true;
    default:
        return false;
    }
}

QString _isValueText(const QJsonValue& value)
{
    if (value.isBool())
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (value.isNull() || value.isUndefined())
        return QStringLiteral("null");
    // Any other value is passed on as it is (the backend also knows not_null and unknown).
    return RemoteQuery::valueText(value);
}

QString _filterParam(const QueryFilter& f)
{
    // For the list 1, 2 an inOp gives "in.(1,2)" and a notOp with the inner name "in" gives
    // "not.in.(1,2)"; with the inner name "cs" it gives "not.cs.{1,2}".
    switch (f.op) {
    case FilterOp::eq:
    case FilterOp::neq:
    case FilterOp::gt:
    case FilterOp::gte:
    case FilterOp::lt:
    case FilterOp::lte:
    case FilterOp::like:
    case FilterOp::ilike:
        return filterOpWireName(f.op) + QLatin1Char('.') + RemoteQuery::valueText(f.value);
    case FilterOp::isOp:
        return QStringLiteral("is.") + _isValueText(f.value);
    case FilterOp::inOp:
        return QStringLiteral("in.(") + RemoteQuery::listItems(f.value) + QLatin1Char(')');
    case FilterOp::orOp:
        // The text of an or filter goes out without quoting or escaping, so it must already be in
        // the backend's grammar.
        return QLatin1Char('(') + f.value.toString() + QLatin1Char(')');
    case FilterOp::notOp: {
        const QString inner = f.innerOp.trimmed();
        QString valuePart;
        if (inner == QLatin1String("in")) {
            // "in" takes its list in parentheses even when negated; braces are the form of
            // array literals (cs, cd, ov...).
            valuePart = QLatin1Char('(') + RemoteQuery::listItems(f.value) + QLatin1Char(')');
        } else if (inner == QLatin1String("is")) {
            valuePart = _isValueText(f.value);
        } else {
            valuePart = RemoteQuery::valueText(f.value);
        }
        return QStringLiteral("not.") + inner + QLatin1Char('.') + valuePart;
    }
    }
    return {};
}

}  // namespace

QString RemoteQuery::valueText(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::String:
        // Unquoted here; listItems() adds quotes, because a comma inside the text would otherwise
        // split the item.
        return value.toString();
    case QJsonValue::Double:
        return _numberText(value);
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Array:
        return QLatin1Char('{') + listItems(value) + QLatin1Char('}');
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        break;
    }
    return QStringLiteral("null");
}

QString RemoteQuery::listItems(const QJsonValue& list)
{
    // A single value where a list is wanted counts as a list of one.
    const QJsonArray items = list.isArray() ? list.toArray()
                             : (list.isNull() || list.isUndefined()) ? QJsonArray{}
                                                                     : QJsonArray{list};
    // Numbers go bare only when the whole list is numbers: [1,2] gives 1,2 but [1,"a"] gives
    // "1","a". An empty list gives an empty text, and so "in.()".
    const bool allNumbers = std::all_of(items.begin(), items.end(), [](const QJsonValue& v) { return v.isDouble(); });
    QStringList parts;
    parts.reserve(items.size());
    for (const QJsonValue& item : items) {
        if (allNumbers) {
            parts.append(_numberText(item));
            continue;
        }
        QString text = valueText(item);
        // Backslashes come first: the other way round, those put before the quotes would be
        // doubled. The item a"b becomes "a\"b".
        text.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
        text.replace(QLatin1Char('"'), QStringLiteral("\\\""));
        parts.append(QLatin1Char('"') + text + QLatin1Char('"'));
    }
    return parts.join(QLatin1Char(','));
}

RemoteQuery::Params RemoteQuery::params(const QuerySpec& spec)
{
    Params params;
    params.append({QStringLiteral("select"), spec.select.isEmpty() ? QStringLiteral("*") : spec.select});

    for (const QueryFilter& f : spec.filters) {
        // Without this check an absent value would go out as the text "null", as in "eq.null".
        if (_isComparison(f.op) && !f.hasValue()) {
            throw ArgumentError(QStringLiteral("DbQuery.%1() on \"%2\" needs a value for column \"%3\"; "
                                               "use isFilter to test for an absent value")
                                    .arg(filterOpWireName(f.op), spec.table, f.column));
        }
        const QString name = f.op == FilterOp::orOp ? QStringLiteral("or") : f.column;
        // Each filter adds its own pair, so a lower and an upper bound on one column both stay.
        params.append({name, _filterParam(f)});
    }

    if (!spec.orders.isEmpty()) {
        QStringList keys;
        keys.reserve(spec.orders.size());
        // Nulls go last in both directions: a descending, then id ascending, gives
        // "a.desc.nullslast,id.asc.nullslast".
        for (const QueryOrder& o : spec.orders)
            keys.append(o.column + (o.ascending ? QStringLiteral(".asc") : QStringLiteral(".desc")) +
                        QStringLiteral(".nullslast"));
        params.append({QStringLiteral("order"), keys.join(QLatin1Char(','))});
    }

    // A window needs both ends and then wins over limit. Both ends count, so 1000 to 1999 gives
    // offset 1000 and limit 1000. The size is worked out in qint64 because 0 to 2147483647 makes
    // 2147483648 rows, more than a 32-bit int holds.
    if (spec.rangeFrom && spec.rangeTo) {
        params.append({QStringLiteral("offset"), QString::number(*spec.rangeFrom)});
        params.append({QStringLiteral("limit"), QString::number(qint64(*spec.rangeTo) - *spec.rangeFrom + 1)});
    } else if (spec.limit) {
        params.append({QStringLiteral("limit"), QString::number(*spec.limit)});
    }
    return params;
}
