#include "data/local_query.h"

#include "data/doc_fields.h"
#include "data/local_db.h"
#include "data/offline_unavailable.h"
#include "data/sqlite_db.h"
#include "data/sqlite_error.h"
#include "data/sync_tables.h"
#include "ground/failures.h"
#include "ground/iso_time.h"
#include "ground/row_value.h"

#include <QByteArrayView>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

namespace {

// Related rows are read in batches of keys, well below SQLite's limit on bound parameters.
constexpr qsizetype kEmbedKeyBatch = 500;

const char kLikeFunction[] = "tolvane_like";

bool _isAbsent(const QJsonValue& value) { return value.isNull() || value.isUndefined(); }

// SQL's three truth values: a comparison with an absent side is unknown.
enum class Truth { no, yes, unknown };

Truth _truth(bool value) { return value ? Truth::yes : Truth::no; }

Truth _negate(Truth t)
{
    switch (t) {
    case Truth::yes: return Truth::no;
    case Truth::no: return Truth::yes;
    case Truth::unknown: break;
    }
    return Truth::unknown;
}

// A flag read from any value: absent gives nothing; a number is true unless 0; a text is
// "true"/"1" or "false"/"0" in any case, anything else nothing.
std::optional<bool> _asBool(const QJsonValue& value)
{
    if (_isAbsent(value))
        return std::nullopt;
    if (value.isBool())
        return value.toBool();
    if (value.isDouble())
        return value.toDouble() != 0.0;
    const QString text = RowValue::text(value).toLower();
    if (text == QLatin1String("true") || text == QLatin1String("1"))
        return true;
    if (text == QLatin1String("false") || text == QLatin1String("0"))
        return false;
    return std::nullopt;
}

// The operator of an or term or of a not filter, read by its name; any unknown name is "is".
FilterOp _opByName(QStringView name)
{
    static const QHash<QString, FilterOp> ops{
        {QStringLiteral("eq"), FilterOp::eq},     {QStringLiteral("neq"), FilterOp::neq},
        {QStringLiteral("gt"), FilterOp::gt},     {QStringLiteral("gte"), FilterOp::gte},
        {QStringLiteral("lt"), FilterOp::lt},     {QStringLiteral("lte"), FilterOp::lte},
        {QStringLiteral("like"), FilterOp::like}, {QStringLiteral("ilike"), FilterOp::ilike},
        {QStringLiteral("in"), FilterOp::inOp},
    };
    return ops.value(name.trimmed().toString(), FilterOp::isOp);
}

QueryFilter _innerOf(const QueryFilter& notFilter)
{
    return QueryFilter{_opByName(notFilter.innerOp), notFilter.column, notFilter.value, {}};
}

// The terms of an or filter; an "in" term cannot be written in an or text, so it fails.
QList<QueryFilter> _orTerms(const QueryFilter& orFilter)
{
    const QList<QueryFilter> terms = parseOrString(RowValue::text(orFilter.value));
    for (const QueryFilter& term : terms) {
        if (term.op == FilterOp::inOp)
            throw ArgumentError(QStringLiteral("The or filter \"%1\" holds an \"in\" term, which cannot be read offline")
                                    .arg(RowValue::text(orFilter.value)));
    }
    return terms;
}

// A list filter's items; a single value counts as a list of one.
QJsonArray _listOf(const QJsonValue& value)
{
    if (value.isArray())
        return value.toArray();
    if (_isAbsent(value))
        return {};
    return QJsonArray{value};
}

// Whether a text may read as a finite number: the library's reading needs a digit, a sign (the
// minus sign U+2212 included) or a point as the first character after white space, so other
// texts are not handed to it.
bool _mayBeNumber(const QString& text)
{
    for (const QChar c : text) {
        if (c.isSpace())
            continue;
        const char16_t u = c.unicode();
        return (u >= u'0' && u <= u'9') || u == u'+' || u == u'-' || u == u'.' || u == u'\u2212';
    }
    return false;
}

std::optional<double> _numberOfText(const QString& text)
{
    if (!_mayBeNumber(text))
        return std::nullopt;
    bool ok = false;
    const double d = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(d))
        return std::nullopt;
    return d;
}

std::optional<double> _numberOf(const QJsonValue& value)
{
    if (value.isDouble())
        return value.toDouble();
    if (!value.isString())
        return std::nullopt;
    return _numberOfText(value.toString());
}

// One value prepared for comparing, so that a sort reads each value's forms once.
struct SortKey {
    bool absent = true;
    bool isNumber = false;             // a JSON number
    std::optional<qint64> instant;     // a date-time text, in microseconds
    std::optional<double> number;      // a JSON number or a numeric text
    QString text;                      // left empty for a JSON number: see _textOfKey
};

SortKey _keyOf(const QJsonValue& value)
{
    SortKey key;
    if (_isAbsent(value))
        return key;
    key.absent = false;
    if (value.isDouble()) {
        // A number's text is needed only against a text that is no number: made then.
        key.isNumber = true;
        key.number = value.toDouble();
        return key;
    }
    if (value.isString()) {
        key.text = value.toString();
        key.number = _numberOfText(key.text);
        key.instant = IsoTime::parseMicros(key.text);
        return key;
    }
    key.text = RowValue::text(value);
    return key;
}

// The text a key compares by: a JSON number's is its written form.
QString _textOfKey(const SortKey& key)
{
    return key.isNumber ? RowValue::text(QJsonValue(*key.number)) : key.text;
}

template <typename T>
int _order(const T& a, const T& b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

std::optional<int> _compareKeys(const SortKey& a, const SortKey& b)
{
    if (a.absent || b.absent)
        return std::nullopt;
    if (a.isNumber && b.isNumber)
        return _order(*a.number, *b.number);
    if (a.instant && b.instant)
        return _order(*a.instant, *b.instant);
    if (a.number && b.number)
        return _order(*a.number, *b.number);
    const int c = _textOfKey(a).compare(_textOfKey(b));
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// Equality of a row's field with a filter's value: by number when the field is a number and
// the value reads as one (the backend compares numeric columns by value), else by text.
bool _sameValue(const QJsonValue& field, const QJsonValue& value)
{
    if (field.isDouble()) {
        if (const auto number = _numberOf(value))
            return field.toDouble() == *number;
    }
    return RowValue::text(field) == RowValue::text(value);
}

// A filter made ready for many rows: the terms of an or and the inner filter of a not read
// once, the value's forms computed once.
struct FilterNode {
    FilterOp op = FilterOp::eq;
    QString column;
    QJsonValue value;
    QList<FilterNode> kids;  // the inner filter of a not, the terms of an or
    SortKey valueKey;        // gt, gte, lt, lte
    QJsonArray items;        // in
    int field = -1;          // the column's place among a field program's fields
};

FilterNode _compile(const QueryFilter& f)
{
    FilterNode node{f.op, f.column, f.value, {}, {}, {}};
    if (f.op == FilterOp::notOp) {
        node.kids << _compile(_innerOf(f));
    } else if (f.op == FilterOp::orOp) {
        for (const QueryFilter& term : _orTerms(f))
            node.kids << _compile(term);
    } else if (f.op == FilterOp::inOp) {
        node.items = _listOf(f.value);
    } else {
        node.valueKey = _keyOf(f.value);
    }
    return node;
}

// The filter's truth for one row; fieldOf gives the row's value of a node's column.
template <typename FieldOf>
Truth _evaluate(const FieldOf& fieldOf, const FilterNode& f)
{
    if (f.op == FilterOp::notOp)
        return _negate(_evaluate(fieldOf, f.kids.first()));
    if (f.op == FilterOp::orOp) {
        Truth result = Truth::no;
        for (const FilterNode& term : f.kids) {
            const Truth t = _evaluate(fieldOf, term);
            if (t == Truth::yes)
                return Truth::yes;
            if (t == Truth::unknown)
                result = Truth::unknown;
        }
        return result;
    }

    const QJsonValue& field = fieldOf(f);
    const bool fieldAbsent = _isAbsent(field);
    const bool hasValue = !_isAbsent(f.value);
    switch (f.op) {
    case FilterOp::inOp: {
        if (f.items.isEmpty())
            return Truth::no;
        if (fieldAbsent)
            return Truth::unknown;
        bool sawAbsent = false;
        for (const QJsonValue& item : f.items) {
            if (_isAbsent(item))
                sawAbsent = true;
            else if (_sameValue(field, item))
                return Truth::yes;
        }
        return sawAbsent ? Truth::unknown : Truth::no;
    }
    case FilterOp::isOp: {
        if (!hasValue)
            return _truth(fieldAbsent);
        const std::optional<bool> wanted = _asBool(f.value);
        if (!wanted)
            return Truth::unknown;
        return _truth(_asBool(field) == wanted);
    }
    case FilterOp::like:
    case FilterOp::ilike:
        if (fieldAbsent || !hasValue)
            return Truth::unknown;
        return _truth(likeMatches(RowValue::text(field), RowValue::text(f.value), f.op == FilterOp::ilike));
    case FilterOp::gt:
    case FilterOp::gte:
    case FilterOp::lt:
    case FilterOp::lte: {
        const std::optional<int> c = _compareKeys(_keyOf(field), f.valueKey);
        if (!c)
            return Truth::unknown;
        if (f.op == FilterOp::gt)
            return _truth(*c > 0);
        if (f.op == FilterOp::gte)
            return _truth(*c >= 0);
        if (f.op == FilterOp::lt)
            return _truth(*c < 0);
        return _truth(*c <= 0);
    }
    case FilterOp::eq:
    case FilterOp::neq: {
        const bool wantEqual = f.op == FilterOp::eq;
        if (!hasValue)
            return _truth(wantEqual == fieldAbsent);
        if (fieldAbsent)
            return Truth::unknown;
        const bool same = (field.isBool() || f.value.isBool()) ? _asBool(field) == _asBool(f.value)
                                                               : _sameValue(field, f.value);
        return _truth(same == wantEqual);
    }
    case FilterOp::orOp:
    case FilterOp::notOp:
        break;
    }
    return Truth::unknown;
}

// ---- SQL ----

struct Clause {
    QString sql;
    QList<SqlValue> args;
};

// The catalogue's own spelling of a promoted column, so that only catalogue names reach SQL.
const SyncColumn* _promoted(const SyncTable& table, const QString& column)
{
    for (const SyncColumn& c : table.columns) {
        if (c.name == column)
            return &c;
    }
    return nullptr;
}

std::optional<Clause> _sqlClause(const SyncTable& table, const QueryFilter& f)
{
    if (f.op == FilterOp::notOp) {
        std::optional<Clause> inner = _sqlClause(table, _innerOf(f));
        if (!inner)
            return std::nullopt;
        return Clause{QStringLiteral("NOT (") + inner->sql + QLatin1Char(')'), inner->args};
    }
    if (f.op == FilterOp::orOp) {
        const QList<QueryFilter> terms = _orTerms(f);
        if (terms.isEmpty())
            return std::nullopt;
        Clause joined;
        QStringList parts;
        for (const QueryFilter& term : terms) {
            std::optional<Clause> c = _sqlClause(table, term);
            if (!c)
                return std::nullopt;
            parts << c->sql;
            joined.args << c->args;
        }
        joined.sql = QLatin1Char('(') + parts.join(QStringLiteral(" OR ")) + QLatin1Char(')');
        return joined;
    }

    const SyncColumn* column = _promoted(table, f.column);
    if (!column)
        return std::nullopt;
    const QString& name = column->name;
    const auto encoded = [&](const QJsonValue& v) { return LocalDb::encodeValue(column->type, v); };

    switch (f.op) {
    case FilterOp::eq:
        if (!f.hasValue())
            return Clause{name + QStringLiteral(" IS NULL"), {}};
        return Clause{name + QStringLiteral(" = ?"), {encoded(f.value)}};
    case FilterOp::isOp: {
        if (!f.hasValue())
            return Clause{name + QStringLiteral(" IS NULL"), {}};
        // "IS" keeps absent values false rather than unknown, as the backend's IS TRUE does,
        // so a negated test keeps them; a value that is no flag matches nothing.
        const SqlValue value = encoded(f.value);
        return Clause{name + (isSqlNull(value) ? QStringLiteral(" = ?") : QStringLiteral(" IS ?")), {value}};
    }
    case FilterOp::neq:
        if (!f.hasValue())
            return Clause{name + QStringLiteral(" IS NOT NULL"), {}};
        return Clause{name + QStringLiteral(" != ?"), {encoded(f.value)}};
    case FilterOp::gt:
        return Clause{name + QStringLiteral(" > ?"), {encoded(f.value)}};
    case FilterOp::gte:
        return Clause{name + QStringLiteral(" >= ?"), {encoded(f.value)}};
    case FilterOp::lt:
        return Clause{name + QStringLiteral(" < ?"), {encoded(f.value)}};
    case FilterOp::lte:
        return Clause{name + QStringLiteral(" <= ?"), {encoded(f.value)}};
    case FilterOp::like:
    case FilterOp::ilike: {
        const SqlValue pattern = f.hasValue() ? SqlValue(RowValue::text(f.value)) : SqlValue(std::monostate{});
        return Clause{QStringLiteral("%1(%2, ?, %3)")
                          .arg(QLatin1String(kLikeFunction), name,
                               f.op == FilterOp::ilike ? QStringLiteral("1") : QStringLiteral("0")),
                      {pattern}};
    }
    case FilterOp::inOp: {
        const QJsonArray items = _listOf(f.value);
        if (items.isEmpty())
            return Clause{QStringLiteral("0 = 1"), {}};
        Clause c;
        QStringList marks;
        for (const QJsonValue& item : items) {
            marks << QStringLiteral("?");
            c.args << encoded(item);
        }
        c.sql = name + QStringLiteral(" IN (") + marks.join(QStringLiteral(", ")) + QLatin1Char(')');
        return c;
    }
    case FilterOp::orOp:
    case FilterOp::notOp:
        break;
    }
    return std::nullopt;
}

void _sqlLike(sqlite3_context* context, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const auto text = [](sqlite3_value* v) {
        const auto* bytes = reinterpret_cast<const char*>(sqlite3_value_text(v));
        return QString::fromUtf8(bytes, sqlite3_value_bytes(v));
    };
    const bool caseInsensitive = sqlite3_value_int(argv[2]) != 0;
    sqlite3_result_int(context, likeMatches(text(argv[0]), text(argv[1]), caseInsensitive) ? 1 : 0);
}

Row _decode(QByteArrayView doc) { return QJsonDocument::fromJson(QByteArray::fromRawData(doc.data(), doc.size())).object(); }

// Makes the answer's rows from their documents. A plain list of columns (no "*", nothing
// embedded) has just those fields read out of each document's text, which gives the very row a
// whole decode followed by dropping the other fields would give, at a fraction of the cost;
// anything else is decoded whole.
class LocalQueryRowMaker {
public:
    explicit LocalQueryRowMaker(const QuerySpec& spec)
    {
        const std::optional<QStringList> projection = spec.projection();
        if (!projection || projection->contains(QStringLiteral("*")) || !spec.embeds().isEmpty())
            return;
        QStringList names;
        for (const QString& entry : *projection) {
            if (!names.contains(entry))
                names << entry;
        }
        m_fields.emplace(names);
    }

    // True when rows come out with the named columns only.
    bool picks() const { return m_fields.has_value(); }

    Row operator()(QByteArrayView doc) const
    {
        return m_fields ? m_fields->pick(doc.data(), doc.size()) : _decode(doc);
    }

private:
    std::optional<DocFields> m_fields;
};

// ---- Field steps inside SQLite ----
//
// Filters on fields that are not promoted, and then every order, read the row's document. They
// run inside SQLite, through two row functions that carry the compiled steps as a bound pointer:
// tolvane_keep(program, doc) answers whether the row passes the field filters, and
// tolvane_key(program, doc, n) gives the row's key for order n, compared by the collation
// tolvane_order. Both read only the fields they need from the document and judge them with the
// very rules above (_evaluate, _compareKeys), so the answer is the one an in-memory pass over
// decoded rows would give, but only the rows of the window are ever decoded.

const char kKeepFunction[] = "tolvane_keep";
const char kKeyFunction[] = "tolvane_key";
const char kOrderCollation[] = "tolvane_order";
const char kProgramType[] = "tolvane_field_program";

// Marks in the header of a sort key.
constexpr int kKeyIsNumber = 1;    // a JSON number
constexpr int kKeyHasNumber = 2;   // a number or a numeric text
constexpr int kKeyHasInstant = 4;  // an ISO-8601 date-time text
constexpr qsizetype kKeyHeader = 1 + 16 + 16;

// The rows a window over ordered rows can still take. A window of the first n rows (its offset
// included) takes, by the first order, only rows that rank no worse than the n-th best row seen
// so far: a row ranking strictly worse can never reach it, so it is left out before its sort key
// is ever made. Ranks are kept while the first order's values are numbers (JSON numbers or
// numeric texts, which the comparator orders by value) or absent (last in both directions);
// at the first value of another kind the cut stops for the rest of the run.
class WindowCut {
public:
    WindowCut() = default;
    WindowCut(qint64 rows, bool ascending) : m_rows(rows), m_ascending(ascending), m_active(rows > 0 && rows <= kMaxRows) {}

    bool active() const { return m_active; }

    // Whether a row whose first order value is value may still reach the window; counted is
    // false for a row already seen (it is not counted twice).
    bool admits(const QJsonValue& value, bool counted)
    {
        double rank = std::numeric_limits<double>::infinity();
        if (!_isAbsent(value)) {
            const std::optional<double> number = _numberOf(value);
            if (!number) {
                m_active = false;
                return true;
            }
            rank = m_ascending ? *number : -*number;
        }
        if (qsizetype(m_worst.size()) < m_rows) {
            if (counted) {
                m_worst.push_back(rank);
                std::push_heap(m_worst.begin(), m_worst.end());
            }
            return true;
        }
        if (rank > m_worst.front())
            return false;
        if (counted && rank < m_worst.front()) {
            std::pop_heap(m_worst.begin(), m_worst.end());
            m_worst.back() = rank;
            std::push_heap(m_worst.begin(), m_worst.end());
        }
        return true;
    }

private:
    static constexpr qint64 kMaxRows = 5000;  // beyond, the cut would cost more than it saves

    qint64 m_rows = 0;
    bool m_ascending = true;
    bool m_active = false;
    std::vector<double> m_worst;  // the best ranks seen so far, as a heap with the worst on top
};

struct FieldProgram {
    DocFields fields;          // every field the filters and the orders read
    QList<FilterNode> filters;
    QList<int> orderFields;    // each order's place in fields
    mutable WindowCut cut;     // with a window over ordered rows
    mutable QList<QJsonValue> values;
    mutable QByteArray lastDoc;        // the remembered document values were read from
    mutable bool haveValues = false;   // values are lastDoc's
    mutable bool freshValues = false;  // values were read from a document other than the remembered one
    mutable QByteArray keyBuffer;      // a sort key being made; keeps its room from row to row

    // The fields of doc. SQLite asks the filter and then each order key of one row in turn:
    // the document of a row the filter keeps is remembered, so the row's fields are read once
    // for all of them. The many rows the filter leaves out are never copied.
    const QList<QJsonValue>& valuesOf(const char* doc, int size, bool remember) const
    {
        if (haveValues && lastDoc.size() == size && std::memcmp(lastDoc.constData(), doc, size_t(size)) == 0) {
            freshValues = false;
            return values;
        }
        fields.read(doc, size, values);
        haveValues = false;
        freshValues = true;
        if (remember)
            rememberDoc(doc, size);
        return values;
    }

    // values belong to doc from now on.
    void rememberDoc(const char* doc, int size) const
    {
        lastDoc.resize(size);  // keeps its room from row to row
        std::memcpy(lastDoc.data(), doc, size_t(size));
        haveValues = true;
    }
};

// Numbers each node's column by its place in names, adding new ones.
void _resolveFields(FilterNode& node, QStringList& names)
{
    if (node.op == FilterOp::notOp || node.op == FilterOp::orOp) {
        for (FilterNode& kid : node.kids)
            _resolveFields(kid, names);
        return;
    }
    qsizetype at = names.indexOf(node.column);
    if (at < 0) {
        at = names.size();
        names << node.column;
    }
    node.field = int(at);
}

quint64 _readHex(const char* p)
{
    quint64 bits = 0;
    for (int i = 0; i < 16; ++i) {
        const char c = p[i];
        bits = (bits << 4) | quint64(c <= '9' ? c - '0' : c - 'a' + 10);
    }
    return bits;
}

const char kKeyDigits[] = "0123456789abcdef";

// Appends the UTF-16 code units of text as hexadecimal, so that comparing those bytes orders
// the texts as QString does.
void _appendHexUnits(QByteArray& out, const QString& text)
{
    const qsizetype from = out.size();
    out.resize(from + text.size() * 4);
    char* p = out.data() + from;
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        *p++ = kKeyDigits[(unit >> 12) & 0xf];
        *p++ = kKeyDigits[(unit >> 8) & 0xf];
        *p++ = kKeyDigits[(unit >> 4) & 0xf];
        *p++ = kKeyDigits[unit & 0xf];
    }
}

// A sort key as text, written into out: a mark of its forms, the number's bits, the instant,
// then the text (_appendHexUnits). A JSON number carries no text: its written form follows from
// its bits, and the collation makes it in the rare comparison that needs it.
void _keyText(const SortKey& key, QByteArray& out)
{
    out.resize(kKeyHeader);
    char* p = out.data();
    int marks = 0;
    if (key.isNumber)
        marks |= kKeyIsNumber;
    if (key.number)
        marks |= kKeyHasNumber;
    if (key.instant)
        marks |= kKeyHasInstant;
    *p++ = char('A' + marks);
    quint64 numberBits = 0;
    if (key.number) {
        const double d = *key.number;
        std::memcpy(&numberBits, &d, sizeof d);
    }
    const quint64 instantBits = key.instant ? quint64(*key.instant) : 0;
    for (int shift = 60; shift >= 0; shift -= 4)
        *p++ = kKeyDigits[(numberBits >> shift) & 0xf];
    for (int shift = 60; shift >= 0; shift -= 4)
        *p++ = kKeyDigits[(instantBits >> shift) & 0xf];
    if (!key.isNumber)
        _appendHexUnits(out, key.text);
}

int _compareKeyTexts(void*, int sizeA, const void* a, int sizeB, const void* b)
{
    const auto* pa = static_cast<const char*>(a);
    const auto* pb = static_cast<const char*>(b);
    if (sizeA < kKeyHeader || sizeB < kKeyHeader) {  // never made by tolvane_key: plain bytes
        const int c = std::memcmp(pa, pb, size_t(std::min(sizeA, sizeB)));
        return c != 0 ? c : sizeA - sizeB;
    }
    const int marksA = pa[0] - 'A';
    const int marksB = pb[0] - 'A';
    const auto number = [](const char* p) {
        const quint64 bits = _readHex(p + 1);
        double d = 0;
        std::memcpy(&d, &bits, sizeof d);
        return d;
    };
    const auto instant = [](const char* p) { return qint64(_readHex(p + 17)); };
    if ((marksA & kKeyIsNumber) && (marksB & kKeyIsNumber))
        return _order(number(pa), number(pb));
    if ((marksA & kKeyHasInstant) && (marksB & kKeyHasInstant))
        return _order(instant(pa), instant(pb));
    if ((marksA & kKeyHasNumber) && (marksB & kKeyHasNumber))
        return _order(number(pa), number(pb));
    // By text; a JSON number's text is made from its bits.
    QByteArray madeA;
    QByteArray madeB;
    const auto textOf = [&number](const char* p, int size, int marks, QByteArray& made) {
        if (!(marks & kKeyIsNumber))
            return QByteArrayView(p + kKeyHeader, size - kKeyHeader);
        _appendHexUnits(made, RowValue::text(QJsonValue(number(p))));
        return QByteArrayView(made);
    };
    const QByteArrayView textA = textOf(pa, sizeA, marksA, madeA);
    const QByteArrayView textB = textOf(pb, sizeB, marksB, madeB);
    const int c = std::memcmp(textA.data(), textB.data(), size_t(std::min(textA.size(), textB.size())));
    if (c != 0)
        return c < 0 ? -1 : 1;
    return _order(textA.size(), textB.size());
}

const FieldProgram* _programOf(sqlite3_value* value)
{
    return static_cast<const FieldProgram*>(sqlite3_value_pointer(value, kProgramType));
}

void _sqlKeep(sqlite3_context* context, int, sqlite3_value** argv)
{
    const FieldProgram* program = _programOf(argv[0]);
    if (!program) {
        sqlite3_result_error(context, "tolvane_keep needs the engine's field program", -1);
        return;
    }
    if (sqlite3_value_int(argv[2]) == 0) {  // another condition refuses the row
        sqlite3_result_int(context, 0);
        return;
    }
    const auto* doc = reinterpret_cast<const char*>(sqlite3_value_text(argv[1]));
    const int size = sqlite3_value_bytes(argv[1]);
    const char* text = doc ? doc : "";
    const int length = doc ? size : 0;
    const QList<QJsonValue>& values = program->valuesOf(text, length, false);
    const auto fieldOf = [&values](const FilterNode& f) -> const QJsonValue& { return values.at(f.field); };
    for (const FilterNode& f : program->filters) {
        if (_evaluate(fieldOf, f) != Truth::yes) {
            sqlite3_result_int(context, 0);
            return;
        }
    }
    // The filters hold, and so do the other conditions (the third argument): the row is one of
    // the answer's, and one that cannot reach the window is left out here too.
    if (program->cut.active()
        && !program->cut.admits(values.at(program->orderFields.first()), program->freshValues)) {
        sqlite3_result_int(context, 0);
        return;
    }
    if (program->freshValues)
        program->rememberDoc(text, length);
    sqlite3_result_int(context, 1);
}

void _sqlKey(sqlite3_context* context, int, sqlite3_value** argv)
{
    const FieldProgram* program = _programOf(argv[0]);
    const qint64 order = sqlite3_value_int64(argv[2]);
    if (!program || order < 0 || order >= program->orderFields.size()) {
        sqlite3_result_error(context, "tolvane_key needs the engine's field program", -1);
        return;
    }
    const auto* doc = reinterpret_cast<const char*>(sqlite3_value_text(argv[1]));
    const int size = sqlite3_value_bytes(argv[1]);
    const QList<QJsonValue>& values = program->valuesOf(doc ? doc : "", doc ? size : 0, true);
    const SortKey key = _keyOf(values.at(program->orderFields.at(order)));
    if (key.absent) {
        sqlite3_result_null(context);
        return;
    }
    QByteArray& text = program->keyBuffer;
    _keyText(key, text);
    sqlite3_result_text64(context, text.constData(), sqlite3_uint64(text.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
}

// The wanted columns of a related row, in the wanted order; "*" wants them all.
Row _pick(const Row& related, const QStringList& columns)
{
    if (columns.contains(QStringLiteral("*")))
        return related;
    Row picked;
    for (const QString& column : columns) {
        const auto it = related.constFind(column);
        if (it != related.constEnd())
            picked.insert(column, *it);
    }
    return picked;
}

void _attachEmbeds(const SyncTable& table, const QuerySpec& spec, const Rows& source, Rows& projected, LocalDb& db)
{
    for (const QueryEmbed& embed : spec.embeds()) {
        const auto fk = std::find_if(table.foreignKeys.begin(), table.foreignKeys.end(),
                                     [&](const auto& pair) { return pair.second == embed.table; });
        const SyncTable* related = findSyncTable(embed.table);
        if (fk == table.foreignKeys.end() || !related)
            continue;
        const QString& fkColumn = fk->first;

        QStringList keys;
        QSet<QString> seen;
        for (const Row& row : source) {
            const QJsonValue value = row.value(fkColumn);
            if (_isAbsent(value))
                continue;
            const QString key = RowValue::text(value);
            if (key.isEmpty() || seen.contains(key))
                continue;
            seen.insert(key);
            keys << key;
        }
        if (keys.isEmpty())
            continue;

        QHash<QString, Row> byKey;
        for (qsizetype from = 0; from < keys.size(); from += kEmbedKeyBatch) {
            QuerySpec lookup;
            lookup.table = related->name;
            lookup.filters << QueryFilter{FilterOp::inOp, related->pk,
                                          QJsonArray::fromStringList(keys.mid(from, kEmbedKeyBatch)), {}};
            for (const Row& row : runLocalQuery(lookup, db))
                byKey.insert(RowValue::text(row.value(related->pk)), row);
        }

        for (qsizetype i = 0; i < projected.size(); ++i) {
            const QJsonValue value = source.at(i).value(fkColumn);
            if (_isAbsent(value))
                continue;
            const auto it = byKey.constFind(RowValue::text(value));
            if (it != byKey.constEnd())
                projected[i].insert(embed.table, _pick(*it, embed.columns));
        }
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------------

QList<QueryFilter> parseOrString(const QString& text)
{
    QList<QueryFilter> filters;
    const QStringList terms = text.split(QLatin1Char(','));
    for (const QString& term : terms) {
        const QStringList pieces = term.split(QLatin1Char('.'));
        if (pieces.size() < 3)
            continue;
        QueryFilter f;
        f.column = pieces.at(0).trimmed();
        f.op = _opByName(pieces.at(1));
        const QString value = pieces.mid(2).join(QLatin1Char('.'));
        if (value == QLatin1String("null"))
            f.value = QJsonValue();
        else if (value == QLatin1String("true"))
            f.value = true;
        else if (value == QLatin1String("false"))
            f.value = false;
        else
            f.value = value;
        filters << f;
    }
    return filters;
}

bool matchesFilter(const Row& row, const QueryFilter& filter)
{
    return _evaluate([&row](const FilterNode& f) { return row.value(f.column); }, _compile(filter)) == Truth::yes;
}

std::optional<int> compareValues(const QJsonValue& a, const QJsonValue& b)
{
    if (_isAbsent(a) || _isAbsent(b))
        return std::nullopt;
    return _compareKeys(_keyOf(a), _keyOf(b));
}

bool likeMatches(const QString& text, const QString& pattern, bool caseInsensitive)
{
    // A query uses a few patterns for many rows: keep them compiled.
    thread_local QHash<QString, QRegularExpression> cache[2];
    QHash<QString, QRegularExpression>& compiled = cache[caseInsensitive ? 1 : 0];
    auto it = compiled.constFind(pattern);
    if (it == compiled.constEnd()) {
        if (compiled.size() >= 64)
            compiled.clear();
        QString rx;
        rx.reserve(pattern.size() * 2);
        for (qsizetype i = 0; i < pattern.size(); ++i) {
            const QChar c = pattern.at(i);
            if (c == u'\\' && i + 1 < pattern.size())
                rx += QRegularExpression::escape(QString(pattern.at(++i)));
            else if (c == u'%' || c == u'*')
                rx += QStringLiteral(".*");
            else if (c == u'_')
                rx += QLatin1Char('.');
            else
                rx += QRegularExpression::escape(QString(c));
        }
        QRegularExpression::PatternOptions options = QRegularExpression::DotMatchesEverythingOption;
        if (caseInsensitive)
            options |= QRegularExpression::CaseInsensitiveOption;
        it = compiled.insert(pattern, QRegularExpression(QRegularExpression::anchoredPattern(rx), options));
    }
    return it->match(text).hasMatch();
}

void installLocalQueryFunctions(SqliteDb& db)
{
    sqlite3* handle = db.handle();
    const auto check = [handle](int rc) {
        if (rc != SQLITE_OK)
            throw SqliteError(QString::fromUtf8(sqlite3_errmsg(handle)), rc, sqlite3_extended_errcode(handle));
    };
    check(sqlite3_create_function_v2(handle, kLikeFunction, 3, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, &_sqlLike,
                                     nullptr, nullptr, nullptr));
    check(sqlite3_create_function_v2(handle, kKeepFunction, 3, SQLITE_UTF8, nullptr, &_sqlKeep, nullptr, nullptr,
                                     nullptr));
    check(sqlite3_create_function_v2(handle, kKeyFunction, 3, SQLITE_UTF8, nullptr, &_sqlKey, nullptr, nullptr,
                                     nullptr));
    check(sqlite3_create_collation_v2(handle, kOrderCollation, SQLITE_UTF8, nullptr, &_compareKeyTexts, nullptr));
}

namespace {

// The number of leading rows a window reaches, its offset included; nothing without a window.
std::optional<qint64> _windowRows(const QuerySpec& spec)
{
    if (spec.rangeFrom && spec.rangeTo)
        return std::max<qint64>(0, qint64(*spec.rangeTo) + 1);
    if (spec.limit)
        return std::max<qint64>(0, *spec.limit);
    return std::nullopt;
}

// The statement that runs a query with field steps: the promoted clauses, the field filters,
// every order by the engine's comparator (ties in table order), and the window as the engine
// cuts it.
void _planFieldSteps(LocalQueryPlan& plan, const SyncTable& table, const QStringList& promotedWhere,
                     const QuerySpec& spec)
{
    plan.fieldArgs = plan.args;
    plan.programParameter = int(plan.args.size()) + 1;
    plan.fieldArgs << SqlValue{};  // the program's place; bound as a pointer
    const QString program = QStringLiteral("?%1").arg(plan.programParameter);

    // A window over ordered rows sorts only the row numbers; the window's documents are read
    // afterwards by rowid (fieldDocSql), so the sort never carries whole documents. The filter
    // function then also leaves out the rows that cannot reach the window (WindowCut), so it
    // runs even without field filters. It comes last: SQLite tests it after every other
    // condition.
    //
    // The cut counts a row as part of the answer, so it must only ever see rows that pass every
    // other condition, whatever order SQLite tests them in: the promoted conditions are given to
    // it once more as its third argument (their parameters bound again), and a row that fails
    // them is refused without being counted. An or of promoted columns may be answered by
    // several index walks, which could show the cut one row twice: no cut then.
    const bool byRowid = _windowRows(spec) && !spec.orders.isEmpty();
    const bool anyOr = std::any_of(promotedWhere.begin(), promotedWhere.end(),
                                   [](const QString& c) { return c.contains(QLatin1String(" OR ")); });
    plan.windowCut = byRowid && !anyOr;
    QStringList where = promotedWhere;
    if (!plan.memoryFilters.isEmpty() || byRowid) {
        const QString others = promotedWhere.isEmpty() || !plan.windowCut
                                   ? QStringLiteral("1")
                                   : QLatin1Char('(') + promotedWhere.join(QStringLiteral(" AND ")) + QLatin1Char(')');
        where << QStringLiteral("%1(%2, doc, %3)").arg(QLatin1String(kKeepFunction), program, others);
        if (plan.windowCut && !promotedWhere.isEmpty())
            plan.fieldArgs << plan.args;  // the unnumbered parameters after the program's
    }
    plan.fieldSql = (byRowid ? QStringLiteral("SELECT rowid FROM ") : QStringLiteral("SELECT doc FROM ")) + table.name;
    if (byRowid)
        plan.fieldDocSql = QStringLiteral("SELECT doc FROM %1 WHERE rowid = ?").arg(table.name);
    if (!where.isEmpty())
        plan.fieldSql += QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
    if (!spec.orders.isEmpty()) {
        QStringList orderBy;
        for (qsizetype i = 0; i < spec.orders.size(); ++i)
            orderBy << QStringLiteral("%1(%2, doc, %3) COLLATE %4 %5 NULLS LAST")
                           .arg(QLatin1String(kKeyFunction), program)
                           .arg(i)
                           .arg(QLatin1String(kOrderCollation),
                                spec.orders.at(i).ascending ? QStringLiteral("ASC") : QStringLiteral("DESC"));
        orderBy << QStringLiteral("rowid");
        plan.fieldSql += QStringLiteral(" ORDER BY ") + orderBy.join(QStringLiteral(", "));
    }
    if (spec.rangeFrom && spec.rangeTo) {
        // Rows from max(0, from) up to and including to; none when to comes first.
        const qint64 start = std::max<qint64>(0, *spec.rangeFrom);
        plan.fieldSql += QStringLiteral(" LIMIT ? OFFSET ?");
        plan.fieldArgs << std::max<qint64>(0, qint64(*spec.rangeTo) + 1 - start) << start;
    } else if (spec.limit) {
        plan.fieldSql += QStringLiteral(" LIMIT ?");
        plan.fieldArgs << std::max<qint64>(0, *spec.limit);
    }
}

FieldProgram _fieldProgram(const LocalQueryPlan& plan, const QuerySpec& spec)
{
    QStringList names;
    QList<FilterNode> filters;
    for (const QueryFilter& f : plan.memoryFilters) {
        FilterNode node = _compile(f);
        _resolveFields(node, names);
        filters << node;
    }
    QList<int> orderFields;
    for (const QueryOrder& o : spec.orders) {
        qsizetype at = names.indexOf(o.column);
        if (at < 0) {
            at = names.size();
            names << o.column;
        }
        orderFields << int(at);
    }
    WindowCut cut;
    if (const std::optional<qint64> rows = _windowRows(spec); rows && !spec.orders.isEmpty() && plan.windowCut)
        cut = WindowCut(*rows, spec.orders.first().ascending);
    return FieldProgram{DocFields(names), filters, orderFields, cut, {}, {}, false, false, {}};
}

}  // namespace

LocalQueryPlan planLocalQuery(const QuerySpec& spec)
{
    const SyncTable* table = findSyncTable(spec.table);
    if (!table)
        throw OfflineUnavailable(spec.table);

    LocalQueryPlan plan;
    QStringList where;
    for (const QueryFilter& f : spec.filters) {
        if (std::optional<Clause> clause = _sqlClause(*table, f)) {
            where << clause->sql;
            plan.args << clause->args;
        } else {
            plan.memoryFilters << f;
        }
    }

    QStringList orderBy;
    plan.sqlOrdering = plan.memoryFilters.isEmpty();
    for (const QueryOrder& o : spec.orders) {
        const SyncColumn* column = _promoted(*table, o.column);
        if (!column) {
            plan.sqlOrdering = false;
            break;
        }
        // Absent values last in both directions, as the backend and the in-memory sort do.
        orderBy << column->name + (o.ascending ? QStringLiteral(" ASC NULLS LAST") : QStringLiteral(" DESC NULLS LAST"));
    }

    plan.sql = QStringLiteral("SELECT doc FROM ") + table->name;
    if (!where.isEmpty())
        plan.sql += QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
    if (!plan.sqlOrdering) {
        _planFieldSteps(plan, *table, where, spec);
        return plan;
    }
    if (!orderBy.isEmpty())
        plan.sql += QStringLiteral(" ORDER BY ") + orderBy.join(QStringLiteral(", "));
    if (spec.rangeFrom && spec.rangeTo) {
        plan.sql += QStringLiteral(" LIMIT ? OFFSET ?");
        // A negative LIMIT means "no limit" to SQLite: an empty or inverted window yields nothing.
        plan.args << std::max<qint64>(0, qint64(*spec.rangeTo) - *spec.rangeFrom + 1)
                  << std::max<qint64>(0, *spec.rangeFrom);
    } else if (spec.limit) {
        plan.sql += QStringLiteral(" LIMIT ?");
        plan.args << std::max<qint64>(0, *spec.limit);
    }
    return plan;
}

Rows runLocalQuery(const QuerySpec& spec) { return runLocalQuery(spec, LocalDb::instance()); }

Rows runLocalQuery(const QuerySpec& spec, LocalDb& db)
{
    const LocalQueryPlan plan = planLocalQuery(spec);
    const SyncTable& table = *findSyncTable(spec.table);
    const LocalQueryRowMaker make(spec);

    Rows rows;
    if (plan.fieldSql.isEmpty()) {
        SqliteStatement statement = db._database().prepare(plan.sql);
        statement.bindAll(plan.args);
        while (statement.step())
            rows.append(make(statement.columnUtf8View(0)));
    } else {
        const FieldProgram program = _fieldProgram(plan, spec);
        SqliteStatement statement = db._database().prepare(plan.fieldSql);
        statement.bindAll(plan.fieldArgs);
        statement.bindPointer(plan.programParameter, const_cast<FieldProgram*>(&program), kProgramType);
        if (plan.fieldDocSql.isEmpty()) {
            while (statement.step())
                rows.append(make(statement.columnUtf8View(0)));
        } else {
            QList<qint64> rowids;
            while (statement.step())
                rowids << statement.columnInt64(0);
            SqliteStatement doc = db._database().prepare(plan.fieldDocSql);
            for (const qint64 rowid : rowids) {
                doc.reset();
                doc.bind(1, rowid);
                if (doc.step())
                    rows.append(make(doc.columnUtf8View(0)));
            }
        }
    }
    if (make.picks())
        return rows;  // already the named columns, with nothing to attach

    const std::optional<QStringList> projection = spec.projection();
    // "*" among the entries ("*,suppliers(name)") keeps every field, as on the backend.
    if (!projection || projection->contains(QStringLiteral("*"))) {
        _attachEmbeds(table, spec, Rows(rows), rows, db);
        return rows;
    }
    Rows projected;
    projected.reserve(rows.size());
    for (const Row& row : rows) {
        Row out;
        for (const QString& entry : *projection) {
            const auto it = row.constFind(entry);
            if (it != row.constEnd())
                out.insert(entry, *it);
        }
        projected.append(std::move(out));
    }
    _attachEmbeds(table, spec, rows, projected, db);
    return projected;
}

namespace {
QCoro::Task<Rows> _runLocal(QuerySpec spec) { co_return runLocalQuery(spec); }
}  // namespace

Db::LocalRunner localQueryRunner()
{
    return [](const QuerySpec& spec) { return _runLocal(spec); };
}
