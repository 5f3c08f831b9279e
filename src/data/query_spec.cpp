/*
 * Turns the operators and the select text of a recorded query into forms that other code can use.
 * Both readers of the select text work on the string alone and change nothing: embeds() picks out
 * names followed by a parenthesised column list, while projection() splits the text at the commas
 * outside parentheses.
 */
#include "data/query_spec.h"

#include <QRegularExpression>

#include <algorithm>

QString filterOpWireName(FilterOp op)
{
    // RemoteQuery puts these names into its request parameters as they are, so a changed text
    // changes the request.
    switch (op) {
    case FilterOp::eq: return QStringLiteral("eq");
    case FilterOp::neq: return QStringLiteral("neq");
    case FilterOp::gt: return QStringLiteral("gt");
    case FilterOp::gte: return QStringLiteral("gte");
    case FilterOp::lt: return QStringLiteral("lt");
    case FilterOp::lte: return QStringLiteral("lte");
    case FilterOp::like: return QStringLiteral("like");
    case FilterOp::ilike: return QStringLiteral("ilike");
    case FilterOp::isOp: return QStringLiteral("is");
    case FilterOp::inOp: return QStringLiteral("in");
    case FilterOp::orOp: return QStringLiteral("or");
    case FilterOp::notOp: return QStringLiteral("not");
    }
    return {};
}

QList<QueryEmbed> QuerySpec::embeds() const
{
    QList<QueryEmbed> result;
    if (!select.contains(QLatin1Char('(')))
        return result;
    static const QRegularExpression pattern(QStringLiteral("([A-Za-z_][A-Za-z0-9_]*)\\s*\\(([^()]*)\\)"));
    for (auto it = pattern.globalMatch(select); it.hasNext();) {
        const auto match = it.next();
        QueryEmbed embed{match.captured(1), {}};
        const auto parts = match.capturedView(2).split(QLatin1Char(','));
        for (const auto& part : parts) {
            const auto trimmed = part.trimmed();
            if (!trimmed.isEmpty())
                embed.columns.append(trimmed.toString());
        }
        auto existing = std::find_if(result.begin(), result.end(),
                                     [&](const QueryEmbed& e) { return e.table == embed.table; });
        // "a(x),b(y),a(z)" gives a -> [z], then b -> [y]: the later columns win, but a keeps its
        // first place.
        if (existing != result.end())
            existing->columns = embed.columns;
        else
            result.append(std::move(embed));
    }
    return result;
}

std::optional<QStringList> QuerySpec::projection() const
{
    const QString trimmed = select.trimmed();
    if (trimmed.isEmpty() || trimmed == QLatin1String("*"))
        return std::nullopt;
    QStringList entries;
    QString current;
    int depth = 0;
    const auto flush = [&] {
        const QString entry = current.trimmed();
        if (!entry.isEmpty())
            entries.append(entry);
        current.clear();
    };
    // What stands inside parentheses is dropped, commas included: "name,categories(id,name)" gives
    // name and categories. A cast stays on its entry, so "id::text" comes back whole.
    for (const QChar c : trimmed) {
        if (c == QLatin1Char('(')) {
            ++depth;
        } else if (c == QLatin1Char(')')) {
            --depth;
        } else if (depth == 0) {
            if (c == QLatin1Char(','))
                flush();
            else
                current.append(c);
        }
    }
    // The last entry has no comma after it to flush it.
    flush();
    // A text of commas alone names nothing and counts as all fields.
    if (entries.isEmpty())
        return std::nullopt;
    return entries;
}
