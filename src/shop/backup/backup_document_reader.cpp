/*
 * Checks a backup's text in one forward walk and notes the byte range of each table row, from
 * which rows are decoded again on request. The constructor lets JsonWalk go through the top-level
 * members; its callback shares the walk's position and must leave it just past the member's value.
 * App and version are judged after the walk, because members may come in any order. The ranges are
 * offsets into m_text, so that text must stay unchanged for as long as the reader is used.
 */
#include "shop/backup/backup_document_reader.h"

#include "ground/failures.h"
#include "l10n/tx.h"
#include "shop/backup/backup_document.h"
#include "shop/backup/backup_row_check.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <array>
#include <cctype>
#include <cmath>

namespace {

// The text of a short JSON string value, decoded; empty for a long one.
QString readerKey(const QByteArray& text, qsizetype from, qsizetype to)
{
    // The limit counts the raw text with its quotes and escapes, and bounds what is decoded here.
    // A longer key comes back empty, so it matches no table key.
    if (to - from > 256)
        return {};
    const QByteArray wrapped = '[' + text.mid(from, to - from) + ']';
    return QJsonDocument::fromJson(wrapped).array().first().toString();
}

// A bounded walk over JSON text: checks the grammar as it goes and allocates nothing.
class JsonWalk {
public:
    // Keeps a pointer into the text, not a copy: the text must outlive the walk and not change
    // during it.
    JsonWalk(const QByteArray& text) : m_p(text.constData()), m_n(text.size()) {}

    qsizetype at() const { return m_i; }
    bool atEnd() const { return m_i >= m_n; }
    // The '\0' at the end fits nowhere in the grammar, so callers can test for a character without
    // checking the bounds first.
    char peek() const { return m_i < m_n ? m_p[m_i] : '\0'; }
    void step() { ++m_i; }

    [[noreturn]] void malformed() const
    {
        throw AppFailure(Tx{"The backup file is damaged: it is not valid JSON (near byte %1)",
                            "အရန်ဖိုင် ပျက်စီးနေသည်: မှန်ကန်သော JSON မဟုတ်ပါ (byte %1 အနီး)"}
                             .arg(m_i));
    }

    void space()
    {
        while (m_i < m_n && (m_p[m_i] == ' ' || m_p[m_i] == '\n' || m_p[m_i] == '\r' || m_p[m_i] == '\t'))
            ++m_i;
    }

    void expect(char c)
    {
        space();
        if (peek() != c)
            malformed();
        ++m_i;
    }

    void string()
    {
        if (peek() != '"')
            malformed();
        for (++m_i; m_i < m_n; ++m_i) {
            // Without the unsigned cast, UTF-8 bytes from 0x80 up could be negative where char is
            // signed, and would be refused below as control characters.
            const unsigned char c = static_cast<unsigned char>(m_p[m_i]);
            if (c == '"') {
                ++m_i;
                return;
            }
            if (c < 0x20)
                malformed();
            if (c != '\\')
                continue;
            // Steps onto the escaped character, so that in \" the quote does not end the string.
            if (++m_i >= m_n)
                malformed();
            const char e = m_p[m_i];
            if (e == 'u') {
                for (int k = 0; k < 4; ++k) {
                    if (++m_i >= m_n || !std::isxdigit(static_cast<unsigned char>(m_p[m_i])))
                        malformed();
                }
            } else if (e != '"' && e != '\\' && e != '/' && e != 'b' && e != 'f' && e != 'n' && e != 'r' && e != 't') {
                malformed();
            }
        }
        malformed();
    }

    // One value of any kind, nested at most maxDepth deep.
    void value(int maxDepth)
    {
        // The brackets still open are kept in this fixed array instead of by recursion, so deep
        // nesting cannot use up the call stack. maxDepth must not exceed kMaxDepth, the size of
        // the array.
        std::array<char, BackupDocumentReader::kMaxDepth> open{};
        int depth = 0;
        for (;;) {
            space();
            const char c = peek();
            bool closed = true;
            if (c == '{' || c == '[') {
                // Tested before the bracket is stored, which keeps the write inside the array.
                // With maxDepth 1, [1] passes and [[1]] is refused at the second bracket.
                if (depth >= maxDepth)
                    throw AppFailure(Tx{"The backup file is damaged: its values are nested too deep",
                                        "အရန်ဖိုင် ပျက်စီးနေသည်: တန်ဖိုးများ အဆင့်လွန်စွာ နက်နေသည်"});
                open[depth++] = c;
                ++m_i;
                space();
                if (peek() == (c == '{' ? '}' : ']')) {
                    ++m_i;
                    --depth;
                } else {
                    if (c == '{')
                        memberKey();
                    // A container with content is not finished yet: the outer loop goes round
                    // again to read its first value, the key before it being already consumed for
                    // an object.
                    closed = false;
                }
            } else if (c == '"') {
                string();
            } else if (c == '-' || (c >= '0' && c <= '9')) {
                number();
            } else if (c == 't') {
                literal("true");
            } else if (c == 'f') {
                literal("false");
            } else if (c == 'n') {
                literal("null");
            } else {
                malformed();
            }
            if (!closed)
                continue;
            // After a value: close what ends here, or go on after a comma.
            for (;;) {
                // Returns without skipping the space that follows, so at() is exactly the end of
                // the value and row ranges carry no trailing bytes. For {"a":[1]} the depth goes
                // 1, 2, 1, 0 and the walk stops past the last brace.
                if (depth == 0)
                    return;
                space();
                const char top = open[depth - 1];
                if (peek() == ',') {
                    ++m_i;
                    if (top == '{') {
                        space();
                        memberKey();
                    }
                    // Leaves only the inner loop, and the outer one must then find a value. In
                    // [1,] it meets the closing bracket instead and reports malformed text.
                    break;
                }
                if (peek() != (top == '{' ? '}' : ']'))
                    malformed();
                ++m_i;
                --depth;
            }
        }
    }

    // The members of the object whose opening brace the walk stands on: each(key, valueStart)
    // is called with the walk on the member's value and must walk past it.
    template <typename Each>
    void members(const QByteArray& text, Each each)
    {
        ++m_i;
        space();
        if (peek() == '}') {
            ++m_i;
            return;
        }
        for (;;) {
            space();
            const qsizetype keyFrom = m_i;
            string();
            // The range includes both quotes, since the key is decoded as a JSON string.
            const QString key = readerKey(text, keyFrom, m_i);
            expect(':');
            space();
            each(key, m_i);
            space();
            if (peek() == ',') {
                ++m_i;
                continue;
            }
            expect('}');
            return;
        }
    }

    // "key": (the walk stands on the key's opening quote)
    void memberKey()
    {
        string();
        expect(':');
    }

private:
    void digits()
    {
        if (!(peek() >= '0' && peek() <= '9'))
            malformed();
        while (peek() >= '0' && peek() <= '9')
            ++m_i;
    }

    void number()
    {
        if (peek() == '-')
            ++m_i;
        // A leading zero stands alone: of 01 only the 0 is taken, and the caller then refuses the
        // 1 where it needs a comma or a closing bracket.
        if (peek() == '0')
            ++m_i;
        else
            digits();
        if (peek() == '.') {
            ++m_i;
            digits();
        }
        if (peek() == 'e' || peek() == 'E') {
            ++m_i;
            if (peek() == '+' || peek() == '-')
                ++m_i;
            digits();
        }
    }

    void literal(const char* word)
    {
        for (const char* w = word; *w; ++w) {
            if (peek() != *w)
                malformed();
            ++m_i;
        }
    }

    const char* m_p;
    qsizetype m_n;
    qsizetype m_i = 0;
};

QJsonValue readerSmallValue(const QByteArray& text, qsizetype from, qsizetype to)
{
    // A longer value becomes a null QJsonValue, which fails the app and version tests at the end
    // of the constructor.
    if (to - from > 256)
        return {};
    const QByteArray wrapped = '[' + text.mid(from, to - from) + ']';
    return QJsonDocument::fromJson(wrapped).array().first();
}

}  // namespace

QString BackupDocumentReader::notBackupMessage() { return Tx{"Not a Tolvane backup", "Tolvane အရန်ဖိုင် မဟုတ်ပါ"}; }

BackupDocumentReader::BackupDocumentReader(QByteArray text, const QString& shopId) : m_text(std::move(text))
{
    const QStringList& keys = BackupDocument::tableKeys();
    // Walks m_text, not the parameter, whose content has been moved away.
    JsonWalk walk(m_text);
    walk.space();
    if (walk.peek() != '{')
        throw AppFailure(QStringLiteral("Exception: Invalid backup file"));
    QJsonValue app;
    QJsonValue version;
    walk.members(m_text, [&](const QString& key, qsizetype valueFrom) {
        if (keys.contains(key)) {
            QList<Span> spans;
            // One letter is enough to choose the branch, because value() then checks the whole
            // word null. The table is stored with no rows.
            if (walk.peek() == 'n') {
                walk.value(1);
            } else if (walk.peek() != '[') {
                throw AppFailure(notBackupMessage());
            } else {
                const QString table = BackupDocument::tableOf(key);
                const qsizetype ceiling = BackupRowCheck::ceilingOf(table);
                // The array is walked by hand, not with value(), so that each row can be checked
                // and refused before the next one is read.
                walk.step();
                walk.space();
                if (walk.peek() == ']')
                    walk.step();
                else
                    for (;;) {
                        walk.space();
                        if (walk.peek() != '{')
                            throw AppFailure(notBackupMessage());
                        const qsizetype from = walk.at();
                        walk.value(kMaxDepth);
                        const Span span{from, walk.at() - from};
                        // Comes before the row is decoded, so an oversized row costs a walk over
                        // its text but no JSON objects.
                        if (span.size > kMaxRowBytes)
                            throw AppFailure(Tx{"%1, row %2 is larger than any real row (%3 MB), so the backup "
                                                "cannot be restored",
                                                "%1၊ အတန်း %2 သည် ပုံမှန်အတန်းထက် ကြီးလွန်းသည် (%3 MB)၊ "
                                                "ထို့ကြောင့် အရန်ဖိုင်ကို ပြန်ယူ၍ မရပါ"}
                                                 .arg(table)
                                                 .arg(spans.size() + 1)
                                                 .arg(kMaxRowBytes / (1024 * 1024)));
                        // Tested before the row is added: with a ceiling of 3, the fourth row
                        // finds three ranges stored and is refused.
                        if (spans.size() >= ceiling)
                            throw AppFailure(Tx{"The backup holds more than %1 rows of %2, more than any real shop "
                                                "has, so it cannot be restored",
                                                "အရန်ဖိုင်တွင် %2 အတန်း %1 ထက်ပို၍ ပါသည်၊ မည်သည့်ဆိုင်တွင်မှ "
                                                "ဤမျှ မရှိသဖြင့် ပြန်ယူ၍ မရပါ"}
                                                 .arg(ceiling)
                                                 .arg(table));
                        // The raw data wrapper avoids copying the row. It points into m_text,
                        // which outlives the decoding.
                        const Row row = QJsonDocument::fromJson(QByteArray::fromRawData(m_text.constData() + from, span.size)).object();
                        // The row index passed here counts from 0, while the size message above
                        // counts from 1. An empty answer means the row is accepted.
                        const QString problem = BackupRowCheck::problem(table, row, spans.size(), shopId);
                        if (!problem.isEmpty())
                            throw AppFailure(problem);
                        spans.append(span);
                        walk.space();
                        if (walk.peek() == ',') {
                            walk.step();
                            // Another row must follow the comma; a closing bracket here fails the
                            // brace test at the top of the loop.
                            continue;
                        }
                        walk.expect(']');
                        break;
                    }
            }
            m_rows.insert(key, std::move(spans));  // of two members with one key, the later counts
        } else {
            // Members that are no table are still checked for grammar, and apart from app and
            // version they are then ignored.
            walk.value(kMaxDepth);
            if (key == QLatin1String("app"))
                app = readerSmallValue(m_text, valueFrom, walk.at());
            else if (key == QLatin1String("version"))
                version = readerSmallValue(m_text, valueFrom, walk.at());
        }
    });
    // Only white space may follow the closing brace.
    walk.space();
    if (!walk.atEnd())
        walk.malformed();
    // A missing or non-numeric version gives -1 and is refused below. So are 2.5, which differs
    // from its floor 2, and 4, which is above kVersion; 3.0 passes as 3.
    const double v = version.toDouble(-1);
    if (app.toString() != BackupDocument::kApp || !version.isDouble() || std::floor(v) != v || v < 1
        || v > BackupDocument::kVersion)
        throw AppFailure(notBackupMessage());
}

// A key the document did not hold counts as 0 rows, the same as an empty table.
qsizetype BackupDocumentReader::rowCount(const QString& key) const { return m_rows.value(key).size(); }

Row BackupDocumentReader::row(const QString& key, qsizetype index) const
{
    // The index must be from 0 to rowCount(key) - 1; at() does not cope with one outside the list.
    const Span span = m_rows.value(key).at(index);
    return QJsonDocument::fromJson(QByteArray::fromRawData(m_text.constData() + span.from, span.size)).object();
}

Rows BackupDocumentReader::rows(const QString& key) const
{
    // Holds the whole table decoded at once; row() keeps the cost to one row at a time.
    Rows out;
    const qsizetype n = rowCount(key);
    out.reserve(n);
    for (qsizetype i = 0; i < n; ++i)
        out.append(row(key, i));
    return out;
}

// The value comes back as it is spelled, a string with its quotes. Malformed text inside the
// object throws as in the constructor, and what follows the closing brace is not looked at.
QByteArray BackupDocumentReader::memberText(const QByteArray& objectText, const QByteArray& name)
{
    JsonWalk walk(objectText);
    walk.space();
    if (walk.peek() != '{')
        return {};
    QByteArray found;
    walk.members(objectText, [&](const QString& key, qsizetype from) {
        walk.value(kMaxDepth);
        // The decoded key is compared with name as Latin-1, so name should be plain ASCII. A
        // repeated member overwrites found, so the last one counts.
        if (key == QLatin1String(name))
            found = objectText.mid(from, walk.at() - from);
    });
    return found;
}
