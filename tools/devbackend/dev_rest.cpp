/*
 * Answers REST requests on tables in the manner of PostgREST, from documents kept in SQLite. The
 * query string becomes a tree of nodes, one for the table and one for each embedded resource, and
 * the names in it are checked against the catalogue before SQL is built. The SQL builders return
 * text and append bound values to a shared list, so the two have to grow in the same left-to-right
 * order. A read shapes the fetched documents into JSON and attaches embeds, or copies stored text
 * where the select list is plain. A write runs in one transaction together with the stock counts
 * and closed shifts that it affects. A DevRefusal thrown while a request is worked on becomes its
 * response in the handler's outer catch.
 */
#include "dev_rest.h"

#include "dev_backend.h"
#include "dev_catalogue.h"
#include "dev_doc_splice.h"
#include "dev_numbers.h"
#include "dev_offline_writes.h"
#include "dev_refusal.h"
#include "dev_stock_counts.h"
#include "dev_store.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QUuid>

#include <algorithm>
#include <functional>
#include <optional>

namespace {

// Builds the refusal and returns it; the call sites throw it. The message carries its own double
// quotes, so for "select (a,)" the quotes are part of the text that the client gets. Empty details
// go out as JSON null and not as an empty string.
DevRefusal parseError(const QString& what, const QString& details = {})
{
    return DevRefusal(400, QStringLiteral("PGRST100"), QStringLiteral("\"failed to parse %1\"").arg(what),
                      details.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(details));
}

// Like parseError, returns the refusal for the caller to throw. The name reported is that of the
// table the node stands on, so a bad column inside an embed is reported against the embedded table
// and not the requested one.
DevRefusal unknownColumn(const DevTable& t, const QString& column)
{
    return DevRefusal(400, QStringLiteral("42703"), QStringLiteral("column %1.%2 does not exist").arg(t.name, column));
}

// ---- select lists ----

struct SelectItem {
    // An Embed fills target, hints, inner and children; a Column fills column, jsonPath, jsonText
    // and cast; a Star fills none of these. For the two named kinds outKey is the key in the
    // answer, and parseSelect does not hand out an item of those kinds with outKey empty.
    enum Kind { Star, Column, Embed } kind = Column;
    QString outKey;
    QString column;
    QStringList jsonPath;  // col->a->>b
    // Set from the last arrow of the path: with ->> the value found is turned into text, with ->
    // it stays JSON.
    bool jsonText = false;
    QString cast;
    QString target;        // embed: resource name
    QStringList hints;     // embed: fk column / table hints
    bool inner = false;
    QList<SelectItem> children;
};

// Cuts text at sep where it stands outside parentheses and double quotes: a,b(c,d) gives a and
// b(c,d). Quotes and backslashes stay in the parts, so unquote can still tell a quoted value from
// a bare one. Empty text gives one empty part, not none, which is why callers test for blank
// parts.
QStringList splitTopLevel(const QString& text, QChar sep)
{
    QStringList parts;
    QString cur;
    int depth = 0;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            cur += c;
            // An escaped character is copied together with its backslash in one step. Otherwise
            // the quote in \" would end the quoted stretch, and a comma after it would cut the
            // value in two.
            if (c == u'\\' && i + 1 < text.size())
                cur += text.at(++i);
            else if (c == u'"')
                quoted = false;
            continue;
        }
        if (c == u'"')
            quoted = true;
        else if (c == u'(')
            ++depth;
        else if (c == u')')
            --depth;
        // Tested inside the loop, because a)(b comes back to depth zero at its end and would pass
        // the check after the loop.
        if (depth < 0)
            throw parseError(QStringLiteral("(%1)").arg(text), QStringLiteral("unbalanced parentheses"));
        if (c == sep && depth == 0) {
            parts << cur;
            cur.clear();
            continue;
        }
        cur += c;
    }
    if (depth != 0 || quoted)
        throw parseError(QStringLiteral("(%1)").arg(text), QStringLiteral("unbalanced parentheses or quotes"));
    parts << cur;
    return parts;
}

// Letters and digits are Unicode ones, so names outside ASCII pass. Arrows, dots, quotes and
// spaces do not, which is how parseSelect and parseOrder notice syntax they have not taken apart.
bool isIdent(const QString& s)
{
    if (s.isEmpty())
        return false;
    for (QChar c : s) {
        if (!(c.isLetterOrNumber() || c == u'_'))
            return false;
    }
    return true;
}

// Turns a select list into items and calls itself for the list inside an embed's parentheses.
// Blank text means "*" at both levels. Names are checked here for their form alone; whether a
// column exists is settled in buildChildren, once the table behind each embed is known.
QList<SelectItem> parseSelect(const QString& text)
{
    QList<SelectItem> items;
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        SelectItem star;
        star.kind = SelectItem::Star;
        items << star;
        return items;
    }
    for (QString part : splitTopLevel(trimmed, u',')) {
        part = part.trimmed();
        if (part.isEmpty())
            throw parseError(QStringLiteral("select (%1)").arg(text), QStringLiteral("empty select item"));
        SelectItem item;
        // An opening parenthesis makes the item an embed, before casts and paths are looked for.
        // For buyer:customers!customer_id!inner(name), the alias buyer becomes outKey, customers
        // the target, customer_id a hint, inner sets the flag, and name goes to the nested call.
        const qsizetype open = part.indexOf(u'(');
        if (open >= 0) {
            if (!part.endsWith(u')'))
                throw parseError(QStringLiteral("select (%1)").arg(text));
            item.kind = SelectItem::Embed;
            QString head = part.left(open).trimmed();
            const qsizetype colon = head.indexOf(u':');
            if (colon >= 0) {
                item.outKey = head.left(colon).trimmed();
                head = head.mid(colon + 1).trimmed();
            }
            QStringList pieces = head.split(u'!');
            item.target = pieces.takeFirst().trimmed();
            // What is neither inner nor left is kept as a hint for choosing the foreign key. The
            // word left is accepted and changes nothing, because an embed leaves its parent rows
            // alone unless inner is set or a filter tests for its existence.
            for (const QString& p : pieces) {
                if (p == u"inner")
                    item.inner = true;
                else if (p != u"left")
                    item.hints << p.trimmed();
            }
            if (item.outKey.isEmpty())
                item.outKey = item.target;
            if (!isIdent(item.target) || !isIdent(item.outKey))
                throw parseError(QStringLiteral("select (%1)").arg(text));
            // The length leaves out both parentheses: for a(b), open is 1 and the size is 4, so
            // mid(2, 1) gives b. Deeper embeds arrive here whole, since splitTopLevel did not cut
            // inside parentheses.
            item.children = parseSelect(part.mid(open + 1, part.size() - open - 2));
        } else if (part == u"*") {
            item.kind = SelectItem::Star;
        } else {
            QString head = part;
            // The cast comes off first, as its "::" would otherwise be taken for the alias colon.
            // For total:amount::text the cast is text and what remains is total:amount, which then
            // gives outKey total and column amount.
            const qsizetype castAt = head.indexOf(QStringLiteral("::"));
            if (castAt >= 0) {
                item.cast = head.mid(castAt + 2).trimmed().toLower();
                head = head.left(castAt);
            }
            const qsizetype colon = head.indexOf(u':');
            if (colon >= 0) {
                item.outKey = head.left(colon).trimmed();
                head = head.mid(colon + 1).trimmed();
            }
            const qsizetype arrow = head.indexOf(QStringLiteral("->"));
            if (arrow >= 0) {
                item.column = head.left(arrow).trimmed();
                QString rest = head.mid(arrow);
                // Each round takes one arrow and one key. For meta->a->>b, rest starts as ->a->>b:
                // the first round takes a with jsonText false and leaves ->>b, the second takes b
                // with jsonText true. The path is a, b, and without an alias the answer key is b,
                // the last step.
                while (!rest.isEmpty()) {
                    const bool text2 = rest.startsWith(QStringLiteral("->>"));
                    rest = rest.mid(text2 ? 3 : 2);
                    qsizetype next = rest.indexOf(QStringLiteral("->"));
                    const QString key = (next < 0 ? rest : rest.left(next)).trimmed();
                    if (!isIdent(key))
                        throw parseError(QStringLiteral("select (%1)").arg(text));
                    item.jsonPath << key;
                    item.jsonText = text2;
                    rest = next < 0 ? QString() : rest.mid(next);
                }
                if (item.outKey.isEmpty())
                    item.outKey = item.jsonPath.last();
            } else {
                item.column = head.trimmed();
            }
            if (item.outKey.isEmpty())
                item.outKey = item.column;
            if (!isIdent(item.column) || !isIdent(item.outKey))
                throw parseError(QStringLiteral("select (%1)").arg(text));
        }
        items << item;
    }
    return items;
}

// ---- conditions ----

struct Cond {
    // A Leaf uses column and op with value, or with list when op is "in"; And and Or use kids. The
    // negate flag turns round the node's result as a whole in either case, so not.and(...) is an
    // And node with negate set.
    enum Kind { Leaf, And, Or } kind = Leaf;
    bool negate = false;
    QString column;
    QString op;
    QString value;
    QStringList list;
    QList<Cond> kids;
};

// Trims, then takes off one surrounding pair of quotes and resolves the backslash pairs inside:
// "a\"b" gives a"b. Spaces inside the quotes are kept. Text without both quotes comes back
// trimmed, with its backslashes untouched.
QString unquote(const QString& s)
{
    QString t = s.trimmed();
    if (t.size() >= 2 && t.startsWith(u'"') && t.endsWith(u'"')) {
        QString out;
        for (qsizetype i = 1; i + 1 < t.size(); ++i) {
            // The bound keeps the index from stepping onto the closing quote: a backslash that
            // stands right before that quote is copied as an ordinary character.
            if (t.at(i) == u'\\' && i + 2 < t.size())
                ++i;
            out += t.at(i);
        }
        return out;
    }
    return t;
}

// The operators that condSql can render. A name added here needs a branch or a table entry there
// as well; without one, the lookup in its comparison table gives empty text and the SQL comes out
// without an operator.
const QSet<QString>& knownOps()
{
    static const QSet<QString> ops{"eq", "neq", "gt", "gte", "lt", "lte", "like", "ilike", "is", "in"};
    return ops;
}

// "op.value" or "not.op.value"; inTree: values may be quoted.
void parseOpValue(Cond& c, QString text, bool inTree)
{
    if (text.startsWith(QStringLiteral("not."))) {
        c.negate = true;
        text = text.mid(4);
    }
    // The first dot ends the operator and later dots belong to the value: gte.2.5 gives gte and
    // 2.5. The leading not. is already gone by now, so it cannot be taken for the operator.
    const qsizetype dot = text.indexOf(u'.');
    if (dot < 0)
        throw parseError(QStringLiteral("filter (%1)").arg(text));
    c.op = text.left(dot);
    const QString raw = text.mid(dot + 1);
    if (!knownOps().contains(c.op)) {
        // Operators that exist but are not served are refused with a detail that names them, apart
        // from misspelt ones. The test for a parenthesis catches forms such as like(any), whose
        // name holds more than the bare operator.
        static const QSet<QString> other{"match", "imatch", "isdistinct", "cs", "cd", "ov", "sl", "sr", "nxr",
                                         "nxl", "adj", "fts", "plfts", "phfts", "wfts"};
        if (other.contains(c.op) || c.op.contains(u'('))
            throw DevRefusal(400, QStringLiteral("PGRST100"),
                             QStringLiteral("\"failed to parse filter (%1)\"").arg(text),
                             QStringLiteral("the operator %1 is not served by the local stand-in").arg(c.op));
        throw parseError(QStringLiteral("filter (%1)").arg(text), QStringLiteral("unknown operator %1").arg(c.op));
    }
    if (c.op == u"in") {
        if (!raw.startsWith(u'(') || !raw.endsWith(u')'))
            throw parseError(QStringLiteral("filter (%1)").arg(text), QStringLiteral("in needs a list in parentheses"));
        const QString inner = raw.mid(1, raw.size() - 2);
        // in.() leaves the list empty, and condSql renders that as a condition that is false.
        // Without this test splitTopLevel would return one blank part, and the filter would look
        // for an empty string instead.
        if (!inner.trimmed().isEmpty()) {
            for (const QString& item : splitTopLevel(inner, u','))
                c.list << unquote(item);
        }
    } else {
        // Outside a tree the value is the whole rest of the parameter, so quotes and spaces in it
        // count as part of it. Inside a tree a value needs quotes to hold a comma or a
        // parenthesis, and those quotes have to come off before comparing.
        c.value = inTree ? unquote(raw) : raw;
    }
}

Cond parseTree(const QString& op, const QString& text, bool negate);

// Reads one member of a logic tree: a nested group or a column.op.value leaf. For
// not.or(a.eq.1,b.gt.2) the group is negated, "or" is what remains of the word, and parseTree gets
// (a.eq.1,b.gt.2) with its parentheses still on.
Cond parseTreeTerm(const QString& term)
{
    const QString t = term.trimmed();
    for (const QString& logic : {QStringLiteral("and"), QStringLiteral("or"), QStringLiteral("not.and"), QStringLiteral("not.or")}) {
        // The parenthesis belongs to the test: a column whose name merely begins with a logic
        // word, as in origin.eq.x, has to fall through to the leaf below.
        if (t.startsWith(logic + u'(') && t.endsWith(u')')) {
            const bool neg = logic.startsWith(QStringLiteral("not."));
            return parseTree(neg ? logic.mid(4) : logic, t.mid(logic.size()), neg);
        }
    }
    Cond c;
    QString name;
    QString rest;
    // A quoted column name may hold dots: "a.b".eq.1 gives the column a.b and leaves eq.1 for
    // parseOpValue. Without the quotes the first dot would end the name.
    if (t.startsWith(u'"')) {
        const qsizetype end = t.indexOf(u'"', 1);
        if (end < 0 || end + 1 >= t.size() || t.at(end + 1) != u'.')
            throw parseError(QStringLiteral("logic tree (%1)").arg(t));
        name = t.mid(1, end - 1);
        rest = t.mid(end + 2);
    } else {
        const qsizetype dot = t.indexOf(u'.');
        if (dot < 0)
            throw parseError(QStringLiteral("logic tree (%1)").arg(t));
        name = t.left(dot);
        rest = t.mid(dot + 1);
    }
    c.column = name;
    parseOpValue(c, rest, true);
    return c;
}

// Expects text with its outer parentheses and works in turns with parseTreeTerm down to the
// leaves. Blank terms are refused, () among them, so an And or Or that comes out of here has at
// least one kid, and condSql can join the kids without producing empty parentheses.
Cond parseTree(const QString& op, const QString& text, bool negate)
{
    const QString t = text.trimmed();
    if (!t.startsWith(u'(') || !t.endsWith(u')'))
        throw parseError(QStringLiteral("logic tree (%1)").arg(t), QStringLiteral("expected a list in parentheses"));
    Cond c;
    c.kind = op == u"or" ? Cond::Or : Cond::And;
    c.negate = negate;
    for (const QString& term : splitTopLevel(t.mid(1, t.size() - 2), u',')) {
        if (term.trimmed().isEmpty())
            throw parseError(QStringLiteral("logic tree (%1)").arg(t));
        c.kids << parseTreeTerm(term);
    }
    return c;
}

struct Order {
    QString column;
    bool desc = false;
    int nulls = 0;  // 0 default, 1 first, 2 last
};

// For name.desc.nullslast,id the result is name descending with absent values last, then id
// ascending. When modifiers of one column contradict each other the later one holds. A column has
// to be a plain name here; a JSON path fails isIdent and is refused.
QList<Order> parseOrder(const QString& text)
{
    QList<Order> out;
    for (const QString& part : text.split(u',')) {
        const QStringList bits = part.trimmed().split(u'.');
        if (bits.isEmpty() || bits.first().isEmpty() || !isIdent(bits.first()))
            throw parseError(QStringLiteral("order (%1)").arg(text));
        Order o;
        o.column = bits.first();
        for (int i = 1; i < bits.size(); ++i) {
            const QString& b = bits.at(i);
            if (b == u"asc")
                o.desc = false;
            else if (b == u"desc")
                o.desc = true;
            else if (b == u"nullsfirst")
                o.nulls = 1;
            else if (b == u"nullslast")
                o.nulls = 2;
            else
                throw parseError(QStringLiteral("order (%1)").arg(text));
        }
        out << o;
    }
    return out;
}

// Negative numbers are refused because SQLite reads a negative LIMIT as no limit at all, a meaning
// that selectSql uses on purpose when only an offset is given. The name in what goes into the
// message, so the client sees which parameter failed.
qint64 parseCount(const QString& v, const char* what)
{
    bool ok = false;
    const qint64 n = v.trimmed().toLongLong(&ok);
    if (!ok || n < 0)
        throw parseError(QStringLiteral("%1 (%2)").arg(QLatin1String(what), v));
    return n;
}

// ---- the query tree ----

struct Node {
    // Points at the catalogue's entry and is not owned by the node. It has to be set before
    // buildChildren runs, which reads it without a null test.
    const DevTable* table = nullptr;
    QList<SelectItem> select;
    QList<Cond> conds;
    QList<Order> orders;
    // On the root, limit and offset go into the SQL. On an embed they count within one parent's
    // rows and are applied in attach, after the rows have been grouped.
    std::optional<qint64> limit;
    std::optional<qint64> offset;
    // embeds
    QString outKey;
    bool toOne = false;
    // Names a column of the parent's table when toOne is true, and of this node's own table
    // otherwise. linkSql and attach both choose the side to read it from by toOne.
    QString fkColumn;
    bool inner = false;
    int existsFilter = 0;  // 1: must exist, -1: must not
    QList<Node> children;
};

// Grows the tree from the select lists: checks plain columns, finds the one foreign key that joins
// each embed to its parent, and goes down into the embed. It has to run before applyParams, whose
// parameters address the nodes made here.
void buildChildren(Node& node)
{
    for (const SelectItem& item : node.select) {
        if (item.kind == SelectItem::Column && !node.table->hasColumn(item.column))
            throw unknownColumn(*node.table, item.column);
        if (item.kind != SelectItem::Embed)
            continue;
        const DevTable* target = DevCatalogue::find(item.target);
        const QString parentBase = node.table->base();
        if (!target)
            throw DevRefusal(400, QStringLiteral("PGRST200"),
                             QStringLiteral("Could not find a relationship between '%1' and '%2' in the schema cache")
                                 .arg(node.table->name, item.target),
                             QJsonValue::Null,
                             QStringLiteral("Perhaps you meant a table of the schema instead of '%1'.").arg(item.target));
        struct Link {
            bool toOne;
            QString fk;
        };
        QList<Link> links;
        // The table passed in is the one that holds the key: the parent's for a to-one link, the
        // target's for a to-many link. For a key customer_id held by a table sales, the hints
        // customer_id, sales and sales_customer_id_fkey all match. With several hints, one match
        // is enough.
        auto hinted = [&item](const QString& fk, const QString& table) {
            if (item.hints.isEmpty())
                return true;
            for (const QString& h : item.hints) {
                if (h == fk || h == table || h == table + u'_' + fk + QStringLiteral("_fkey"))
                    return true;
            }
            return false;
        };
        // A key held by the parent points at one row of the target, so the embed becomes an object
        // or null. Both sides are compared by base(), the name under which the keys refer to
        // tables.
        for (auto it = node.table->foreignKeys.cbegin(); it != node.table->foreignKeys.cend(); ++it) {
            if (it.value() == target->base() && hinted(it.key(), parentBase))
                links << Link{true, it.key()};
        }
        // A key held by the target may be shared by many of its rows, so this direction gives an
        // array. Computed targets are left out of it.
        for (auto it = target->foreignKeys.cbegin(); it != target->foreignKeys.cend(); ++it) {
            if (it.value() == parentBase && hinted(it.key(), target->base()) && !target->computed)
                links << Link{false, it.key()};
        }
        if (links.isEmpty())
            throw DevRefusal(400, QStringLiteral("PGRST200"),
                             QStringLiteral("Could not find a relationship between '%1' and '%2' in the schema cache")
                                 .arg(node.table->name, item.target),
                             QStringLiteral("Searched for a foreign key relationship between '%1' and '%2' in the schema 'public', but no matches were found.")
                                 .arg(node.table->name, item.target));
        // With several candidates none is picked: the client has to add a hint. The refusal shows
        // how, using the first candidate's column after the exclamation mark.
        if (links.size() > 1)
            throw DevRefusal(300, QStringLiteral("PGRST201"),
                             QStringLiteral("Could not embed because more than one relationship was found for '%1' and '%2'")
                                 .arg(node.table->name, item.target),
                             QJsonValue::Null,
                             QStringLiteral("Try changing '%1' to one of the foreign key columns, e.g. '%1!%2'.")
                                 .arg(item.target, links.first().fk));
        Node child;
        child.table = target;
        child.select = item.children;
        child.outKey = item.outKey;
        child.toOne = links.first().toOne;
        child.fkColumn = links.first().fk;
        child.inner = item.inner;
        buildChildren(child);
        node.children << child;
    }
}

// Walks down by outKey, so an alias given in select is the name to use in parameters: with
// buyer:customers(name) a filter is written buyer.name, not customers.name. An empty path gives
// the root. The pointer leads into the tree's own lists and holds as long as no list on the way is
// changed or copied over.
Node* findNode(Node& root, const QStringList& path)
{
    Node* n = &root;
    for (const QString& p : path) {
        Node* next = nullptr;
        for (Node& c : n->children) {
            if (c.outKey == p) {
                next = &c;
                break;
            }
        }
        if (!next)
            throw DevRefusal(400, QStringLiteral("PGRST108"),
                             QStringLiteral("'%1' is not an embedded resource in this request").arg(p), QJsonValue::Null,
                             QStringLiteral("Verify that '%1' is included in the 'select' query parameter.").arg(p));
        n = next;
    }
    return n;
}

// condSql looks up a leaf's column and uses the result without a null test, so a condition has to
// pass here before it is added to a node. Groups are walked down to their leaves.
void checkCondColumns(Node& node, Cond& c)
{
    if (c.kind != Cond::Leaf) {
        for (Cond& k : c.kids)
            checkCondColumns(node, k);
        return;
    }
    if (!node.table->hasColumn(c.column))
        throw unknownColumn(*node.table, c.column);
}

// Applies the query parameters (filters, logic trees, order, limit, offset) to the tree.
void applyParams(Node& root, const QList<QPair<QString, QString>>& params, bool allowModifiers)
{
    // These three are not filters. The handler reads them from the request itself, so they must
    // not be looked up as columns here.
    static const QSet<QString> reserved{"select", "columns", "on_conflict"};
    for (const auto& [key, value] : params) {
        if (reserved.contains(key))
            continue;
        // The last segment is the column or the keyword, and what stands before it is the path to
        // the node: lines.qty gives the path lines and the column qty, while a bare qty gives an
        // empty path, the root.
        QStringList segs = key.split(u'.');
        const QString last = segs.takeLast();
        // A repeated order, limit or offset for the same node replaces the earlier one, whereas
        // filters and logic trees add up and are joined with AND.
        if (last == u"order" || last == u"limit" || last == u"offset") {
            Node* n = findNode(root, segs);
            if (!allowModifiers && n == &root && last != u"order")
                continue;
            if (last == u"order") {
                n->orders = parseOrder(value);
                // orderSql takes the column's description without a null test, so unknown names
                // have to be refused before the list is used.
                for (const Order& o : n->orders) {
                    if (!n->table->hasColumn(o.column))
                        throw unknownColumn(*n->table, o.column);
                }
            } else if (last == u"limit") {
                n->limit = parseCount(value, "limit");
            } else {
                n->offset = parseCount(value, "offset");
            }
            continue;
        }
        // For lines.not.or=(a.eq.1,b.eq.2) the last segment is or, and not is taken off the path
        // before findNode sees it. What remains, lines, is the node that gets the condition.
        if (last == u"or" || last == u"and") {
            bool neg = false;
            if (!segs.isEmpty() && segs.last() == u"not") {
                neg = true;
                segs.removeLast();
            }
            Node* n = findNode(root, segs);
            Cond c = parseTree(last, value, neg);
            checkCondColumns(*n, c);
            n->conds << c;
            continue;
        }
        Node* n = findNode(root, segs);
        Cond c;
        c.column = last;
        parseOpValue(c, value, false);
        // A filter on an embed's name tests whether the embed exists.
        Node* embed = nullptr;
        for (Node& ch : n->children) {
            if (ch.outKey == last)
                embed = &ch;
        }
        // A real column of the same name comes before the embed. Otherwise is.null asks for
        // parents without a matching row and stores -1, and not.is.null asks for parents with one
        // and stores 1; whereSql turns these into NOT EXISTS and EXISTS.
        if (embed && !n->table->hasColumn(last)) {
            if (c.op != u"is" || c.value != u"null")
                throw parseError(QStringLiteral("filter (%1=%2)").arg(key, value),
                                 QStringLiteral("an embedded resource can only be tested with is.null or not.is.null"));
            embed->existsFilter = c.negate ? 1 : -1;
            continue;
        }
        checkCondColumns(*n, c);
        n->conds << c;
    }
}

// ---- SQL ----

QString jsonPath(const QString& column)
{
    // The quotes make the column's name a single step of the path. Callers bind the result as a
    // value and do not paste it into the statement.
    return QStringLiteral("$.\"%1\"").arg(column);
}

// A column of a row as an SQL expression. Stored tables keep the change stamp and the key in
// columns of their own (the same values as in the document); reading those spares decoding every
// row's document when a paged read filters and orders by them. The kept copy of a computed view
// holds its day, ids and texts likewise.
QString columnExpr(const DevTable& t, const QString& alias, const DevColumn& col, QVariantList& args)
{
    if (!t.computed) {
        if (col.name == u"updated_at" && col.type == DevType::Ts)
            return QStringLiteral("%1.updated_at").arg(alias);
        bool neverNull = false;
        if (const QString key = DevStore::sortKeyExpr(t, col.name, alias, &neverNull); !key.isEmpty())
            return key;
        if (const QString time = DevStore::timeKeyExpr(t, col.name, alias); !time.isEmpty())
            return time;
        if (const QString lookup = DevStore::lookupKeyExpr(t, col.name, alias); !lookup.isEmpty())
            return lookup;
        if (const QString kind = DevStore::kindKeyExpr(t, col.name, alias); !kind.isEmpty())
            return kind;
    } else if (const QString kept = DevStore::copyKeyExpr(t, col.name, alias); !kept.isEmpty()) {
        return kept;
    }
    // The caller has to put the returned text into the statement right where args stands now,
    // since the marks are filled by position. The expressions returned above add nothing to args,
    // so a caller cannot assume that one value was added.
    args << jsonPath(col.name);
    // Time stamps are compared as pg_ts values, to match the number that filterValue binds. As
    // plain text, two spellings of the same moment, one ending in Z and one in +00:00, would
    // differ.
    if (col.type == DevType::Ts)
        return QStringLiteral("pg_ts(json_extract(%1.doc, ?))").arg(alias);
    return QStringLiteral("json_extract(%1.doc, ?)").arg(alias);
}

QVariant filterValue(const DevTable& t, const DevColumn& col, const QString& text)
{
    // Turns a filter's text into the value to bind, in the form that columnExpr yields for the
    // same type. If one of the two changes, the other has to follow, or comparisons match nothing
    // without an error. Text that is no valid time stamp is refused here, before a statement runs.
    switch (col.type) {
    case DevType::Ts: {
        const auto micros = DevTime::parse(text);
        if (!micros)
            throw DevRefusal(400, QStringLiteral("22007"),
                             QStringLiteral("invalid input syntax for type timestamp with time zone: \"%1\"").arg(text));
        return QVariant(*micros);
    }
    case DevType::Bool: {
        // SQLite's json_extract gives 1 and 0 for JSON true and false, so the filter's value is
        // bound as the same numbers.
        const QJsonValue v = DevStore::coerce(t, col, text);
        return QVariant(v.toBool() ? 1 : 0);
    }
    case DevType::Json:
        return QVariant(text);
    default: {
        const QJsonValue v = DevStore::coerce(t, col, text);
        return v.toVariant();
    }
    }
}

// Renders a condition and its kids as SQL text and appends the bound values in the order of their
// marks. The columns must have been checked before, and args must already hold the values for the
// text that will stand to the left.
QString condSql(const DevTable& t, const QString& alias, const Cond& c, QVariantList& args)
{
    QString sql;
    if (c.kind != Cond::Leaf) {
        QStringList parts;
        for (const Cond& k : c.kids)
            parts << condSql(t, alias, k, args);
        sql = QStringLiteral("(%1)").arg(parts.join(c.kind == Cond::Or ? QStringLiteral(" OR ") : QStringLiteral(" AND ")));
    } else {
        const DevColumn* col = t.column(c.column);
        const QString typeName = DevCatalogue::typeName(col->type);
        if (c.op == u"is") {
            const QString v = c.value.toLower();
            // The expression is built once for all the variants below, so args gets its value
            // whichever of them is chosen. The word after is. is compared in lower case, so
            // is.NULL works like is.null.
            const QString e = columnExpr(t, alias, *col, args);
            if (v == u"null")
                sql = e + QStringLiteral(" IS NULL");
            else if (v == u"not_null")
                sql = e + QStringLiteral(" IS NOT NULL");
            else if (v == u"true" || v == u"false" || v == u"unknown") {
                if (col->type != DevType::Bool)
                    throw DevRefusal(400, QStringLiteral("42804"),
                                     QStringLiteral("argument of IS %1 must be type boolean, not type %2").arg(v.toUpper(), typeName));
                // IS TRUE and IS FALSE are never unknown: a row without a value fails them, and
                // so passes their negation.
                sql = v == u"unknown" ? e + QStringLiteral(" IS NULL")
                                      : e + (v == u"true" ? QStringLiteral(" IS 1") : QStringLiteral(" IS 0"));
            } else {
                throw parseError(QStringLiteral("filter (is.%1)").arg(c.value),
                                 QStringLiteral("is takes null, not_null, true, false or unknown"));
            }
        } else if (c.op == u"in") {
            if (c.list.isEmpty()) {
                // An empty list matches no row, and SQL's 0 says so. Negated it becomes NOT (0),
                // which lets the rows through, those without a value included.
                sql = QStringLiteral("0");
            } else {
                // columnExpr has to come before the loop: its mark, where it has one, stands to
                // the left of the list's marks, and so its value must be bound first.
                const QString e = columnExpr(t, alias, *col, args);
                QStringList marks;
                for (const QString& item : c.list) {
                    marks << QStringLiteral("?");
                    args << filterValue(t, *col, item);
                }
                sql = QStringLiteral("%1 IN (%2)").arg(e, marks.join(QStringLiteral(", ")));
            }
        } else if (c.op == u"like" || c.op == u"ilike") {
            if (col->type != DevType::Text)
                throw DevRefusal(404, QStringLiteral("42883"),
                                 QStringLiteral("operator does not exist: %1 %2 unknown")
                                     .arg(typeName, c.op == u"like" ? QStringLiteral("~~") : QStringLiteral("~~*")),
                                 QJsonValue::Null,
                                 QStringLiteral("No operator matches the given name and argument types. You might need to add explicit type casts."));
            const QString e = columnExpr(t, alias, *col, args);
            QString pattern = c.value;
            // The star is taken as a wildcard beside the percent sign, which would have to be
            // encoded in a URL: jo* becomes jo%.
            pattern.replace(u'*', u'%');
            args << pattern;
            sql = QStringLiteral("pg_like(%1, ?, %2)").arg(e, c.op == u"ilike" ? QStringLiteral("1") : QStringLiteral("0"));
        } else {
            if (col->type == DevType::Json)
                throw DevRefusal(404, QStringLiteral("42883"),
                                 QStringLiteral("operator does not exist: jsonb %1 unknown").arg(c.op));
            static const QHash<QString, QString> ops{{"eq", "="}, {"neq", "<>"}, {"gt", ">"},
                                                     {"gte", ">="}, {"lt", "<"}, {"lte", "<="}};
            // As with a list, the column's own value goes into args before the filter's, because
            // the expression stands to the left of the operator.
            const QString e = columnExpr(t, alias, *col, args);
            args << filterValue(t, *col, c.value);
            sql = QStringLiteral("%1 %2 ?").arg(e, ops.value(c.op));
        }
    }
    // SQL's three-valued logic applies: where the column is null, a comparison is unknown and so
    // is its negation. Such a row passes neither eq.5 nor not.eq.5.
    return c.negate ? QStringLiteral("NOT (%1)").arg(sql) : sql;
}

// One counter is passed through the nested whereSql calls of a statement and hands out r0, r1 and
// so on. If a subquery reused the outer name it would hide the outer row, which linkSql needs to
// reach.
struct SqlCtx {
    int aliasCount = 0;
    QString nextAlias() { return QStringLiteral("r%1").arg(aliasCount++); }
};

// Joins a child row to its parent: the foreign key is read from the parent's document when toOne
// is true and from the child's otherwise, and is compared with the pk column of the other side.
// Both forms hold one mark, for the JSON path, so the value can be appended before the form is
// chosen.
QString linkSql(const Node& child, const QString& parentAlias, const QString& childAlias, QVariantList& args)
{
    args << jsonPath(child.fkColumn);
    if (child.toOne)
        return QStringLiteral("%1.pk = json_extract(%2.doc, ?)").arg(childAlias, parentAlias);
    return QStringLiteral("json_extract(%1.doc, ?) = %2.pk").arg(childAlias, parentAlias);
}

// The lower bound (column, value) that a condition implies: a column's gt, gte or eq; any one
// of an "and"; the same one in every branch of an "or". A keyset page's filter
// (stamp > T, or stamp = T and key > K) implies stamp >= T, which lets the page start in
// the index at T instead of walking every earlier row.
std::optional<std::pair<QString, QString>> devRestImpliedLowerBound(const Cond& c)
{
    // A negated condition gives no lower bound: NOT (stamp > T) limits the column from above.
    if (c.negate)
        return std::nullopt;
    if (c.kind == Cond::Leaf) {
        if (c.op == u"gt" || c.op == u"gte" || c.op == u"eq")
            return std::pair{c.column, c.value};
        return std::nullopt;
    }
    std::optional<std::pair<QString, QString>> bound;
    // For or(updated_at.gt.T,and(updated_at.eq.T,id.gt.K)) the first branch gives updated_at and
    // T, the "and" gives the bound of its first term, the same pair, and so the pair holds for the
    // whole. Written as and(id.gt.K,updated_at.eq.T), that branch gives id and K, the pairs
    // differ, and there is no bound. The rows are the same either way; the read just loses the
    // shortcut.
    for (const Cond& kid : c.kids) {
        const auto b = devRestImpliedLowerBound(kid);
        if (c.kind == Cond::And && b)
            return b;
        if (c.kind == Cond::Or && (!b || (bound && *bound != *b)))
            return std::nullopt;
        bound = b;
    }
    return c.kind == Cond::Or ? bound : std::nullopt;
}

QString whereSql(const Node& n, const QString& alias, const QString& shopId, SqlCtx& ctx, QVariantList& args)
{
    // The shop's condition opens the list at every level, the EXISTS subqueries included, so a
    // filter on an embed does not look at another shop's rows. It also means that the text
    // returned is not empty and can follow WHERE or AND directly.
    QStringList parts;
    parts << QStringLiteral("%1.shop_id = ?").arg(alias);
    args << shopId;
    for (const Cond& c : n.conds) {
        parts << condSql(*n.table, alias, c, args);
        if (c.kind != Cond::Or)
            continue;
        // The bound is added beside the "or" and not in place of it. As every branch implies it,
        // it drops no row that the "or" would pass. Leaves and "and" groups at the top need no
        // such help, since their comparisons already stand joined by AND.
        const auto bound = devRestImpliedLowerBound(c);
        const DevColumn* col = bound ? n.table->column(bound->first) : nullptr;
        if (col && col->type != DevType::Json && col->type != DevType::Bool) {
            Cond implied;
            implied.column = bound->first;
            implied.op = QStringLiteral("gte");
            implied.value = bound->second;
            parts << condSql(*n.table, alias, implied, args);
        }
    }
    for (const Node& child : n.children) {
        // An inner embed and a not.is.null filter ask for the same thing, a matching child row.
        // The child's own filters go into the subquery, so with inner they decide which parents
        // remain. An embed with neither setting leaves the parent rows as they are; its filters
        // then just choose which children are shown.
        const bool mustExist = child.inner || child.existsFilter == 1;
        if (!mustExist && child.existsFilter != -1)
            continue;
        const QString ca = ctx.nextAlias();
        QString sub = QStringLiteral("SELECT 1 FROM %1 %2 WHERE ").arg(DevStore::sqlTable(*child.table), ca);
        // The link's value is bound before those of the nested conditions, in the order in which
        // the two texts are joined. Swapping the two steps would mix up the values without an SQL
        // error.
        sub += linkSql(child, alias, ca, args);
        sub += QStringLiteral(" AND ") + whereSql(child, ca, shopId, ctx, args);
        parts << QStringLiteral("%1EXISTS (%2)").arg(mustExist ? QString() : QStringLiteral("NOT "), sub);
    }
    return parts.join(QStringLiteral(" AND "));
}

// True when a top-level condition of the node only passes rows that hold a value in column (a
// comparison, a pattern or a non-empty list; or such a condition inside an "and").
bool devRestRequiresValue(const Node& n, const QString& column)
{
    // Answers false when in doubt: a negated condition, an "or" and a neq all count as not
    // requiring a value. A false answer makes orderSql write out where absent values go, which
    // costs the index order but not correctness; a wrong true would misplace them.
    const std::function<bool(const Cond&)> holds = [&](const Cond& c) {
        if (c.negate)
            return false;
        if (c.kind == Cond::And)
            return std::any_of(c.kids.begin(), c.kids.end(), holds);
        if (c.kind != Cond::Leaf || c.column != column)
            return false;
        static const QSet<QString> kComparisons{QStringLiteral("eq"), QStringLiteral("gt"), QStringLiteral("gte"),
                                                QStringLiteral("lt"), QStringLiteral("lte"), QStringLiteral("like"),
                                                QStringLiteral("ilike")};
        return kComparisons.contains(c.op) || (c.op == u"in" && !c.list.isEmpty());
    };
    return std::any_of(n.conds.begin(), n.conds.end(), holds);
}

// The column that places a row of table in a cash drawer's shift: an expense by its spent_at, a
// stock movement (a cash sale line, reversed or not) by its moved_at. Empty for other tables.
QString devRestShiftTimeColumn(const DevTable& table)
{
    if (table.base() == u"expenses")
        return QStringLiteral("spent_at");
    if (table.base() == u"stock_movements")
        return QStringLiteral("moved_at");
    return {};
}

// The times of the given rows of expenses or stock_movements, as they stand now: a write of such
// a row through REST (an insert, a merge, an edit or a delete) changes the drawer of every closed
// shift that holds its time, before and after the write. Nothing for any other table.
QStringList devRestShiftTimes(DevStore& store, const DevTable& table, const QString& shopId, const QStringList& keys)
{
    QStringList times;
    const QString column = devRestShiftTimeColumn(table);
    if (column.isEmpty())
        return times;
    // A key with no row adds nothing. This matters before an insert, where the key given in the
    // body may not exist yet.
    for (const QString& key : keys) {
        if (const auto row = store.find(table, shopId, key))
            times << row->value(column).toString();
    }
    return times;
}

// The given rows of stock_movements as they stand now (nothing for any other table): a write to
// a movement through REST moves the counts of its item dated at or after it, before and after.
QList<QJsonObject> devRestMovements(DevStore& store, const DevTable& table, const QString& shopId, const QStringList& keys)
{
    QList<QJsonObject> rows;
    if (table.base() != u"stock_movements")
        return rows;
    for (const QString& key : keys) {
        if (auto row = store.find(table, shopId, key))
            rows << *row;
    }
    return rows;
}

// Settles the counts that the movements written through REST move, inside the write's transaction.
void devRestSettleCounts(DevStore& store, const DevCaller& caller, const QList<QJsonObject>& movements)
{
    // Without a shop there is nothing to settle, and an empty list is the common case of a write
    // to some other table. The movements may hold one row twice, as it was before the write and as
    // it is after.
    if (movements.isEmpty() || caller.shopId.isEmpty())
        return;
    RpcContext ctx(store, caller.shopId, caller.userId, caller.role);
    DevStockCounts::afterMovementsWritten(ctx, movements);
}

// Works out again the closed shifts that hold any of the times, each once, inside the write's
// transaction.
void devRestRefreshClosedShifts(DevStore& store, const DevCaller& caller, QStringList times)
{
    // The lists from before and after a write overlap whenever an edit leaves the time as it was,
    // so duplicates go first. Rows without a time give empty strings, which belong to no shift.
    times.removeDuplicates();
    times.removeAll(QString());
    if (times.isEmpty() || caller.shopId.isEmpty())
        return;
    RpcContext ctx(store, caller.shopId, caller.userId, caller.role);
    refreshClosedShiftsHolding(ctx, times);
}

// "INDEXED BY ..." when a top-level condition picks rows by a party's id (customer_id equal to a
// value or in a list): such a read finds its rows through that index. Without statistics SQLite
// would rather walk the key or time index in the requested order and test every row of the shop
// until the page is full. The plan changes, the answer does not.
QString devRestLookupHint(const Node& n)
{
    // The first condition that fits decides. It must stand at the top and not be negated, as just
    // then does the statement narrow its rows by that key: SQLite refuses a statement whose
    // INDEXED BY names an index it cannot use. For the same reason an empty list does not count,
    // since it is rendered without the column.
    for (const Cond& c : n.conds) {
        if (c.kind != Cond::Leaf || c.negate || (c.op != u"eq" && !(c.op == u"in" && !c.list.isEmpty())))
            continue;
        if (!DevStore::lookupKeyExpr(*n.table, c.column, {}).isEmpty())
            return QStringLiteral("INDEXED BY %1 ").arg(DevStore::lookupIndexName(*n.table, c.column));
    }
    return {};
}

// The order clause; rows that tie on every requested column come in insertion order, or in a
// random order when randomTies is on (as a real database may hand them out).
QString orderSql(const Node& n, const QString& alias, QVariantList& args, bool randomTies = false)
{
    QStringList parts;
    for (const Order& o : n.orders) {
        const DevColumn* col = n.table->column(o.column);
        // Without a nulls modifier the PostgreSQL rule holds, in which absent values count as the
        // largest: last when ascending, first when descending. An explicit nullsfirst or nullslast
        // overrides it.
        const bool nullsFirst = o.nulls == 0 ? o.desc : o.nulls == 1;
        const QString direction = o.desc ? QStringLiteral("DESC") : QStringLiteral("ASC");
        // Where absent values cannot occur or already sort where wanted, no NULLS clause: with
        // one SQLite cannot walk an index in order. Absent names are put first or last by a key
        // of their own, which the name indexes hold.
        // A time key that a condition of the read already requires (a range of days) has no
        // absent values among the rows: its plain order walks its index either way.
        bool neverNull = false;
        const bool storedStamp = !n.table->computed && col->name == u"updated_at" && col->type == DevType::Ts;
        const bool sortKey = !DevStore::sortKeyExpr(*n.table, col->name, alias, &neverNull).isEmpty()
                             || !DevStore::copyKeyExpr(*n.table, col->name, alias).isEmpty();
        const bool timeKey = !DevStore::timeKeyExpr(*n.table, col->name, alias).isEmpty();
        // SQLite counts absent values as the smallest, so the default order never agrees with it:
        // ascending, nullsFirst and desc are both false, descending, both are true. The two differ
        // for asc.nullsfirst and desc.nullslast, and there the plain order is already right.
        const bool sqliteDefault = nullsFirst != o.desc;  // SQLite: absent first ascending, last descending
        if (storedStamp || (sortKey && neverNull) || sqliteDefault || (timeKey && devRestRequiresValue(n, col->name))) {
            parts << columnExpr(*n.table, alias, *col, args) + QLatin1Char(' ') + direction;
        } else if (sortKey) {
            // The expression stands twice in the clause but columnExpr ran once, so this branch
            // depends on an expression without a mark of its own, as the kept keys are. IS NULL
            // gives 1 for absent values, hence DESC to put them first: name ascending becomes e IS
            // NULL ASC, e ASC.
            const QString e = columnExpr(*n.table, alias, *col, args);
            parts << QStringLiteral("%1 IS NULL %2, %1 %3").arg(e, nullsFirst ? QStringLiteral("DESC") : QStringLiteral("ASC"), direction);
        } else {
            parts << QStringLiteral("%1 %2 NULLS %3")
                         .arg(columnExpr(*n.table, alias, *col, args), direction,
                              nullsFirst ? QStringLiteral("FIRST") : QStringLiteral("LAST"));
        }
    }
    // An order on a stored table's own key leaves no ties: a last term would only keep SQLite
    // from walking an index that ends on the key.
    const bool byKey = !n.table->computed
                       && std::any_of(n.orders.begin(), n.orders.end(), [&n](const Order& o) { return o.column == n.table->pk; });
    // random() replaces the last term and does not follow it: after rowid no ties would be left to
    // shuffle. Rows of a computed view are told apart by pk, those of stored tables by rowid.
    if (randomTies)
        parts << QStringLiteral("random()");
    else if (!byKey)
        parts << (n.table->computed ? QStringLiteral("%1.pk").arg(alias) : QStringLiteral("%1.rowid").arg(alias));
    return parts.join(QStringLiteral(", "));
}

// Applies a select item's cast to one value; shapeOne also uses it with "text" for a ->> path. A
// null comes back as null before the cast's name is looked at. Objects and arrays become compact
// JSON when cast to text.
QJsonValue castValue(const QJsonValue& v, const QString& cast)
{
    if (cast.isEmpty() || v.isNull() || v.isUndefined())
        return v;
    if (cast == u"text" || cast == u"varchar") {
        if (v.isString())
            return v;
        if (v.isDouble())
            return QString::number(v.toDouble(), 'g', 17);
        if (v.isBool())
            return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
        return QString::fromUtf8(QJsonDocument::fromVariant(v.toVariant()).toJson(QJsonDocument::Compact));
    }
    if (cast == u"int" || cast == u"integer" || cast == u"bigint" || cast == u"int8" || cast == u"int4")
        return QJsonValue(qint64(v.isString() ? v.toString().toDouble() : v.toDouble()));
    if (cast == u"numeric" || cast == u"float8" || cast == u"float" || cast == u"real" || cast == u"double precision")
        return QJsonValue(v.isString() ? v.toString().toDouble() : v.toDouble());
    throw parseError(QStringLiteral("select (::%1)").arg(cast), QStringLiteral("unsupported cast"));
}

// Runs the reads for one shop, whose id goes into the conditions of each statement built here. The
// handler uses the same runner to answer reads, to pick the rows that a PATCH or DELETE touches,
// and to read back what was written.
class Runner {
public:
    Runner(DevStore& store, const QString& shopId, bool randomTies = false)
        : m_store(store), m_shop(shopId), m_randomTies(randomTies) {}

    // The two lists run side by side: the same index means the same row. The documents are kept
    // whole and not cut to the select list, because attach needs the foreign key even when the
    // client did not select it.
    struct Fetched {
        QStringList keys;
        QList<QJsonObject> docs;
    };

    // Rows of the node that pass its conditions (plus the extra clause), ordered and windowed.
    Fetched fetch(const Node& n, const QString& extra, const QVariantList& extraArgs, bool window,
                  std::optional<qint64> capLimit = std::nullopt)
    {
        QVariantList args;
        const QString sql = selectSql(n, extra, extraArgs, window, capLimit, args);
        Fetched out;
        // The document comes as its UTF-8 bytes, which the JSON reader takes as they are.
        m_store.queryEach(sql, args, [&out](const DevStore::RowBytes& row) {
            out.keys << QString::fromUtf8(row(0));
            // The bytes are wrapped and not copied, so they have to stay where they are until
            // fromJson has read them.
            const QByteArrayView doc = row(1);
            out.docs << QJsonDocument::fromJson(QByteArray::fromRawData(doc.data(), doc.size())).object();
        });
        return out;
    }

    // The answer of a read of plain columns, as JSON text: the rows fetch would bring, each
    // copied from its stored text by the splice, or shaped the general way where the splice
    // does not take its text. *rows: how many rows; *copied: how many of them were copied.
    QByteArray copiedAnswer(const Node& n, const DevDocSplice& splice, qint64 capLimit, qint64* rows, qint64* copied)
    {
        // *rows has to be zero on entry: it decides whether a comma goes before a row and marks
        // the first row, after which the space is reserved. *copied is just added to, and stays
        // below *rows when some rows had to be shaped.
        QVariantList args;
        const QString sql = selectSql(n, {}, {}, true, capLimit, args);
        QByteArray out;
        out.append('[');
        // The most rows that can come: the cap, or the request's limit where that is smaller. It
        // is used for reserving space alone; the statement carries its own limit.
        const qint64 window = std::min(capLimit, n.limit.value_or(capLimit));
        m_store.queryEach(sql, args, [&](const DevStore::RowBytes& row) {
            if (*rows > 0)
                out.append(',');
            // Taken after the comma, so the difference below is the row's own length. With a
            // window of 100 and a first row of 200 bytes, out holds 201 bytes and the reserve asks
            // for 201 + 201 * 99 * 5 / 4, which is 25074.
            const qsizetype before = out.size();
            const QByteArrayView doc = row(1);
            if (splice.appendObject(doc, out)) {
                ++*copied;
            } else {
                // The fallback is taken row by row, so one document that the splice does not take
                // leaves the others on the fast path. shapeOne is enough here because
                // devRestCopyPlan refuses nodes with embeds.
                const QJsonObject shaped = shapeOne(n, QJsonDocument::fromJson(QByteArray::fromRawData(doc.data(), doc.size())).object());
                out.append(QJsonDocument(shaped).toJson(QJsonDocument::Compact));
            }
            // Room for a full page at the first row's size and a quarter more, so that a page is
            // seldom moved while it grows.
            if (++*rows == 1 && window > 1)
                out.reserve(out.size() + (out.size() - before + 1) * (window - 1) * 5 / 4);
        });
        out.append(']');
        return out;
    }

    qint64 count(const Node& n)
    {
        // Counts with the same conditions as a fetch but without order, limit, offset or cap,
        // since the total in Content-Range means the rows before windowing. Inner embeds count
        // too, because whereSql renders them.
        SqlCtx ctx;
        const QString alias = ctx.nextAlias();
        QVariantList args;
        const QString sql = QStringLiteral("SELECT COUNT(*) FROM %1 %2 WHERE ").arg(DevStore::sqlTable(*n.table), alias)
                            + whereSql(n, alias, m_shop, ctx, args);
        return m_store.query(sql, args).value(0).value(0).toLongLong();
    }

    // Shapes fetched rows by the node's select list and attaches its embeds.
    QJsonArray shape(const Node& n, const Fetched& f)
    {
        // Rows are shaped first and embeds attached afterwards, one child at a time for the whole
        // set, so an embed costs one statement however many parents there are. attach calls back
        // into this method for the child's rows, which brings in the deeper levels. Order and
        // length of out must stay those of f.
        QList<QJsonObject> out;
        out.reserve(f.docs.size());
        for (const QJsonObject& doc : f.docs)
            out << shapeOne(n, doc);
        for (const Node& child : n.children)
            attach(child, f, out);
        QJsonArray arr;
        for (const QJsonObject& o : out)
            arr.append(o);
        return arr;
    }

private:
    // The key and the document of the node's rows that pass its conditions (and the extra
    // clause), ordered and windowed, within the caller's shop.
    QString selectSql(const Node& n, const QString& extra, const QVariantList& extraArgs, bool window,
                      std::optional<qint64> capLimit, QVariantList& args)
    {
        // Marks are filled by position, so values are appended just as the text grows: the
        // conditions, the extra clause, the order, then limit and offset. Moving one of these
        // steps means moving its text as well.
        SqlCtx ctx;
        const QString alias = ctx.nextAlias();
        QString sql = QStringLiteral("SELECT %1.pk, %1.doc FROM %2 %1 ").arg(alias, DevStore::sqlTable(*n.table));
        sql += devRestLookupHint(n) + QStringLiteral("WHERE ");
        sql += whereSql(n, alias, m_shop, ctx, args);
        if (!extra.isEmpty()) {
            // $A in the extra clause stands for the alias chosen here, which the caller cannot
            // know when it writes the clause.
            sql += QStringLiteral(" AND ") + QString(extra).replace(QStringLiteral("$A"), alias);
            args << extraArgs;
        }
        sql += QStringLiteral(" ORDER BY ") + orderSql(n, alias, args, m_randomTies);
        if (window) {
            // The smaller of the two counts: a limit of 500 under a cap of 100 gives 100. With an
            // offset alone the limit is bound as -1, which SQLite takes as unlimited, because its
            // grammar has no OFFSET without a LIMIT.
            std::optional<qint64> limit = n.limit;
            if (capLimit)
                limit = limit ? std::min(*limit, *capLimit) : *capLimit;
            if (limit || n.offset) {
                sql += QStringLiteral(" LIMIT ? OFFSET ?");
                args << (limit ? *limit : qint64(-1)) << n.offset.value_or(0);
            }
        }
        return sql;
    }

    // One row shaped by the node's select list (its embeds not attached).
    static QJsonObject shapeOne(const Node& n, const QJsonObject& doc)
    {
        // Items are inserted in the order of the select list and a later one replaces an earlier
        // one with the same key. devRestCopyPlan follows the same rule and has to change together
        // with this.
        QJsonObject o;
        for (const SelectItem& item : n.select) {
            if (item.kind == SelectItem::Star) {
                // The star follows the catalogue's columns and not the document's keys: a column
                // that the document lacks is given as null, and a key that the catalogue does not
                // list is left out.
                for (const DevColumn& c : n.table->columns)
                    o.insert(c.name, doc.contains(c.name) ? doc.value(c.name) : QJsonValue(QJsonValue::Null));
            } else if (item.kind == SelectItem::Column) {
                QJsonValue v = doc.value(item.column);
                if (v.isUndefined())
                    v = QJsonValue::Null;
                // A step into something that is not an object gives null, and the steps after it
                // stay null. Arrays are not stepped into either.
                for (const QString& key : item.jsonPath)
                    v = v.isObject() ? v.toObject().value(key) : QJsonValue(QJsonValue::Null);
                if (v.isUndefined())
                    v = QJsonValue::Null;
                // Null is kept as null, so ->> on a missing key does not turn into a string.
                if (!item.jsonPath.isEmpty() && item.jsonText && !v.isNull())
                    v = castValue(v, QStringLiteral("text"));
                o.insert(item.outKey, castValue(v, item.cast));
            }
        }
        return o;
    }

    void attach(const Node& child, const Fetched& parent, QList<QJsonObject>& out)
    {
        // Collects the distinct links of the parents, fetches the children for all of them at
        // once, groups the rows by link and hands them back out. With parents that link to 7, 7
        // and nothing, one child is fetched for 7, both first parents get it, and the third gets
        // null or an empty array. Empty links are not looked up.
        QStringList links;
        QSet<QString> seen;
        for (int i = 0; i < parent.docs.size(); ++i) {
            const QString link = child.toOne ? DevStore::keyText(parent.docs.at(i).value(child.fkColumn)) : parent.keys.at(i);
            if (!link.isEmpty() && !seen.contains(link)) {
                seen.insert(link);
                links << link;
            }
        }
        QHash<QString, QJsonArray> grouped;
        // Without links no statement is run, but the loop at the end still has to go over the
        // rows, so that each gets its embed key with null or an empty array.
        if (!links.isEmpty()) {
            QStringList marks(links.size(), QStringLiteral("?"));
            QVariantList args;
            QString extra;
            if (child.toOne) {
                extra = QStringLiteral("$A.pk IN (%1)").arg(marks.join(u','));
            } else {
                // The links are bound as text, and SQLite does not hold the number 7 equal to the
                // text '7' when neither side has a type affinity. The cast makes keys stored as
                // JSON numbers match too.
                extra = QStringLiteral("CAST(json_extract($A.doc, ?) AS TEXT) IN (%1)").arg(marks.join(u','));
                args << jsonPath(child.fkColumn);
            }
            for (const QString& l : links)
                args << l;
            // Fetched without a window, because a LIMIT in the statement would count the rows of
            // all parents together. The statement's order survives the grouping, so each parent's
            // rows stay in the requested order.
            const Fetched f = fetch(child, extra, args, false);
            const QJsonArray shaped = shape(child, f);
            for (int i = 0; i < f.docs.size(); ++i) {
                // The key has to be formed just as the link was: the child's pk for a to-one
                // embed, and the text of its foreign key otherwise. It is read from the full
                // document, as the shaped row may lack that column.
                const QString key = child.toOne ? f.keys.at(i) : DevStore::keyText(f.docs.at(i).value(child.fkColumn));
                grouped[key].append(shaped.at(i));
            }
        }
        for (int i = 0; i < out.size(); ++i) {
            const QString link = child.toOne ? DevStore::keyText(parent.docs.at(i).value(child.fkColumn)) : parent.keys.at(i);
            const QJsonArray rows = grouped.value(link);
            if (child.toOne) {
                out[i].insert(child.outKey, rows.isEmpty() ? QJsonValue(QJsonValue::Null) : rows.first());
            } else {
                QJsonArray window;
                // The embed's window within one parent's rows: with offset 1, limit 2 and five
                // rows, from is 1 and to is 3, so the second and third row remain. A window past
                // the end gives an empty array.
                const qint64 from = child.offset.value_or(0);
                const qint64 to = child.limit ? from + *child.limit : rows.size();
                for (qint64 j = from; j < std::min<qint64>(to, rows.size()); ++j)
                    window.append(rows.at(j));
                out[i].insert(child.outKey, window);
            }
        }
    }

    DevStore& m_store;
    QString m_shop;
    bool m_randomTies = false;
};

struct Prefer {
    // These defaults stand when the client sends no Prefer header: no rows in the answer to a
    // write, no conflict handling, no total, and null for columns that a row leaves out.
    QString ret = QStringLiteral("minimal");
    QString resolution;
    QString count;
    bool missingDefault = false;
};

// Reads comma-separated key=value items, as in return=representation, count=exact. Items without
// an equals sign and keys not listed below are skipped, and a repeated key takes its last value.
// Values are not checked here; an unknown resolution, for one, selects neither merge nor ignore
// later on.
Prefer parsePrefer(const QByteArray& header)
{
    Prefer p;
    for (const QByteArray& raw : header.split(',')) {
        const QString item = QString::fromUtf8(raw).trimmed();
        const qsizetype eq = item.indexOf(u'=');
        if (eq < 0)
            continue;
        const QString k = item.left(eq).trimmed();
        const QString v = item.mid(eq + 1).trimmed();
        if (k == u"return")
            p.ret = v;
        else if (k == u"resolution")
            p.resolution = v;
        else if (k == u"count")
            p.count = v;
        else if (k == u"missing")
            p.missingDefault = v == u"default";
    }
    return p;
}

DevHttpResponse refusal(const DevRefusal& r)
{
    return DevHttpResponse::json(r.status, QJsonDocument(r.body()));
}

bool wantsSingle(const DevHttpRequest& req)
{
    return req.header("accept").contains("application/vnd.pgrst.object+json");
}

// Answers with the array, or with the bare object when the client asked for a single one. In that
// case zero rows and several rows are alike refused with 406, and the detail gives the number
// found.
DevHttpResponse arrayAnswer(const DevHttpRequest& req, int status, const QJsonArray& rows)
{
    if (wantsSingle(req)) {
        if (rows.size() != 1)
            return DevHttpResponse::json(406, QJsonDocument(QJsonObject{
                                                  {"code", "PGRST116"},
                                                  {"message", "Cannot coerce the result to a single JSON object"},
                                                  {"details", QStringLiteral("The result contains %1 rows").arg(rows.size())},
                                                  {"hint", QJsonValue::Null}}));
        DevHttpResponse r = DevHttpResponse::json(status, QJsonDocument(rows.first().toObject()));
        r.setHeader("content-type", "application/vnd.pgrst.object+json; charset=utf-8");
        return r;
    }
    return DevHttpResponse::json(status, QJsonDocument(rows));
}

// The answer's fields when a read can be answered from the stored documents' text: a stored
// table or a view of one, plain columns or "*", no embeds. Each answer key takes the column
// that the general shaping would leave there (a later item wins, as in the shaped object).
std::optional<DevDocSplice> devRestCopyPlan(const Node& root)
{
    if (root.table->computed || !root.children.isEmpty())
        return std::nullopt;
    // Maps each answer key to its source column, with inserts that replace: for *,name:code the
    // star first sets name to name, and the alias then points it at code. A QMap is also sorted by
    // key, the order in which a QJsonObject writes its keys, so both ways of answering list the
    // fields alike.
    QMap<QString, QString> columnOf;
    for (const SelectItem& item : root.select) {
        if (item.kind == SelectItem::Star) {
            for (const DevColumn& c : root.table->columns)
                columnOf.insert(c.name, c.name);
        } else if (item.kind == SelectItem::Column && item.jsonPath.isEmpty() && item.cast.isEmpty()) {
            columnOf.insert(item.outKey, item.column);
        } else {
            return std::nullopt;
        }
    }
    QList<DevDocSplice::Field> fields;
    for (auto it = columnOf.cbegin(); it != columnOf.cend(); ++it)
        fields.append({it.key(), it.value()});
    return DevDocSplice(fields);
}

// Reads the names in the columns and on_conflict parameters, which may come quoted: "id","name"
// gives id and name. Blank entries are dropped without a refusal.
QStringList parseColumnsParam(const QString& text)
{
    QStringList out;
    for (const QString& part : text.split(u',')) {
        const QString name = unquote(part);
        if (!name.isEmpty())
            out << name;
    }
    return out;
}

}  // namespace

// maxRows caps the top-level rows of a read; embedded rows and the rows that a write touches are
// not held to it. randomTies is handed to the runner's ordering, and copyStoredText allows the
// answer to be copied from stored text where devRestCopyPlan finds it possible. The store is kept
// by reference and has to outlive this object.
DevRest::DevRest(DevStore& store, int maxRows, bool randomTies, bool copyStoredText)
    : m_store(store), m_maxRows(maxRows), m_randomTies(randomTies), m_copyStoredText(copyStoredText) {}

// Finds the table, then parses the query for reads and writes alike, so a bad select list or
// filter is refused before a write begins. A read returns from inside its own branch; what follows
// is for writes alone. Exceptions other than DevRefusal are not caught here for good: they pass on
// to the caller after the rollback.
DevHttpResponse DevRest::handle(const DevHttpRequest& req, const QString& resource, const DevCaller& caller)
{
    const DevTable* table = DevCatalogue::find(resource);
    if (!table)
        return DevHttpResponse::json(404, QJsonDocument(QJsonObject{
                                              {"code", "PGRST205"},
                                              {"message", QStringLiteral("Could not find the table 'public.%1' in the schema cache").arg(resource)},
                                              {"details", QJsonValue::Null},
                                              {"hint", QJsonValue::Null}}));
    const bool isRead = req.method == u"GET" || req.method == u"HEAD";
    const Prefer prefer = parsePrefer(req.header("prefer"));
    try {
        Node root;
        root.table = table;
        root.select = parseSelect(req.param(QStringLiteral("select")));
        buildChildren(root);
        applyParams(root, req.params, true);
        Runner runner(m_store, caller.shopId, m_randomTies);

        if (isRead) {
            // Range header (items): "from-to" or "from-".
            const QByteArray range = req.header("range");
            if (!range.isEmpty()) {
                // 0-9 gives the offset 0 and the limit 10, and 10- gives an offset alone. The
                // header's start replaces an offset parameter, while of the two limits the smaller
                // holds: limit=5 with 0-9 gives 5. Text whose first part is not a number is
                // ignored.
                const QList<QByteArray> bits = range.trimmed().split('-');
                bool okFrom = false;
                const qint64 from = bits.value(0).trimmed().toLongLong(&okFrom);
                if (okFrom && bits.size() == 2) {
                    bool okTo = false;
                    const qint64 to = bits.value(1).trimmed().toLongLong(&okTo);
                    root.offset = from;
                    if (okTo && to >= from)
                        root.limit = root.limit ? std::min(*root.limit, to - from + 1) : to - from + 1;
                }
            }
            const bool counting = !prefer.count.isEmpty();
            const qint64 total = counting ? runner.count(root) : -1;
            const qint64 offset = root.offset.value_or(0);
            if (counting && offset > 0 && offset >= total) {
                DevHttpResponse r = DevHttpResponse::json(416, QJsonDocument(QJsonObject{
                                                                   {"code", "PGRST103"},
                                                                   {"message", "Requested range not satisfiable"},
                                                                   {"details", QStringLiteral("An offset of %1 was requested, but there are only %2 rows.").arg(offset).arg(total)},
                                                                   {"hint", QJsonValue::Null}}));
                r.setHeader("content-range", "*/" + QByteArray::number(total));
                return r;
            }
            const QByteArray totalText = counting ? QByteArray::number(total) : QByteArray("*");
            auto contentRange = [&](qint64 rowCount) {
                return rowCount == 0 ? "*/" + totalText
                                     : QByteArray::number(offset) + '-' + QByteArray::number(offset + rowCount - 1) + '/' + totalText;
            };
            // Plain columns of stored rows: the answer is the stored text, not decoded and written
            // again (a single-object answer goes the general way).
            if (const auto plan = m_copyStoredText && !wantsSingle(req) ? devRestCopyPlan(root) : std::nullopt) {
                qint64 rowCount = 0;
                qint64 copied = 0;
                QByteArray body = runner.copiedAnswer(root, *plan, qint64(m_maxRows), &rowCount, &copied);
                m_copiedRows += copied;
                DevHttpResponse r = DevHttpResponse::jsonText(counting && rowCount < total ? 206 : 200, std::move(body));
                r.setHeader("content-range", contentRange(rowCount));
                return r;
            }
            const auto fetched = runner.fetch(root, {}, {}, true, qint64(m_maxRows));
            const QJsonArray rows = runner.shape(root, fetched);
            // Partial content when a count was asked for and the answer holds fewer rows than it.
            const int status = counting && rows.size() < total ? 206 : 200;
            DevHttpResponse r = arrayAnswer(req, status, rows);
            r.setHeader("content-range", contentRange(rows.size()));
            return r;
        }

        // Tables whose changes belong to the shop's admin: the shop's profile, its roles, its
        // invitations (members' rights live in profiles, which no one writes over REST) and its
        // cloud backups, which cannot be granted to staff. A staff member is refused here as the
        // access functions refuse them.
        static const QStringList kAdminWrites{QStringLiteral("shop_profile"), QStringLiteral("shop_roles"),
                                              QStringLiteral("shop_invite_joins"), QStringLiteral("backup_snapshots")};
        if (kAdminWrites.contains(table->name) && caller.role != u"admin")
            throw DevRefusal(403, QStringLiteral("42501"),
                             QStringLiteral("permission denied: only the shop's admin may change %1").arg(table->name));

        // Tables that are read-only in their own right answer 403, views and computed tables 405.
        // The test stands before the transaction begins, so the store is not touched.
        if (table->readOnly) {
            if (table->viewOf.isEmpty() && !table->computed)
                throw DevRefusal(403, QStringLiteral("42501"), QStringLiteral("permission denied for table %1").arg(table->name));
            throw DevRefusal(405, QStringLiteral("55000"), QStringLiteral("cannot change view \"%1\"").arg(table->name));
        }

        QList<QJsonObject> written;
        QStringList writtenKeys;
        bool anyInserted = false;
        QJsonArray representation;
        const bool wantRows = prefer.ret == u"representation";
        // From here on, an exception leads through the inner catch, which rolls back and throws
        // again for the outer one to answer. The shift and count updates and the reading back of
        // rows belong to the same transaction, so a failure in one of them undoes the write too.
        m_store.begin();
        try {
            if (req.method == u"POST" || req.method == u"PUT") {
                if (caller.shopId.isEmpty())
                    throw DevRefusal(403, QStringLiteral("42501"),
                                     QStringLiteral("new row violates row-level security policy for table \"%1\"").arg(table->name));
                QJsonParseError err{};
                const QJsonDocument doc = QJsonDocument::fromJson(req.body, &err);
                if (err.error != QJsonParseError::NoError || (!doc.isObject() && !doc.isArray()))
                    throw DevRefusal(400, QStringLiteral("PGRST102"), QStringLiteral("Empty or invalid json"));
                DevNumbers::refuseInexact(doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array()));
                DevNumbers::refuseNul(doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array()));
                QList<QJsonObject> input;
                if (doc.isObject()) {
                    input << doc.object();
                } else {
                    for (const QJsonValue& v : doc.array()) {
                        if (!v.isObject())
                            throw DevRefusal(400, QStringLiteral("PGRST102"), QStringLiteral("All object keys must match"));
                        input << v.toObject();
                    }
                }
                QStringList columns;
                // With a columns parameter the list decides: keys of the body outside it are
                // dropped, and each name must exist in the table. Without it the first object's
                // keys set the columns, and the other objects must have the same ones.
                if (req.hasParam(QStringLiteral("columns"))) {
                    columns = parseColumnsParam(req.param(QStringLiteral("columns")));
                    for (const QString& c : columns) {
                        if (!table->hasColumn(c))
                            throw DevRefusal(400, QStringLiteral("PGRST204"),
                                             QStringLiteral("Could not find the '%1' column of '%2' in the schema cache").arg(c, table->name));
                    }
                } else if (!input.isEmpty()) {
                    columns = input.first().keys();
                    for (const QJsonObject& o : input) {
                        // QJsonObject::keys comes sorted, so the lists can be compared directly
                        // and the order in which a client writes its keys makes no difference.
                        QStringList k = o.keys();
                        if (k != columns)
                            throw DevRefusal(400, QStringLiteral("PGRST102"), QStringLiteral("All object keys must match"));
                    }
                }
                DevStore::Conflict conflict = DevStore::Conflict::Fail;
                if (req.method == u"PUT" || prefer.resolution == u"merge-duplicates")
                    conflict = DevStore::Conflict::Merge;
                else if (prefer.resolution == u"ignore-duplicates")
                    conflict = DevStore::Conflict::Ignore;
                QStringList onConflict;
                if (req.hasParam(QStringLiteral("on_conflict"))) {
                    onConflict = parseColumnsParam(req.param(QStringLiteral("on_conflict")));
                    const bool isKey = onConflict == QStringList{table->pk};
                    bool isUnique = false;
                    for (const QStringList& u : table->uniques) {
                        // Compared as sets, so the target may name a unique constraint's columns
                        // in another order than the table does.
                        if (QSet<QString>(u.begin(), u.end()) == QSet<QString>(onConflict.begin(), onConflict.end()))
                            isUnique = true;
                    }
                    if (!isKey && !isUnique)
                        throw DevRefusal(400, QStringLiteral("42P10"),
                                         QStringLiteral("there is no unique or exclusion constraint matching the ON CONFLICT target"));
                    // A target that is just the primary key is passed on as an empty list, the
                    // same as when no target was given.
                    if (isKey)
                        onConflict.clear();
                }
                // PUT needs the key twice, in the URL and in the body, and both must agree. Each
                // side goes through coerce and keyText before comparing, since one is text from
                // the URL and the other a JSON value. The size test refuses further filters beside
                // the key.
                if (req.method == u"PUT") {
                    if (input.size() != 1)
                        throw DevRefusal(400, QStringLiteral("PGRST102"), QStringLiteral("PUT takes one object"));
                    bool keyFilter = false;
                    for (const Cond& c : root.conds) {
                        if (c.kind == Cond::Leaf && !c.negate && c.op == u"eq" && c.column == table->pk
                            && DevStore::keyText(DevStore::coerce(*table, *table->column(table->pk), c.value))
                                   == DevStore::keyText(DevStore::coerce(*table, *table->column(table->pk), input.first().value(table->pk))))
                            keyFilter = true;
                    }
                    if (!keyFilter || root.conds.size() != 1)
                        throw DevRefusal(400, QStringLiteral("PGRST105"),
                                         QStringLiteral("Filters must include all and only primary key columns with 'eq' operators"));
                }
                // An expense or a stock movement written here changes the drawer of every closed
                // shift that held it before or holds it now, as a database's insert and update
                // triggers would: an upsert that merges into one that exists (a restore writing
                // back an older amount, or a sale line reversed since coming back unreversed) and
                // a new row (a restore bringing back one deleted outright) alike. Those shifts
                // are worked out again, each once per write.
                const bool movements = table->base() == u"stock_movements";
                const bool shiftRows = !devRestShiftTimeColumn(*table).isEmpty();
                QStringList shiftTimes;
                // Every movement written, inserted or merged (as it was and as it is), settles the
                // counts of its item from its time, as a database's trigger on the table would.
                QList<QJsonObject> movementRows;
                for (const QJsonObject& o : input) {
                    QJsonObject row;
                    // A listed column that the object lacks becomes an explicit null, unless the
                    // client sent missing=default; then it stays out of the row, and insert can
                    // tell it from a null that was sent.
                    for (const QString& c : columns) {
                        if (o.contains(c))
                            row.insert(c, o.value(c));
                        else if (!prefer.missingDefault)
                            row.insert(c, QJsonValue::Null);
                    }
                    // The row this write may merge into, as it stands before the write.
                    QStringList before;
                    if (shiftRows && o.contains(table->pk)) {
                        // This has to be read before the insert, since a merge overwrites the old
                        // values. Without the old time, a shift that the row leaves would keep its
                        // old figures.
                        const QString key = DevStore::keyText(DevStore::coerce(*table, *table->column(table->pk), o.value(table->pk)));
                        before = devRestShiftTimes(m_store, *table, caller.shopId, {key});
                        movementRows << devRestMovements(m_store, *table, caller.shopId, {key});
                    }
                    const auto outcome = m_store.insert(*table, caller.shopId, row, conflict, onConflict);
                    if (movements && outcome.written)
                        movementRows << outcome.row;
                    anyInserted = anyInserted || outcome.inserted;
                    // A duplicate skipped under ignore-duplicates is not reported as written, so
                    // it is missing from the representation and from the Content-Range count.
                    if (outcome.written || conflict != DevStore::Conflict::Ignore) {
                        written << outcome.row;
                        writtenKeys << DevStore::keyText(outcome.row.value(table->pk));
                    }
                    if (shiftRows && outcome.written)
                        shiftTimes << before << outcome.row.value(devRestShiftTimeColumn(*table)).toString();
                }
                // Both run once after the loop, so a batch of rows settles its items and shifts
                // against the final state and not after each row.
                devRestSettleCounts(m_store, caller, movementRows);
                devRestRefreshClosedShifts(m_store, caller, shiftTimes);
            } else if (req.method == u"PATCH") {
                QJsonParseError err{};
                const QJsonDocument doc = QJsonDocument::fromJson(req.body, &err);
                if (err.error != QJsonParseError::NoError || !doc.isObject())
                    throw DevRefusal(400, QStringLiteral("PGRST102"), QStringLiteral("Empty or invalid json"));
                DevNumbers::refuseInexact(doc.object());
                DevNumbers::refuseNul(doc.object());
                // A party's debt moves only through the functions that record why (sales, credit
                // entries, returns, reversals), as a column privilege keeps it on a real backend.
                if ((table->name == u"customers" || table->name == u"suppliers") && doc.object().contains(QStringLiteral("debt")))
                    throw DevRefusal(403, QStringLiteral("42501"),
                                     QStringLiteral("permission denied for column debt of table %1").arg(table->name));
                // The keys are picked once, before a change is made, so an update that moves a row
                // out of the filter does not disturb the rest. Limit and offset apply to them, but
                // the row cap of reads does not.
                const auto targets = runner.fetch(root, {}, {}, true);
                const QStringList shiftTimes = devRestShiftTimes(m_store, *table, caller.shopId, targets.keys);
                const QList<QJsonObject> movementsBefore = devRestMovements(m_store, *table, caller.shopId, targets.keys);
                for (const QString& key : targets.keys) {
                    const auto row = m_store.update(*table, caller.shopId, key, doc.object());
                    if (row) {
                        written << *row;
                        writtenKeys << key;
                    }
                }
                // Times from both before and after the update are needed: an expense moved from
                // one shift's hours to another's changes the drawer of both.
                devRestRefreshClosedShifts(m_store, caller, shiftTimes + devRestShiftTimes(m_store, *table, caller.shopId, writtenKeys));
                devRestSettleCounts(m_store, caller, movementsBefore + devRestMovements(m_store, *table, caller.shopId, writtenKeys));
            } else if (req.method == u"DELETE") {
                // What depends on the rows is gathered before they go: the representation with its
                // embeds, the times and the movements. After the loop there would be nothing left
                // to read, while the shifts and counts have to be worked out without the rows and
                // so wait until then.
                const auto targets = runner.fetch(root, {}, {}, true);
                if (wantRows)
                    representation = runner.shape(root, targets);
                const QStringList shiftTimes = devRestShiftTimes(m_store, *table, caller.shopId, targets.keys);
                const QList<QJsonObject> movementsGone = devRestMovements(m_store, *table, caller.shopId, targets.keys);
                for (const QString& key : targets.keys)
                    m_store.remove(*table, caller.shopId, key);
                writtenKeys = targets.keys;
                devRestRefreshClosedShifts(m_store, caller, shiftTimes);
                devRestSettleCounts(m_store, caller, movementsGone);
            } else {
                throw DevRefusal(405, QStringLiteral("PGRST117"), QStringLiteral("Unsupported HTTP method: %1").arg(req.method));
            }
            // Read back from the store after the counts and shifts are settled, so the answer
            // shows the rows as the transaction leaves them. A DELETE already has its
            // representation.
            if (wantRows && req.method != u"DELETE" && !writtenKeys.isEmpty()) {
                QStringList marks(writtenKeys.size(), QStringLiteral("?"));
                QVariantList args;
                for (const QString& k : writtenKeys)
                    args << k;
                // The root's own filters have to go, because a write may have changed what they
                // test: after PATCH ?state=eq.open with {"state":"closed"} the filter would no
                // longer find the row. Select list and embeds stay, and the keys now choose the
                // rows.
                Node plain = root;
                plain.conds.clear();
                plain.limit.reset();
                plain.offset.reset();
                const auto f = runner.fetch(plain, QStringLiteral("$A.pk IN (%1)").arg(marks.join(u',')), args, false);
                const QJsonArray shaped = runner.shape(plain, f);
                // The fetch returns rows in its own order, so they are looked up by key and put
                // into the order in which they were written. For a POST this is the order of the
                // objects in the body.
                QHash<QString, QJsonValue> byKey;
                for (int i = 0; i < f.keys.size(); ++i)
                    byKey.insert(f.keys.at(i), shaped.at(i));
                for (const QString& k : writtenKeys)
                    representation.append(byKey.value(k));
            }
            m_store.commit();
        } catch (...) {
            m_store.rollback();
            throw;
        }

        // A POST without a resolution answers 201. With one, 201 means that at least one row was
        // new, and 200 that rows were merely merged or skipped. This status goes out with a
        // representation; without one, a POST answers 201 and the other methods 204.
        int status = 200;
        if (req.method == u"POST")
            status = (anyInserted || prefer.resolution.isEmpty()) ? 201 : 200;
        DevHttpResponse r;
        if (wantRows) {
            r = arrayAnswer(req, status, representation);
        } else {
            r = DevHttpResponse::empty(req.method == u"POST" ? 201 : 204);
        }
        if (!prefer.resolution.isEmpty())
            r.setHeader("preference-applied", "resolution=" + prefer.resolution.toUtf8());
        r.setHeader("content-range", writtenKeys.isEmpty() ? QByteArray("*/*")
                                                           : "0-" + QByteArray::number(writtenKeys.size() - 1) + "/*");
        return r;
    } catch (const DevRefusal& e) {
        return refusal(e);
    }
}
