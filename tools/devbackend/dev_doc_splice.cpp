/*
 * Builds answer objects by copying byte ranges out of stored JSON instead of decoding it.
 * DocSpliceReader walks the text and checks its grammar, docSpliceMembers uses it to cut a
 * top-level object into key and value views, and appendObject joins the wanted values with key
 * texts the constructor prepared. The views point into the caller's document, so they are used
 * only within one appendObject call. A false from any step gives up the whole document, so the
 * reader never has to step back.
 */
#include "dev_doc_splice.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QVarLengthArray>

#include <algorithm>

namespace {

// Bounds the recursion of value, object and array. The top-level object counts as level 1.
constexpr int kDocSpliceMaxDepth = 32;
constexpr qsizetype kDocSpliceMaxNumber = 32;

// A checking reader over one document's bytes: every step answers false on text it does not take.
class DocSpliceReader {
public:
    // The bytes are read as unsigned, so that tests such as c >= 0x80 also hold on platforms where
    // char is signed.
    DocSpliceReader(const char* begin, const char* end)
        : m_p(reinterpret_cast<const unsigned char*>(begin)), m_end(reinterpret_cast<const unsigned char*>(end))
    {
    }

    const char* at() const { return reinterpret_cast<const char*>(m_p); }
    bool atEnd() const { return m_p == m_end; }

    void skipBlanks()
    {
        while (m_p != m_end && (*m_p == ' ' || *m_p == '\t' || *m_p == '\n' || *m_p == '\r'))
            ++m_p;
    }

    // Moves on only when the byte matches, so it also serves to test for optional characters such
    // as a minus sign.
    bool take(unsigned char c)
    {
        if (m_p == m_end || *m_p != c)
            return false;
        ++m_p;
        return true;
    }

    bool peek(unsigned char c) const { return m_p != m_end && *m_p == c; }

    // A string from its opening quote; *escaped tells whether it held a backslash.
    bool string(bool* escaped)
    {
        if (!take('"'))
            return false;
        *escaped = false;
        while (m_p != m_end) {
            const unsigned char c = *m_p;
            if (c == '"') {
                ++m_p;
                return true;
            }
            // JSON allows control characters in a string only in escaped form.
            if (c < 0x20)
                return false;
            if (c == '\\') {
                *escaped = true;
                if (!escape())
                    return false;
                continue;
            }
            if (c >= 0x80) {
                if (!utf8())
                    return false;
                continue;
            }
            ++m_p;
        }
        // The text ended before the closing quote.
        return false;
    }

    // Chooses the rule by the first byte; depth is the level of the enclosing container. Anything
    // unexpected falls to number(), which refuses it because it finds no digit.
    bool value(int depth)
    {
        if (m_p == m_end)
            return false;
        switch (*m_p) {
        case '"': {
            // Not used here: a value is copied with its escapes as written, so only top-level
            // keys, which are compared as bytes, have to be free of them.
            bool escaped = false;
            return string(&escaped);
        }
        case '{': return object(depth + 1);
        case '[': return array(depth + 1);
        case 't': return word("true");
        case 'f': return word("false");
        case 'n': return word("null");
        default: return number();
        }
    }

private:
    bool escape()
    {
        ++m_p;  // the backslash
        if (m_p == m_end)
            return false;
        const unsigned char c = *m_p++;
        if (c == '"' || c == '\\' || c == '/' || c == 'b' || c == 'f' || c == 'n' || c == 'r' || c == 't')
            return true;
        // Checking here that four bytes remain lets the loop below read them without testing for
        // the end.
        if (c != 'u' || m_end - m_p < 4)
            return false;
        unsigned code = 0;
        for (int i = 0; i < 4; ++i) {
            const unsigned char h = *m_p++;
            unsigned digit;
            if (h >= '0' && h <= '9')
                digit = h - '0';
            else if (h >= 'a' && h <= 'f')
                digit = h - 'a' + 10;
            else if (h >= 'A' && h <= 'F')
                digit = h - 'A' + 10;
            else
                return false;
            code = code * 16 + digit;
        }
        // Surrogates (paired or not) are left to the general path.
        return code < 0xD800 || code > 0xDFFF;
    }

    // One multi-byte UTF-8 sequence: no overlong forms, no surrogates, nothing past U+10FFFF.
    bool utf8()
    {
        const unsigned char c = *m_p;
        int more;
        unsigned code;
        unsigned least;
        // The lead byte gives the length. C0 and C1 could only start overlong forms, and bytes
        // above F4 only code points past the Unicode range, so neither is listed.
        if (c >= 0xC2 && c <= 0xDF) {
            more = 1;
            code = c & 0x1F;
            least = 0x80;
        } else if (c >= 0xE0 && c <= 0xEF) {
            more = 2;
            code = c & 0x0F;
            least = 0x800;
        } else if (c >= 0xF0 && c <= 0xF4) {
            more = 3;
            code = c & 0x07;
            least = 0x10000;
        } else {
            return false;
        }
        // The lead byte and its followers must all be there: with more = 1 at least two bytes have
        // to remain.
        if (m_end - m_p <= more)
            return false;
        for (int i = 1; i <= more; ++i) {
            const unsigned char k = m_p[i];
            if ((k & 0xC0) != 0x80)
                return false;
            // Each follower adds six bits: C3 A9 gives 3 * 64 + 41 = 233.
            code = (code << 6) | (k & 0x3F);
        }
        // Comparing with least catches overlong forms the lead byte lets through, such as E0 80
        // 80, which gives 0 where at least 0x800 is needed.
        if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        m_p += more + 1;
        return true;
    }

    // Does not look at what follows the word: "truex" passes here and fails in the caller, which
    // then expects a comma or a closing bracket.
    bool word(const char* w)
    {
        for (; *w; ++w) {
            if (!take(static_cast<unsigned char>(*w)))
                return false;
        }
        return true;
    }

    bool digits()
    {
        const unsigned char* start = m_p;
        while (m_p != m_end && *m_p >= '0' && *m_p <= '9')
            ++m_p;
        return m_p != start;
    }

    bool number()
    {
        const unsigned char* start = m_p;
        take('-');
        // A leading zero must stand alone, so 0.5 is taken and 01 is not.
        if (take('0')) {
            if (m_p != m_end && *m_p >= '0' && *m_p <= '9')
                return false;
        } else if (!digits()) {
            return false;
        }
        if (take('.') && !digits())
            return false;
        if (m_p != m_end && (*m_p == 'e' || *m_p == 'E')) {
            ++m_p;
            if (!take('+'))
                take('-');
            const unsigned char* exponent = m_p;
            // 1e99 passes, while 1e100 has three exponent digits and is left to the caller.
            if (!digits() || m_p - exponent > 2)
                return false;
        }
        // The length counts every character, including sign, point and exponent.
        return m_p - start <= kDocSpliceMaxNumber;
    }

    // Nested keys are checked for syntax only, not for order, since the object is copied as a
    // whole.
    bool object(int depth)
    {
        if (depth > kDocSpliceMaxDepth || !take('{'))
            return false;
        skipBlanks();
        if (take('}'))
            return true;
        for (;;) {
            bool escaped = false;
            if (!string(&escaped))
                return false;
            skipBlanks();
            if (!take(':'))
                return false;
            skipBlanks();
            if (!value(depth))
                return false;
            skipBlanks();
            if (take('}'))
                return true;
            if (!take(','))
                return false;
            // The loop now demands a key, so a trailing comma before the closing brace is refused.
            skipBlanks();
        }
    }

    bool array(int depth)
    {
        if (depth > kDocSpliceMaxDepth || !take('['))
            return false;
        skipBlanks();
        if (take(']'))
            return true;
        for (;;) {
            if (!value(depth))
                return false;
            skipBlanks();
            if (take(']'))
                return true;
            if (!take(','))
                return false;
            skipBlanks();
        }
    }

    const unsigned char* m_p;
    const unsigned char* m_end;
};

struct DocSpliceMember {
    QByteArrayView key;    // between the quotes
    QByteArrayView value;  // as written
};

// The members of a top-level object, checked; false when the document is not one to copy.
bool docSpliceMembers(QByteArrayView doc, QVarLengthArray<DocSpliceMember, 64>& members)
{
    DocSpliceReader r(doc.data(), doc.data() + doc.size());
    r.skipBlanks();
    if (!r.take('{'))
        return false;
    r.skipBlanks();
    if (!r.take('}')) {
        for (;;) {
            const char* keyStart = r.at();
            bool escaped = false;
            if (!r.string(&escaped) || escaped)
                return false;
            // The reader stands just past the closing quote, so both quotes come off the length:
            // "id" is four bytes long and gives a key of two.
            const QByteArrayView key(keyStart + 1, r.at() - keyStart - 2);
            // Keys must strictly ascend by bytes. This rules out repeats and is what lets
            // appendObject find its columns in a single walk.
            if (!members.isEmpty() && !(members.last().key < key))
                return false;
            r.skipBlanks();
            if (!r.take(':'))
                return false;
            r.skipBlanks();
            const char* valueStart = r.at();
            if (!r.value(1))
                return false;
            members.append({key, QByteArrayView(valueStart, r.at() - valueStart)});
            r.skipBlanks();
            if (r.take('}'))
                break;
            if (!r.take(','))
                return false;
            r.skipBlanks();
        }
    }
    // Only blanks may follow the closing brace.
    r.skipBlanks();
    return r.atEnd();
}

}  // namespace

DevDocSplice::DevDocSplice(const QList<Field>& fields)
{
    QList<Field> ordered = fields;
    // Answer keys go out in ascending order, the order in which QJsonObject keeps its keys.
    std::sort(ordered.begin(), ordered.end(), [](const Field& a, const Field& b) { return a.outKey < b.outKey; });
    m_fields.reserve(ordered.size());
    for (const Field& f : ordered) {
        // The key written as the JSON writer writes it: {"key":0} less its brace and value.
        const QByteArray text = QJsonDocument(QJsonObject{{f.outKey, 0}}).toJson(QJsonDocument::Compact);
        // {"id":0} is 8 bytes, and the 5 bytes from position 1 are "id": with its quotes and
        // colon.
        m_fields.append({f.column.toUtf8(), text.mid(1, text.size() - 3)});
    }
    // One column asked for under two names also clears the flag, because the walk in appendObject
    // uses each member only once.
    for (qsizetype i = 1; i < m_fields.size(); ++i) {
        if (!(QByteArrayView(m_fields.at(i - 1).column) < QByteArrayView(m_fields.at(i).column)))
            m_columnsAscend = false;
    }
}

bool DevDocSplice::appendObject(QByteArrayView doc, QByteArray& out) const
{
    QVarLengthArray<DocSpliceMember, 64> members;
    // The whole document is checked before the first byte is appended, which is what keeps out
    // unchanged on false.
    if (!docSpliceMembers(doc, members))
        return false;
    out.append('{');
    const qsizetype n = members.size();
    qsizetype next = 0;  // the first member not passed yet
    for (qsizetype i = 0; i < m_fields.size(); ++i) {
        const Prepared& f = m_fields.at(i);
        const QByteArrayView column(f.column);
        if (i > 0)
            out.append(',');
        out.append(f.head);
        QByteArrayView value;
        if (m_columnsAscend) {
            // Members and fields both ascend by column: one walk over the members.
            while (next < n && members[next].key < column)
                ++next;
            // With members a, b, d and columns b, c: a is passed, b is taken, and for c the walk
            // stops at d, so c becomes null.
            if (next < n && members[next].key == column)
                value = members[next++].value;
        } else {
            for (qsizetype k = 0; k < n; ++k) {
                if (members[k].key == column) {
                    value = members[k].value;
                    break;
                }
            }
        }
        // A checked value is at least one byte long and points into the document, so a null view
        // can only mean that the column is absent.
        if (value.isNull())
            out.append("null", 4);
        else
            out.append(value);
    }
    out.append('}');
    return true;
}
