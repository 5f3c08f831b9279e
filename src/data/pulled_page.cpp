/*
 * Splits a JSON array of objects into views of each object's text and stamp, and refuses the whole
 * page at the first error. read() drives a scanner that goes forward through the bytes by
 * recursive descent, builds no values and counts the white space it skips between tokens. Rows in
 * which that count grew are copied without the white space into a second buffer, once the whole
 * page has passed. The views point into the page or that buffer, both held by the object, so they
 * are good only until the next read(). stampText() decodes a stamp on demand.
 */
#include "data/pulled_page.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cstdint>
#include <cstring>
#include <utility>

namespace {

// Deeper nesting than this is left to the full decoder, as SQLite's JSON reader leaves it.
constexpr int kPulledPageMaxDepth = 1000;

bool pulledPageIsSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }
bool pulledPageIsDigit(char c) { return c >= '0' && c <= '9'; }
bool pulledPageIsHex(char c) { return pulledPageIsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The length of the well-formed UTF-8 sequence of two to four bytes at p, or 0 (overlong forms,
// surrogates, code points past U+10FFFF, cut or stray continuation bytes).
int pulledPageUtf8Length(const unsigned char* p, const unsigned char* end)
{
    const unsigned char c = p[0];
    const auto follows = [&](int i, unsigned char low, unsigned char high) {
        return p + i < end && p[i] >= low && p[i] <= high;
    };
    // Lead bytes 0x80 to 0xC1 match no branch and give 0: they are continuation bytes or could
    // only start overlong forms.
    if (c >= 0xC2 && c <= 0xDF)
        return follows(1, 0x80, 0xBF) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        // After 0xE0 a second byte below 0xA0 would be overlong; after 0xED one above 0x9F would
        // make a surrogate (ED A0 80 is U+D800).
        const unsigned char low = c == 0xE0 ? 0xA0 : 0x80;
        const unsigned char high = c == 0xED ? 0x9F : 0xBF;
        return follows(1, low, high) && follows(2, 0x80, 0xBF) ? 3 : 0;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        // 0xF0 needs 0x90 or more to avoid an overlong form, and 0xF4 stops at 0x8F because F4 90
        // 80 80 would be U+110000.
        const unsigned char low = c == 0xF0 ? 0x90 : 0x80;
        const unsigned char high = c == 0xF4 ? 0x8F : 0xBF;
        return follows(1, low, high) && follows(2, 0x80, 0xBF) && follows(3, 0x80, 0xBF) ? 4 : 0;
    }
    return 0;
}

// True when none of the eight bytes needs a closer look inside a JSON text: no quote, no
// backslash, no control character and nothing outside ASCII.
bool pulledPagePlainWord(const char* p)
{
    std::uint64_t w;
    std::memcpy(&w, p, sizeof w);
    constexpr std::uint64_t ones = 0x0101010101010101ULL;
    constexpr std::uint64_t highs = 0x8080808080808080ULL;
    // Subtracting 1 from a zero byte sets its high bit, and ~x rules out bytes that had that bit
    // already. A borrow can also mark a byte above a hit, but never without a hit, so the test for
    // zero stays exact.
    const auto hasZeroByte = [](std::uint64_t x) { return (x - ones) & ~x & highs; };
    // The XOR turns the sought character into a zero byte: a quote, 0x22, becomes 0x00, then 0xFF
    // after the subtraction, and leaves 0x80.
    const std::uint64_t special = (w & highs) | ((w - 0x20 * ones) & ~w & highs) | hasZeroByte(w ^ (0x22 * ones))
                                  | hasZeroByte(w ^ (0x5C * ones));
    return special == 0;
}

// A strict JSON reader (RFC 8259) over one page that only checks and finds the rows' bounds.
class PulledPageScanner {
public:
    PulledPageScanner(const char* begin, const char* end) : m_p(begin), m_end(end) {}

    bool atEnd() const { return m_p >= m_end; }
    const char* position() const { return m_p; }
    qsizetype spaces() const { return m_spaces; }

    void skipSpace()
    {
        const char* start = m_p;
        while (m_p < m_end && pulledPageIsSpace(*m_p))
            ++m_p;
        m_spaces += m_p - start;
    }

    bool take(char c)
    {
        if (m_p >= m_end || *m_p != c)
            return false;
        ++m_p;
        return true;
    }

    // A text, from its opening quote to past its closing quote.
    bool string(bool* escaped)
    {
        const char* p = m_p + 1;
        const char* end = m_end;
        for (;;) {
            // Plain bytes are skipped eight at a time while eight remain; the code below then
            // settles one character or escape, and the loop tries whole words again.
            while (end - p >= 8 && pulledPagePlainWord(p))
                p += 8;
            if (p >= end)
                return false;
            const auto c = static_cast<unsigned char>(*p);
            if (c == '"') {
                m_p = p + 1;
                return true;
            }
            if (c == '\\') {
                *escaped = true;
                if (++p >= end)
                    return false;
                switch (*p) {
                case '"': case '\\': case '/': case 'b': case 'f': case 'n': case 'r': case 't':
                    ++p;
                    break;
                case 'u':
                    // p is on the u, so five bytes must remain: the u and four hex digits.
                    if (end - p < 5 || !pulledPageIsHex(p[1]) || !pulledPageIsHex(p[2]) || !pulledPageIsHex(p[3])
                        || !pulledPageIsHex(p[4]))
                        return false;
                    p += 5;
                    break;
                default:
                    return false;
                }
            } else if (c < 0x20) {
                return false;
            } else if (c < 0x80) {
                ++p;
            } else {
                const int n = pulledPageUtf8Length(reinterpret_cast<const unsigned char*>(p),
                                                   reinterpret_cast<const unsigned char*>(end));
                if (n == 0)
                    return false;
                p += n;
            }
        }
    }

    bool number()
    {
        const char* p = m_p;
        if (p < m_end && *p == '-')
            ++p;
        if (p >= m_end)
            return false;
        // A leading zero stands alone. In 01 the number ends after the 0, and the caller then
        // refuses the 1 where a comma or a closing bracket must follow.
        if (*p == '0') {
            ++p;
        } else if (*p >= '1' && *p <= '9') {
            while (p < m_end && pulledPageIsDigit(*p))
                ++p;
        } else {
            return false;
        }
        if (p < m_end && *p == '.') {
            ++p;
            if (p >= m_end || !pulledPageIsDigit(*p))
                return false;
            while (p < m_end && pulledPageIsDigit(*p))
                ++p;
        }
        if (p < m_end && (*p == 'e' || *p == 'E')) {
            ++p;
            if (p < m_end && (*p == '+' || *p == '-'))
                ++p;
            if (p >= m_end || !pulledPageIsDigit(*p))
                return false;
            while (p < m_end && pulledPageIsDigit(*p))
                ++p;
        }
        m_p = p;
        return true;
    }

    bool literal(const char* word, qsizetype size)
    {
        if (m_end - m_p < size || std::memcmp(m_p, word, size_t(size)) != 0)
            return false;
        m_p += size;
        return true;
    }

    // White space must be skipped already. depth is that of the enclosing container, so a nested
    // object or array is one deeper. Any other first character falls to number(), which accepts
    // only a minus sign or a digit.
    bool value(int depth)
    {
        if (m_p >= m_end)
            return false;
        switch (*m_p) {
        case '"': {
            bool escaped = false;
            return string(&escaped);
        }
        case '{':
            // No stamp is passed down, so an "updated_at" inside a nested object is not taken for
            // the row's.
            return object(depth + 1, nullptr);
        case '[':
            return array(depth + 1);
        case 't':
            return literal("true", 4);
        case 'f':
            return literal("false", 5);
        case 'n':
            return literal("null", 4);
        default:
            return number();
        }
    }

    // An object; with stamp, the text of its first "updated_at" member's value goes there when
    // that value is a text.
    bool object(int depth, QByteArrayView* stamp)
    {
        // The limit also bounds the recursion of value(), object() and array(), and so the stack a
        // deeply nested page can use.
        if (depth > kPulledPageMaxDepth || !take('{'))
            return false;
        skipSpace();
        if (take('}'))
            return true;
        bool stampSeen = false;
        for (;;) {
            // A key is required after a comma too, so {"a":1,} is refused.
            if (m_p >= m_end || *m_p != '"')
                return false;
            const char* key = m_p;
            bool escaped = false;
            if (!string(&escaped))
                return false;
            const bool isStamp = stamp && !stampSeen && isStampKey(QByteArrayView(key, m_p - key), escaped);
            skipSpace();
            if (!take(':'))
                return false;
            skipSpace();
            const char* valueStart = m_p;
            if (!value(depth))
                return false;
            if (isStamp) {
                // The first such member settles it even when its value is no text; a second one
                // with a text then leaves the stamp empty.
                stampSeen = true;
                if (*valueStart == '"')
                    *stamp = QByteArrayView(valueStart, m_p - valueStart);
            }
            skipSpace();
            if (take('}'))
                return true;
            if (!take(','))
                return false;
            skipSpace();
        }
    }

    bool array(int depth)
    {
        if (depth > kPulledPageMaxDepth || !take('['))
            return false;
        skipSpace();
        if (take(']'))
            return true;
        for (;;) {
            if (!value(depth))
                return false;
            skipSpace();
            if (take(']'))
                return true;
            if (!take(','))
                return false;
            skipSpace();
        }
    }

private:
    static bool isStampKey(QByteArrayView key, bool escaped)
    {
        static constexpr QByteArrayView kStampKey = "\"updated_at\"";
        if (!escaped)
            return key == kStampKey;
        // A key spelt with escapes names the same member once decoded.
        return QJsonDocument::fromJson("[" + key.toByteArray() + "]").array().at(0).toString()
               == QLatin1String("updated_at");
    }

    const char* m_p;
    const char* m_end;
    qsizetype m_spaces = 0;  // white space skipped so far
};

// Appends text to out without the white space between its tokens.
void pulledPageAppendCompact(QByteArrayView text, QByteArray& out)
{
    // Relies on text the scanner has accepted: a backslash there is always followed by a
    // character, so the step past it stays within the text. {"a": "x y"} becomes {"a":"x y"}.
    bool inString = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            out += c;
            if (c == '\\')
                out += text[++i];  // the escaped character, a quote included
            else if (c == '"')
                inString = false;
        } else if (!pulledPageIsSpace(c)) {
            out += c;
            inString = c == '"';
        }
    }
}

}  // namespace

bool PulledPage::read(const QByteArray& page)
{
    m_rows.clear();
    m_compact.clear();
    m_page = page;
    const char* begin = m_page.constData();
    PulledPageScanner scanner(begin, begin + m_page.size());
    QList<qsizetype> spaced;  // the rows whose text holds white space
    // Rows may already be listed when an error turns up, so they are dropped together with the
    // bytes they point into.
    const auto refuse = [this] {
        m_rows.clear();
        m_page.clear();
        return false;
    };

    scanner.skipSpace();
    if (!scanner.take('['))
        return refuse();
    scanner.skipSpace();
    if (!scanner.take(']')) {
        for (;;) {
            const char* start = scanner.position();
            const qsizetype spacesBefore = scanner.spaces();
            Row row;
            // Depth 1 is the row itself. object() insists on an opening brace, so [1] is refused.
            if (!scanner.object(1, &row.stamp))
                return refuse();
            row.text = QByteArrayView(start, scanner.position() - start);
            if (scanner.spaces() != spacesBefore)
                spaced << m_rows.size();
            m_rows.append(row);
            scanner.skipSpace();
            if (scanner.take(']'))
                break;
            if (!scanner.take(','))
                return refuse();
            scanner.skipSpace();
        }
    }
    scanner.skipSpace();
    if (!scanner.atEnd())
        return refuse();

    // The rows are separate stretches of the page and only shrink here, so the page's size is room
    // enough for all of them.
    if (!spaced.isEmpty()) {
        // Reserved once, so the texts already placed in it stay where they are.
        m_compact.reserve(m_page.size());
        for (const qsizetype i : std::as_const(spaced)) {
            const qsizetype at = m_compact.size();
            pulledPageAppendCompact(m_rows.at(i).text, m_compact);
            // The stamp stays a view into m_page: it is a single text token, so there is no white
            // space between tokens to leave out.
            m_rows[i].text = QByteArrayView(m_compact.constData() + at, m_compact.size() - at);
        }
    }
    return true;
}

QString PulledPage::stampText(const Row& row)
{
    // A stamp that was set holds at least its two quotes; a shorter one means that none was found.
    if (row.stamp.size() < 2)
        return {};
    const QByteArrayView inner = row.stamp.sliced(1, row.stamp.size() - 2);
    if (!inner.contains('\\'))
        return QString::fromUtf8(inner);
    // The brackets make the text a JSON array, because QJsonDocument reads no bare text.
    return QJsonDocument::fromJson("[" + row.stamp.toByteArray() + "]").array().at(0).toString();
}
