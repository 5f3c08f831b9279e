/*
 * Cuts JSON text into elements and members, lays it out with indentation and drops members,
 * without decoding the values. One scanner finds where each value ends, and backupJsonWalk uses it
 * to pass the bounds of each element to the public methods, which copy those bytes. Numbers and
 * strings therefore keep the spelling they came with. The scanner looks for boundaries and is no
 * full grammar check, so callers should pass well-formed JSON.
 */
#include "shop/backup/backup_json_text.h"

#include "ground/failures.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QString>

namespace {

bool backupJsonIsSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

[[noreturn]] void backupJsonMalformed() { throw ArgumentError(QStringLiteral("Malformed JSON text")); }

qsizetype backupJsonSkipSpace(const QByteArray& t, qsizetype i)
{
    while (i < t.size() && backupJsonIsSpace(t[i]))
        ++i;
    return i;
}

// The index just past the string that starts at i (t[i] is the opening quote).
qsizetype backupJsonStringEnd(const QByteArray& t, qsizetype i)
{
    for (++i; i < t.size(); ++i) {
        if (t[i] == '\\')
            ++i;
        else if (t[i] == '"')
            return i + 1;
    }
    backupJsonMalformed();
}

// The index just past the value that starts at i.
qsizetype backupJsonValueEnd(const QByteArray& t, qsizetype i)
{
    if (i >= t.size())
        backupJsonMalformed();
    if (t[i] == '"')
        return backupJsonStringEnd(t, i);
    if (t[i] == '{' || t[i] == '[') {
        int depth = 0;
        for (; i < t.size(); ++i) {
            const char c = t[i];
            if (c == '"') {
                // Strings are jumped over whole, so the brace inside {"a":"}"} is not counted. The
                // minus one makes up for the loop's own ++i.
                i = backupJsonStringEnd(t, i) - 1;
            } else if (c == '{' || c == '[') {
                ++depth;
            } else if (c == '}' || c == ']') {
                if (--depth == 0)
                    return i + 1;
            }
        }
        backupJsonMalformed();
    }
    // A number or word runs up to the next delimiter and is not checked further.
    while (i < t.size() && t[i] != ',' && t[i] != '}' && t[i] != ']' && !backupJsonIsSpace(t[i]))
        ++i;
    return i;
}

// Calls each(start, end) for every element of the container whose opening bracket is at open;
// for an object each element is "key": value and keyEnd gets the end of the key.
template <typename Each>
void backupJsonWalk(const QByteArray& t, qsizetype open, char close, bool object, Each each)
{
    qsizetype i = backupJsonSkipSpace(t, open + 1);
    if (i < t.size() && t[i] == close)
        return;
    while (i < t.size()) {
        // For an object start is where the key begins and valueStart where its value begins; for
        // an array the two are the same and keyEnd stays -1.
        const qsizetype start = i;
        qsizetype keyEnd = -1;
        if (object) {
            if (t[i] != '"')
                backupJsonMalformed();
            keyEnd = backupJsonStringEnd(t, i);
            i = backupJsonSkipSpace(t, keyEnd);
            if (i >= t.size() || t[i] != ':')
                backupJsonMalformed();
            i = backupJsonSkipSpace(t, i + 1);
        }
        const qsizetype valueStart = i;
        const qsizetype end = backupJsonValueEnd(t, i);
        each(start, keyEnd, valueStart, end);
        i = backupJsonSkipSpace(t, end);
        if (i < t.size() && t[i] == ',') {
            i = backupJsonSkipSpace(t, i + 1);
            continue;
        }
        // Stops at the closing bracket; text after it is not examined.
        if (i < t.size() && t[i] == close)
            return;
        backupJsonMalformed();
    }
    backupJsonMalformed();
}

void backupJsonIndent(QByteArray& out, int depth)
{
    out += '\n';
    out.append(QByteArray(depth * 2, ' '));
}

}  // namespace

QList<QByteArray> BackupJsonText::arrayElements(const QByteArray& arrayText)
{
    const qsizetype open = backupJsonSkipSpace(arrayText, 0);
    if (open >= arrayText.size() || arrayText[open] != '[')
        backupJsonMalformed();
    QList<QByteArray> out;
    backupJsonWalk(arrayText, open, ']', false, [&](qsizetype, qsizetype, qsizetype start, qsizetype end) {
        // The bounds leave out the white space around an element, so callers can test its first
        // character directly.
        out.append(arrayText.mid(start, end - start));
    });
    return out;
}

QList<QPair<QByteArray, QByteArray>> BackupJsonText::objectMembers(const QByteArray& objectText)
{
    const qsizetype open = backupJsonSkipSpace(objectText, 0);
    if (open >= objectText.size() || objectText[open] != '{')
        backupJsonMalformed();
    QList<QPair<QByteArray, QByteArray>> out;
    backupJsonWalk(objectText, open, '}', true, [&](qsizetype start, qsizetype keyEnd, qsizetype valueStart, qsizetype end) {
        // The key keeps its quotes and escapes, so it has to be compared with quoted(name), not
        // with the bare name. Repeated members are all returned, in their order.
        out.append({objectText.mid(start, keyEnd - start), objectText.mid(valueStart, end - valueStart)});
    });
    return out;
}

// depth is the level of the line the value starts on; the opening bracket gets no indent, as the
// caller has already placed it. With depth 2, {"a":[]} puts its member after 6 spaces and its
// closing brace after 4. Each nesting level takes one recursive call.
void BackupJsonText::appendIndented(QByteArray& out, const QByteArray& valueText, int depth)
{
    const qsizetype i = backupJsonSkipSpace(valueText, 0);
    if (i >= valueText.size())
        backupJsonMalformed();
    const char first = valueText[i];
    if (first != '{' && first != '[') {
        out += valueText.mid(i, backupJsonValueEnd(valueText, i) - i);
        return;
    }
    const bool object = first == '{';
    const char close = object ? '}' : ']';
    out += first;
    bool any = false;
    backupJsonWalk(valueText, i, close, object, [&](qsizetype start, qsizetype keyEnd, qsizetype valueStart, qsizetype end) {
        if (any)
            out += ',';
        any = true;
        backupJsonIndent(out, depth + 1);
        if (object) {
            out += QByteArrayView(valueText.constData() + start, keyEnd - start);
            out += ": ";
        }
        appendIndented(out, valueText.mid(valueStart, end - valueStart), depth + 1);
    });
    // Without elements no line break is written, so an empty container stays [] or {}.
    if (any)
        backupJsonIndent(out, depth);
    out += close;
}

QByteArray BackupJsonText::withoutMember(const QByteArray& objectText, const QByteArray& name)
{
    // Quoted to match the keys of objectMembers, which are raw text.
    const QByteArray key = quoted(QString::fromUtf8(name));
    QByteArray out("{");
    bool any = false;
    for (const auto& [k, v] : objectMembers(objectText)) {
        if (k == key)
            continue;
        // The comma depends on what was written, not on position, because the first member may be
        // the one dropped: {"a":1,"b":2} without a gives {"b":2}.
        if (any)
            out += ',';
        any = true;
        out += k + ':' + v;
    }
    return out + '}';
}

QByteArray BackupJsonText::quoted(const QString& text)
{
    // The text travels inside an array so that Qt does the escaping. The compact form of a is
    // ["a"], 5 characters, and taking 3 from index 1 strips the brackets and leaves the quotes.
    const QByteArray wrapped = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return wrapped.mid(1, wrapped.size() - 2);
}
