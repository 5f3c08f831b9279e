#include "data/doc_fields.h"

#include <QByteArrayView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QVarLengthArray>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <optional>

#if defined(__SSE2__) || defined(_M_X64) || defined(_M_AMD64)
#include <emmintrin.h>
#endif
#include <utility>

namespace {

// JSON's white space; every other byte above the space character is none, which is the common case.
bool isSpace(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return u <= ' ' && (u == ' ' || u == '\t' || u == '\n' || u == '\r');
}

// The bytes that end a number, true, false or null: a separator, a closing bracket or white space.
constexpr std::array<bool, 256> kScalarEnds = [] {
    std::array<bool, 256> ends{};
    for (const char c : {',', '}', ']', ' ', '\t', '\n', '\r'})
        ends[static_cast<unsigned char>(c)] = true;
    return ends;
}();

// Index of the first quote or backslash at or after i, or n when there is none. Texts are
// searched sixteen bytes at a time where the processor allows, so long texts cost little.
qsizetype quoteOrBackslash(const char* p, qsizetype n, qsizetype i)
{
#if defined(__SSE2__) || defined(_M_X64) || defined(_M_AMD64)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    while (i + 16 <= n) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const int hits = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(chunk, quote), _mm_cmpeq_epi8(chunk, backslash)));
        if (hits != 0)
            return i + std::countr_zero(unsigned(hits));
        i += 16;
    }
#endif
    while (i < n && p[i] != '"' && p[i] != '\\')
        ++i;
    return i;
}

// Index of the quote that closes the string whose content starts at start, or -1; *escaped
// tells whether the content holds a backslash.
qsizetype stringEnd(const char* p, qsizetype n, qsizetype start, bool* escaped)
{
    *escaped = false;
    qsizetype i = start;
    for (;;) {
        i = quoteOrBackslash(p, n, i);
        if (i >= n)
            return -1;
        if (p[i] == '"')
            return i;
        *escaped = true;
        i += 2;  // the escaped character, a quote included, is part of the text
    }
}

// Whether a token is a number as JSON writes one: -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
bool isJsonNumber(QByteArrayView token)
{
    qsizetype i = 0;
    const qsizetype n = token.size();
    const auto digits = [&] {
        const qsizetype from = i;
        while (i < n && token.at(i) >= '0' && token.at(i) <= '9')
            ++i;
        return i - from;
    };
    if (i < n && token.at(i) == '-')
        ++i;
    const qsizetype start = i;
    const qsizetype whole = digits();
    if (whole == 0 || (whole > 1 && token.at(start) == '0'))
        return false;
    if (i < n && token.at(i) == '.') {
        ++i;
        if (digits() == 0)
            return false;
    }
    if (i < n && (token.at(i) == 'e' || token.at(i) == 'E')) {
        ++i;
        if (i < n && (token.at(i) == '+' || token.at(i) == '-'))
            ++i;
        if (digits() == 0)
            return false;
    }
    return i == n;
}

// A whole number of at most 18 digits, with an optional minus, written as JSON writes it: read
// directly. Other tokens are left to the library (nothing when this one is not such a number).
std::optional<qint64> shortInteger(QByteArrayView token)
{
    const qsizetype start = token.size() > 0 && token.front() == '-' ? 1 : 0;
    const qsizetype digits = token.size() - start;
    if (digits < 1 || digits > 18 || (digits > 1 && token.at(start) == '0'))
        return std::nullopt;
    qint64 value = 0;
    for (qsizetype i = start; i < token.size(); ++i) {
        const char c = token.at(i);
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return start == 1 ? -value : value;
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
    while (i < n && !kScalarEnds[static_cast<unsigned char>(p[i])])
        ++i;
    return i;
}

}  // namespace

DocFields::DocFields(const QStringList& names) : m_names(names)
{
    m_utf8.reserve(names.size());
    for (const QString& name : names) {
        m_utf8 << name.toUtf8();
        m_lengths |= quint64(1) << std::min<qsizetype>(m_utf8.last().size(), 63);
        const QByteArray& utf8 = m_utf8.last();
        if (std::any_of(utf8.begin(), utf8.end(), [](char c) { return c == '"' || c == '\\' || uchar(c) < 0x20; }))
            m_plainNames = false;  // a name JSON writes with escapes: pick() decodes whole
        m_keyTexts << '"' + utf8 + "\":";
    }
}

int DocFields::indexOf(const char* key, qsizetype size) const
{
    // Most keys of a row are not wanted: their length alone tells.
    if (!(m_lengths & (quint64(1) << std::min<qsizetype>(size, 63))))
        return -1;
    for (int i = 0; i < m_utf8.size(); ++i) {
        const QByteArray& name = m_utf8.at(i);
        if (name.size() == size && std::memcmp(name.constData(), key, size_t(size)) == 0)
            return i;
    }
    return -1;
}

template <bool Spans, typename OnText, typename OnValue>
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
            if constexpr (Spans) {
                if (wanted >= 0)
                    onValue(wanted, i, close + 1);
            } else if (wanted >= 0) {
                if (escaped)
                    return false;  // escaped texts are left to the full decode
                onText(wanted, i + 1, close);
            }
            end = close + 1;
        } else if (c == '{' || c == '[') {
            end = nestedEnd(p, n, i);
            if (end < 0)
                return false;
            if constexpr (Spans) {
                if (wanted >= 0)
                    onValue(wanted, i, end);
            } else if (wanted >= 0) {
                const QJsonDocument nested = QJsonDocument::fromJson(QByteArray(p + i, end - i));
                if (nested.isNull())
                    return false;
                onValue(wanted, nested.isObject() ? QJsonValue(nested.object()) : QJsonValue(nested.array()));
            }
        } else {
            end = scalarEnd(p, n, i);
            const QByteArrayView token(p + i, end - i);
            if constexpr (Spans) {
                if (wanted >= 0)
                    onValue(wanted, i, end);
            } else if (wanted >= 0) {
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
                    if (const std::optional<qint64> small = shortInteger(token)) {
                        onValue(wanted, QJsonValue(*small));
                    } else {
                        if (!isJsonNumber(token))
                            return false;  // the full decode judges what JSON does not allow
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
    if (scan<false>(doc, size, text, value))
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
    return scan<false>(doc, size, text, value);
}

QJsonObject DocFields::pick(const char* doc, qsizetype size) const
{
    if (m_plainNames) {
        // The named fields' values as they stand in the text, a repeated key giving its last;
        // written again after their keys, they make a small document of their own, which the
        // full decode reads to the same values.
        QVarLengthArray<QByteArrayView, 16> spans(m_names.size());
        std::fill(spans.begin(), spans.end(), QByteArrayView());  // the array leaves views unset
        const auto onSpan = [&](int wanted, qsizetype begin, qsizetype end) {
            spans[wanted] = QByteArrayView(doc + begin, end - begin);
        };
        if (scan<true>(doc, size, [](int, qsizetype, qsizetype) {}, onSpan)) {
            QByteArray text;
            text.reserve(size + 2);
            text += '{';
            for (qsizetype i = 0; i < spans.size(); ++i) {
                if (spans.at(i).isNull())
                    continue;
                if (text.size() > 1)
                    text += ',';
                text += m_keyTexts.at(i);
                text += spans.at(i);
            }
            text += '}';
            const QJsonDocument small = QJsonDocument::fromJson(text);
            if (small.isObject())
                return small.object();
        }
    }
    // Anything unusual: the full decode decides.
    QJsonObject row = QJsonDocument::fromJson(QByteArray::fromRawData(doc, size)).object();
    for (auto it = row.begin(); it != row.end();) {
        if (m_names.contains(it.key()))
            ++it;
        else
            it = row.erase(it);
    }
    return row;
}
