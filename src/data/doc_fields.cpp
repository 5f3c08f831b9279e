#include "data/doc_fields.h"

#include <QByteArrayView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstring>
#include <utility>

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Index of the quote that closes the string whose content starts at start, or -1; *escaped
// tells whether the content holds a backslash.
qsizetype stringEnd(const char* p, qsizetype n, qsizetype start, bool* escaped)
{
    *escaped = false;
    if (start >= n)
        return -1;
    // The closing quote by a library search; a backslash before it needs the careful walk.
    const auto* quote = static_cast<const char*>(std::memchr(p + start, '"', size_t(n - start)));
    if (!quote)
        return -1;
    if (!std::memchr(p + start, '\\', size_t(quote - (p + start))))
        return quote - p;
    for (qsizetype i = start; i < n; ++i) {
        const char c = p[i];
        if (c == '"')
            return i;
        if (c == '\\') {
            *escaped = true;
            ++i;  // the escaped character, a quote included, is part of the text
        }
    }
    return -1;
}

// The end (one past) of the object or array that starts at i, or -1.
qsizetype nestedEnd(const char* p, qsizetype n, qsizetype i)
{
    int depth = 0;
    while (i < n) {
        const char c = p[i];
        if (c == '"') {
            bool escaped = false;
            const qsizetype end = stringEnd(p, n, i + 1, &escaped);
            if (end < 0)
                return -1;
            i = end + 1;
            continue;
        }
        if (c == '{' || c == '[')
            ++depth;
        else if (c == '}' || c == ']') {
            if (--depth == 0)
                return i + 1;
        }
        ++i;
    }
    return -1;
}

// The end (one past) of a number, true, false or null starting at i.
qsizetype scalarEnd(const char* p, qsizetype n, qsizetype i)
{
    while (i < n && p[i] != ',' && p[i] != '}' && p[i] != ']' && !isSpace(p[i]))
        ++i;
    return i;
}

}  // namespace

DocFields::DocFields(const QStringList& names) : m_names(names)
{
    m_utf8.reserve(names.size());
    for (const QString& name : names)
        m_utf8 << name.toUtf8();
}

int DocFields::indexOf(const char* key, qsizetype size) const
{
    for (int i = 0; i < m_utf8.size(); ++i) {
        const QByteArray& name = m_utf8.at(i);
        if (name.size() == size && std::memcmp(name.constData(), key, size_t(size)) == 0)
            return i;
    }
    return -1;
}

template <typename OnText, typename OnValue>
bool DocFields::scan(const char* p, qsizetype n, OnText&& onText, OnValue&& onValue) const
{
    qsizetype i = 0;
    const auto skipSpace = [&] {
        while (i < n && isSpace(p[i]))
            ++i;
    };
    skipSpace();
    if (i >= n || p[i] != '{')
        return false;
    ++i;
    skipSpace();
    if (i < n && p[i] == '}')
        return true;
    for (;;) {
        skipSpace();
        if (i >= n || p[i] != '"')
            return false;
        bool escaped = false;
        const qsizetype keyClose = stringEnd(p, n, i + 1, &escaped);
        if (keyClose < 0 || escaped)
            return false;  // keys with escapes are left to the full decode
        const int wanted = indexOf(p + i + 1, keyClose - i - 1);
        i = keyClose + 1;
        skipSpace();
        if (i >= n || p[i] != ':')
            return false;
        ++i;
        skipSpace();
        if (i >= n)
            return false;
        const char c = p[i];
        qsizetype end = -1;
        if (c == '"') {
            const qsizetype close = stringEnd(p, n, i + 1, &escaped);
            if (close < 0)
                return false;
            if (wanted >= 0) {
                if (escaped)
                    return false;  // escaped texts are left to the full decode
                onText(wanted, i + 1, close);
            }
            end = close + 1;
        } else if (c == '{' || c == '[') {
            end = nestedEnd(p, n, i);
            if (end < 0)
                return false;
            if (wanted >= 0) {
                const QJsonDocument nested = QJsonDocument::fromJson(QByteArray(p + i, end - i));
                if (nested.isNull())
                    return false;
                onValue(wanted, nested.isObject() ? QJsonValue(nested.object()) : QJsonValue(nested.array()));
            }
        } else {
            end = scalarEnd(p, n, i);
            const QByteArrayView token(p + i, end - i);
            if (wanted >= 0) {
                if (token == "true")
                    onValue(wanted, QJsonValue(true));
                else if (token == "false")
                    onValue(wanted, QJsonValue(false));
                else if (token == "null")
                    onValue(wanted, QJsonValue(QJsonValue::Null));
                else {
                    if (token.isEmpty() || !(token.front() == '-' || (token.front() >= '0' && token.front() <= '9')))
                        return false;
                    // Whole numbers that fit stay integers, as the full decode keeps them.
                    bool ok = false;
                    const bool whole = !token.contains('.') && !token.contains('e') && !token.contains('E');
                    const qint64 integer = whole ? token.toLongLong(&ok) : 0;
                    if (ok) {
                        onValue(wanted, QJsonValue(integer));
                    } else {
                        const double d = token.toDouble(&ok);
                        if (!ok)
                            return false;
                        onValue(wanted, QJsonValue(d));
                    }
                }
            }
        }
        i = end;
        skipSpace();
        if (i >= n)
            return false;
        if (p[i] == '}')
            return true;
        if (p[i] != ',')
            return false;
        ++i;
    }
}

void DocFields::read(const char* doc, qsizetype size, QList<QJsonValue>& values) const
{
    values.fill(QJsonValue(QJsonValue::Undefined), m_names.size());
    const auto text = [&](int wanted, qsizetype begin, qsizetype end) {
        values[wanted] = QJsonValue(QString::fromUtf8(doc + begin, end - begin));
    };
    const auto value = [&](int wanted, QJsonValue decoded) { values[wanted] = std::move(decoded); };
    if (scan(doc, size, text, value))
        return;
    // Anything unusual: the full decode decides.
    values.fill(QJsonValue(QJsonValue::Undefined), m_names.size());
    const QJsonObject row = QJsonDocument::fromJson(QByteArray::fromRawData(doc, size)).object();
    for (int i = 0; i < m_names.size(); ++i)
        values[i] = row.value(m_names.at(i));
}

bool DocFields::locate(const char* doc, qsizetype size, QList<Field>& fields) const
{
    fields.resize(m_names.size());
    for (Field& field : fields)
        field.kind = Field::Kind::absent;
    const auto text = [&](int wanted, qsizetype begin, qsizetype end) {
        Field& field = fields[wanted];
        field.kind = Field::Kind::text;
        field.begin = begin;
        field.end = end;
    };
    const auto value = [&](int wanted, QJsonValue decoded) {
        Field& field = fields[wanted];
        field.kind = Field::Kind::value;
        field.value = std::move(decoded);
    };
    return scan(doc, size, text, value);
}
