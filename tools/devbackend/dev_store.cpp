#include "dev_store.h"

#include "dev_numbers.h"
#include "dev_refusal.h"
#include "dev_stock_balances.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>
#include <QTimeZone>
#include <QUuid>

#include <sqlite3.h>

#include <cmath>
#include <utility>

namespace {

QString jsonText(const QJsonObject& o)
{
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

QJsonObject parseDoc(const QVariant& v)
{
    return QJsonDocument::fromJson(v.toString().toUtf8()).object();
}

DevRefusal badInput(const QString& type, const QJsonValue& v)
{
    QString text = v.isString() ? v.toString()
                                : QString::fromUtf8(QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
    return DevRefusal(400, QStringLiteral("22P02"),
                      QStringLiteral("invalid input syntax for type %1: \"%2\"").arg(type, text));
}

// Reads the common shapes of a time text ("2024-05-01T10:00:00.123456+00:00", "...Z", a blank for
// "T", an offset as +06:30, +0630 or +06) straight from its bytes, as DevTime::parse reads them.
// False for anything else (a bare date, no seconds, blanks around it...): the caller then
// takes the full reader.
bool devStoreQuickTime(const char* p, qsizetype n, qint64* micros)
{
    const auto digits = [p](qsizetype at, int count, int* out) {
        int v = 0;
        for (int i = 0; i < count; ++i) {
            const char c = p[at + i];
            if (c < '0' || c > '9')
                return false;
            v = v * 10 + (c - '0');
        }
        *out = v;
        return true;
    };
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    if (n < 19 || p[4] != '-' || p[7] != '-' || (p[10] != 'T' && p[10] != ' ') || p[13] != ':' || p[16] != ':'
        || !digits(0, 4, &y) || !digits(5, 2, &mo) || !digits(8, 2, &d) || !digits(11, 2, &h)
        || !digits(14, 2, &mi) || !digits(17, 2, &s))
        return false;
    if (h > 23 || mi > 59 || s > 59)
        return false;
    const QDate date(y, mo, d);
    if (!date.isValid())
        return false;
    qsizetype at = 19;
    qint64 frac = 0;
    if (at < n && p[at] == '.') {
        ++at;
        int count = 0;
        while (at < n && p[at] >= '0' && p[at] <= '9') {
            if (count < 6)
                frac = frac * 10 + (p[at] - '0');
            ++count;
            ++at;
        }
        if (count == 0 || count > 9)
            return false;
        for (int i = count; i < 6; ++i)
            frac *= 10;
    }
    qint64 offsetSecs = 0;
    if (at < n && (p[at] == 'Z' || p[at] == 'z')) {
        ++at;
    } else if (at < n && (p[at] == '+' || p[at] == '-')) {
        const int sign = p[at] == '-' ? -1 : 1;
        int oh = 0, om = 0;
        if (at + 3 > n || !digits(at + 1, 2, &oh))
            return false;
        at += 3;
        if (at < n && p[at] == ':') {
            if (at + 3 > n || !digits(at + 1, 2, &om))
                return false;
            at += 3;
        } else if (at + 2 <= n && p[at] >= '0' && p[at] <= '9') {
            if (!digits(at, 2, &om))
                return false;
            at += 2;
        }
        offsetSecs = sign * (oh * 3600 + om * 60);
    }
    if (at != n)
        return false;
    const qint64 days = date.toJulianDay() - QDate(1970, 1, 1).toJulianDay();
    *micros = (days * 86400 + h * 3600 + mi * 60 + s - offsetSecs) * 1000000 + frac;
    return true;
}

// pg_ts(text): epoch microseconds of a stored time text, NULL when it is none.
void pgTs(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) != SQLITE_TEXT) {
        sqlite3_result_null(ctx);
        return;
    }
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    const int size = sqlite3_value_bytes(argv[0]);
    qint64 quick = 0;
    if (devStoreQuickTime(bytes, size, &quick)) {
        sqlite3_result_int64(ctx, quick);
        return;
    }
    const auto micros = DevTime::parse(QString::fromUtf8(bytes, size));
    if (micros)
        sqlite3_result_int64(ctx, *micros);
    else
        sqlite3_result_null(ctx);
}

// pg_like(value, pattern, caseInsensitive): the database's LIKE ("%" any run, "_" one character,
// backslash escapes the next character), case-sensitive unless asked otherwise.
void pgLike(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const QString value = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(argv[0])),
                                            sqlite3_value_bytes(argv[0]));
    const QString pattern = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(argv[1])),
                                              sqlite3_value_bytes(argv[1]));
    const bool ci = sqlite3_value_int(argv[2]) != 0;
    // Most queries use one pattern for every row: keep the last one compiled.
    static QString lastPattern;
    static bool lastCi = false;
    static QRegularExpression re;
    if (pattern != lastPattern || ci != lastCi || !re.isValid() || re.pattern().isEmpty()) {
        QString rx;
        rx.reserve(pattern.size() * 2 + 8);
        for (qsizetype i = 0; i < pattern.size(); ++i) {
            const QChar c = pattern.at(i);
            if (c == u'\\' && i + 1 < pattern.size())
                rx += QRegularExpression::escape(QString(pattern.at(++i)));
            else if (c == u'%')
                rx += QStringLiteral(".*");
            else if (c == u'_')
                rx += u'.';
            else
                rx += QRegularExpression::escape(QString(c));
        }
        re = QRegularExpression(QRegularExpression::anchoredPattern(rx),
                                QRegularExpression::DotMatchesEverythingOption
                                    | (ci ? QRegularExpression::CaseInsensitiveOption : QRegularExpression::NoPatternOption));
        lastPattern = pattern;
        lastCi = ci;
    }
    sqlite3_result_int(ctx, re.match(value).hasMatch() ? 1 : 0);
}

constexpr qsizetype kCachedStatements = 512;

void bindAll(sqlite3_stmt* st, const QVariantList& args)
{
    for (int i = 0; i < args.size(); ++i) {
        const QVariant& v = args.at(i);
        const int idx = i + 1;
        if (v.isNull() || !v.isValid()) {
            sqlite3_bind_null(st, idx);
            continue;
        }
        switch (v.typeId()) {
        case QMetaType::Bool:
            sqlite3_bind_int(st, idx, v.toBool() ? 1 : 0);
            break;
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::ULongLong:
            sqlite3_bind_int64(st, idx, v.toLongLong());
            break;
        case QMetaType::Double:
            sqlite3_bind_double(st, idx, v.toDouble());
            break;
        case QMetaType::QByteArray: {
            const QByteArray b = v.toByteArray();
            sqlite3_bind_blob(st, idx, b.constData(), int(b.size()), SQLITE_TRANSIENT);
            break;
        }
        default: {
            const QByteArray b = v.toString().toUtf8();
            sqlite3_bind_text(st, idx, b.constData(), int(b.size()), SQLITE_TRANSIENT);
            break;
        }
        }
    }
}

}  // namespace

DevRefusal::DevRefusal(int status_, QString code_, QString message_, QJsonValue details_, QJsonValue hint_)
    : status(status_), code(std::move(code_)), message(std::move(message_)), details(std::move(details_)),
      hint(std::move(hint_)), m_what((code + QStringLiteral(": ") + message).toUtf8())
{
}

QJsonObject DevRefusal::body() const
{
    return QJsonObject{{"code", code}, {"message", message}, {"details", details}, {"hint", hint}};
}

// ---- time ----

qint64 DevTime::nowMicros()
{
    return QDateTime::currentMSecsSinceEpoch() * 1000;
}

QString DevTime::format(qint64 micros)
{
    qint64 secs = micros / 1000000;
    qint64 frac = micros % 1000000;
    if (frac < 0) {
        frac += 1000000;
        --secs;
    }
    const QDateTime t = QDateTime::fromSecsSinceEpoch(secs, Qt::UTC);
    QString out = t.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    if (frac != 0) {
        QString f = QStringLiteral("%1").arg(frac, 6, 10, QLatin1Char('0'));
        while (f.endsWith(u'0'))
            f.chop(1);
        out += u'.' + f;
    }
    return out + QStringLiteral("+00:00");
}

std::optional<qint64> DevTime::parse(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    if (qint64 quick = 0; devStoreQuickTime(utf8.constData(), utf8.size(), &quick))
        return quick;
    static const QRegularExpression re(QStringLiteral(
        R"(^(\d{4})-(\d{2})-(\d{2})(?:[T ](\d{2}):(\d{2})(?::(\d{2})(?:\.(\d{1,9}))?)?\s*(Z|z|[+-]\d{2}(?::?\d{2})?)?)?$)"));
    const auto m = re.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (!date.isValid())
        return std::nullopt;
    int h = 0, mi = 0, s = 0;
    qint64 frac = 0;
    if (!m.captured(4).isEmpty()) {
        h = m.captured(4).toInt();
        mi = m.captured(5).toInt();
        s = m.captured(6).isEmpty() ? 0 : m.captured(6).toInt();
        if (h > 24 || mi > 59 || s > 60 || (h == 24 && (mi || s)))
            return std::nullopt;
        QString f = m.captured(7);
        if (!f.isEmpty()) {
            f = (f + QStringLiteral("000000")).left(6);
            frac = f.toLongLong();
        }
    }
    qint64 offsetSecs = 0;
    const QString zone = m.captured(8);
    if (!zone.isEmpty() && zone.compare(QLatin1String("z"), Qt::CaseInsensitive) != 0) {
        const int sign = zone.at(0) == u'-' ? -1 : 1;
        QString digits = zone.mid(1);
        digits.remove(u':');
        const int oh = digits.left(2).toInt();
        const int om = digits.size() > 2 ? digits.mid(2, 2).toInt() : 0;
        offsetSecs = sign * (oh * 3600 + om * 60);
    }
    const qint64 days = QDate(1970, 1, 1).daysTo(date);
    const qint64 secs = days * 86400 + h * 3600 + mi * 60 + s - offsetSecs;
    return secs * 1000000 + frac;
}

// ---- database ----

namespace {
bool isComputedTable(const QString& table)
{
    const DevTable* t = DevCatalogue::find(table);
    return !t || t->computed;
}
}  // namespace

DevStore::~DevStore()
{
    finalizeCached();
    if (m_db)
        sqlite3_close(m_db);
}

void DevStore::finalizeCached()
{
    for (sqlite3_stmt* st : std::as_const(m_statements))
        sqlite3_finalize(st);
    m_statements.clear();
}

sqlite3_stmt* DevStore::prepared(const QByteArray& text, bool* cached)
{
    // A statement still stepping (a row visit that runs the same text again) is not shared: the
    // inner run gets a statement of its own.
    sqlite3_stmt* st = m_statements.value(text);
    if (st && !sqlite3_stmt_busy(st)) {
        *cached = true;
        return st;
    }
    *cached = false;
    if (!st && m_statements.size() >= kCachedStatements) {
        // Texts built with a varying number of parameters would otherwise grow the cache for
        // good: it starts again once full, keeping the statements still in use.
        for (auto it = m_statements.begin(); it != m_statements.end();) {
            if (sqlite3_stmt_busy(it.value())) {
                ++it;
            } else {
                sqlite3_finalize(it.value());
                it = m_statements.erase(it);
            }
        }
    }
    const bool keep = !st;
    if (sqlite3_prepare_v3(m_db, text.constData(), int(text.size()), keep ? SQLITE_PREPARE_PERSISTENT : 0, &st, nullptr)
        != SQLITE_OK) {
        sqlite3_finalize(st);
        return nullptr;
    }
    if (keep && st) {
        m_statements.insert(text, st);
        *cached = true;
    }
    return st;
}

bool DevStore::open(const QString& file, QString* error)
{
    if (sqlite3_open_v2(file.toUtf8().constData(), &m_db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr)
        != SQLITE_OK) {
        if (error)
            *error = QString::fromUtf8(sqlite3_errmsg(m_db));
        sqlite3_close(m_db);
        m_db = nullptr;
        return false;
    }
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    sqlite3_create_function(m_db, "pg_ts", 1, flags, nullptr, pgTs, nullptr, nullptr);
    sqlite3_create_function(m_db, "pg_like", 3, flags, nullptr, pgLike, nullptr, nullptr);
    try {
        exec(QStringLiteral("PRAGMA journal_mode=WAL"));
        exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
        // A database server keeps its working set in memory. Reads of the file are mapped rather
        // than copied through the small page cache, which sent every page of a year's history
        // back through the file for each page read; the kept copies of computed views and the
        // sorts that make them stay in memory. The map covers a year's history of a busy shop
        // with its indexes (a smaller one sent the rest through read calls), and the page cache
        // holds what is being written.
        exec(QStringLiteral("PRAGMA mmap_size=1073741824"));
        exec(QStringLiteral("PRAGMA cache_size=-65536"));
        exec(QStringLiteral("PRAGMA temp_store=MEMORY"));
        createSchema();
        m_lastStamp = meta(QStringLiteral("last_stamp")).toLongLong();
    } catch (const std::exception& e) {
        if (error)
            *error = QString::fromUtf8(e.what());
        return false;
    }
    return true;
}

namespace {

// A document field as an SQL expression, for column names from the catalogue (never from a
// request). The path is written out, not bound, so that the expression indexes below serve it.
QString docField(const QString& column)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    if (!plain.match(column).hasMatch())
        throw DevRefusal(400, QStringLiteral("42703"), QStringLiteral("column \"%1\" does not exist").arg(column));
    return QStringLiteral("json_extract(doc, '$.%1')").arg(column);
}

bool isNameColumn(const DevColumn& c)
{
    return c.type == DevType::Text && (c.name == u"name" || c.name == u"name_mm");
}

}  // namespace

QString DevStore::sortKeyExpr(const DevTable& t, const QString& column, const QString& alias, bool* neverNull)
{
    const DevColumn* c = t.column(column);
    if (t.computed || !c)
        return {};
    const QString prefix = alias.isEmpty() ? QString() : alias + QLatin1Char('.');
    if (column == t.pk) {
        *neverNull = true;  // every stored row has its key
        if (c->type == DevType::Uuid || c->type == DevType::Text)
            return prefix + QStringLiteral("pk");
        if (c->type == DevType::Int)
            return QStringLiteral("json_extract(%1doc, '$.%2')").arg(prefix, column);
        return {};
    }
    if (isNameColumn(*c)) {
        *neverNull = false;
        return QStringLiteral("json_extract(%1doc, '$.%2')").arg(prefix, column);
    }
    return {};
}

QString DevStore::timeKeyExpr(const DevTable& t, const QString& column, const QString& alias)
{
    // The times that pages of history, reports and statements are cut and ordered by. The change
    // stamp has a column of its own.
    static const QSet<QString> kTimeKeys{QStringLiteral("created_at"), QStringLiteral("moved_at"),
                                         QStringLiteral("paid_at"), QStringLiteral("returned_at"),
                                         QStringLiteral("spent_at"), QStringLiteral("opened_at"),
                                         QStringLiteral("changed_at"), QStringLiteral("joined_at")};
    const DevColumn* c = t.column(column);
    if (t.computed || !c || c->type != DevType::Ts || !kTimeKeys.contains(column))
        return {};
    const QString prefix = alias.isEmpty() ? QString() : alias + QLatin1Char('.');
    return QStringLiteral("pg_ts(json_extract(%1doc, '$.%2'))").arg(prefix, column);
}

QString DevStore::lookupKeyExpr(const DevTable& t, const QString& column, const QString& alias)
{
    // A count settles each counted item from that item's movements and count lines alone, and a
    // sale settles the counts of its items: without these, each line of a count or a sale would
    // read the shop's whole ledger.
    const bool itemKey = column == u"item_id" && (t.base() == u"stock_movements" || t.base() == u"stock_take_lines");
    const bool takeKey = column == u"stock_take_id" && t.base() == u"stock_take_lines";
    if (t.computed || (column != u"customer_id" && !itemKey && !takeKey) || !t.column(column))
        return {};
    const QString prefix = alias.isEmpty() ? QString() : alias + QLatin1Char('.');
    return QStringLiteral("json_extract(%1doc, '$.%2')").arg(prefix, column);
}

QString DevStore::kindKeyExpr(const DevTable& t, const QString& column, const QString& alias)
{
    const DevColumn* c = t.column(column);
    if (t.computed || !c || c->type != DevType::Text || t.base() != u"stock_movements" || column != u"reason")
        return {};
    const QString prefix = alias.isEmpty() ? QString() : alias + QLatin1Char('.');
    return QStringLiteral("json_extract(%1doc, '$.%2')").arg(prefix, column);
}

QString DevStore::lookupIndexName(const DevTable& t, const QString& column)
{
    return QStringLiteral("\"l_%1_%2\"").arg(t.base(), column);
}

namespace {

// The columns of a computed view that its kept copy holds beside the document: the day, the ids
// (the shop has a column of its own) and the texts.
bool devStoreCopyKeeps(const DevTable& t, const DevColumn& c)
{
    return t.computed && c.name != u"shop_id"
           && (c.type == DevType::Date || c.type == DevType::Uuid || c.type == DevType::Text);
}

}  // namespace

QString DevStore::copyKeyExpr(const DevTable& t, const QString& column, const QString& alias)
{
    const DevColumn* c = t.column(column);
    if (!c || !devStoreCopyKeeps(t, *c))
        return {};
    const QString prefix = alias.isEmpty() ? QString() : alias + QLatin1Char('.');
    return QStringLiteral("%1\"k_%2\"").arg(prefix, column);
}

void DevStore::createSchema()
{
    begin();
    for (const DevTable& t : DevCatalogue::all()) {
        if (t.computed && !m_computedTables.contains(sqlTable(t)))
            m_computedTables << sqlTable(t);
        if (!t.viewOf.isEmpty() || t.computed)
            continue;
        exec(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (pk TEXT PRIMARY KEY, shop_id TEXT, "
                            "updated_at INTEGER NOT NULL, doc TEXT NOT NULL)").arg(sqlTable(t)));
        exec(QStringLiteral("CREATE INDEX IF NOT EXISTS \"i_%1_shop\" ON %2 (shop_id, updated_at, pk)")
                 .arg(t.name, sqlTable(t)));
        // Paged reads sorted by the key or a name walk an index in order and stop after their
        // page, instead of sorting the shop's whole table for every page. A name that can be
        // absent is sorted as (absent, name), so either end can hold the absent ones.
        bool neverNull = false;
        if (const QString key = sortKeyExpr(t, t.pk, {}, &neverNull); !key.isEmpty() && key != u"pk")
            exec(QStringLiteral("CREATE INDEX IF NOT EXISTS \"s_%1_%2\" ON %3 (shop_id, %4)")
                     .arg(t.name, t.pk, sqlTable(t), key));
        else if (!key.isEmpty())
            exec(QStringLiteral("CREATE INDEX IF NOT EXISTS \"s_%1_%2\" ON %3 (shop_id, pk)").arg(t.name, t.pk, sqlTable(t)));
        for (const DevColumn& c : t.columns) {
            if (c.name == t.pk || !isNameColumn(c))
                continue;
            const QString name = sortKeyExpr(t, c.name, {}, &neverNull);
            exec(QStringLiteral("CREATE INDEX IF NOT EXISTS \"s_%1_%2\" ON %3 (shop_id, %4 IS NULL, %4)")
                     .arg(t.name, c.name, sqlTable(t), name));
        }
        // Pages of a time range (a day's sales, a month's payments) walk an index of their time
        // from the range's start and stop after their page, newest or oldest first.
        for (const DevColumn& c : t.columns) {
            if (const QString time = timeKeyExpr(t, c.name, {}); !time.isEmpty())
                exec(QStringLiteral("CREATE INDEX IF NOT EXISTS \"k_%1_%2\" ON %3 (shop_id, %4)")
                         .arg(t.name, c.name, sqlTable(t), time));
        }
        // A party's rows (the credit book's sales and payments of a list of customers, a
        // profile's history) are found through an index of the party's id instead of a walk of
        // the shop's whole table for every page; the key after it lets a page by key skip the
        // rows of the earlier pages inside the index.
        for (const DevColumn& c : t.columns) {
            if (const QString lookup = lookupKeyExpr(t, c.name, {}); !lookup.isEmpty()) {
                const QString key = sortKeyExpr(t, t.pk, {}, &neverNull);
                exec(QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (shop_id, %3%4)")
                         .arg(lookupIndexName(t, c.name), sqlTable(t), lookup,
                              key.isEmpty() ? QString() : QStringLiteral(", ") + key));
            }
        }
        // Pages of one kind of row in a time range (the sales of a year, newest first, then by
        // key) walk an index that holds the kind, the time and the key, so the rows an offset
        // skips are passed over in the index without reading them.
        for (const DevColumn& kind : t.columns) {
            const QString kindKey = kindKeyExpr(t, kind.name, {});
            for (const DevColumn& c : kindKey.isEmpty() ? QList<DevColumn>{} : t.columns) {
                if (const QString time = timeKeyExpr(t, c.name, {}); !time.isEmpty())
                    exec(QStringLiteral("CREATE INDEX IF NOT EXISTS \"r_%1_%2_%3\" ON %4 (shop_id, %5, %6, pk)")
                             .arg(t.name, kind.name, c.name, sqlTable(t), kindKey, time));
            }
        }
        // Unique fields are checked on every write; without an index each check reads the table.
        for (const QStringList& unique : t.uniques) {
            QStringList fields;
            for (const QString& col : unique)
                fields << docField(col);
            exec(QStringLiteral("CREATE INDEX IF NOT EXISTS \"u_%1_%2\" ON %3 (shop_id, %4)")
                     .arg(t.name, unique.join(u'_'), sqlTable(t), fields.join(QStringLiteral(", "))));
        }
    }
    // The sales report: one row per Myanmar-time day (UTC + 6:30) and item of the sales that were
    // not reversed, with quantity, revenue and profit (absent once an item has no purchase price).
    exec(QStringLiteral(
        "CREATE VIEW IF NOT EXISTS \"t_v_sales_report\" AS "
        "SELECT day || '|' || item_id AS pk, shop_id, MAX(updated_at) AS updated_at, "
        "json_object('shop_id', shop_id, 'day', day, 'item_id', item_id, 'name_mm', name_mm, "
        "'category', category, 'sub_category', sub_category, 'qty', total(qty), "
        "'revenue', total(line_total), "
        "'profit', CASE WHEN COUNT(purchase_price) = COUNT(*) THEN total(line_total - qty * purchase_price) END) AS doc "
        "FROM (SELECT m.shop_id AS shop_id, m.updated_at AS updated_at, "
        "date(pg_ts(json_extract(m.doc, '$.moved_at')) / 1000000 + 23400, 'unixepoch') AS day, "
        "json_extract(m.doc, '$.item_id') AS item_id, json_extract(i.doc, '$.name_mm') AS name_mm, "
        "json_extract(i.doc, '$.category') AS category, json_extract(i.doc, '$.sub_category') AS sub_category, "
        "COALESCE(json_extract(m.doc, '$.qty'), 0) AS qty, COALESCE(json_extract(m.doc, '$.line_total'), 0) AS line_total, "
        "json_extract(i.doc, '$.purchase_price') AS purchase_price "
        "FROM \"t_stock_movements\" m JOIN \"t_items\" i ON i.pk = json_extract(m.doc, '$.item_id') AND i.shop_id = m.shop_id "
        "WHERE json_extract(m.doc, '$.reason') = 'SALE' AND json_extract(m.doc, '$.direction') = 'OUT' "
        "AND COALESCE(json_extract(m.doc, '$.is_reversed'), 0) = 0 AND json_extract(m.doc, '$.moved_at') IS NOT NULL) "
        "GROUP BY shop_id, day, item_id"));
    DevStockBalances::prepare(*this);
    exec(QStringLiteral("CREATE TABLE IF NOT EXISTS _meta (key TEXT PRIMARY KEY, value TEXT)"));
    exec(QStringLiteral("CREATE TABLE IF NOT EXISTS _users (id TEXT PRIMARY KEY, email TEXT NOT NULL UNIQUE, "
                        "password_hash TEXT NOT NULL, salt TEXT NOT NULL, confirmed_at TEXT, created_at TEXT NOT NULL, "
                        "updated_at TEXT NOT NULL, last_sign_in_at TEXT, user_metadata TEXT NOT NULL DEFAULT '{}')"));
    exec(QStringLiteral("CREATE TABLE IF NOT EXISTS _sessions (id TEXT PRIMARY KEY, user_id TEXT NOT NULL, "
                        "aal TEXT NOT NULL, created_at TEXT NOT NULL)"));
    exec(QStringLiteral("CREATE TABLE IF NOT EXISTS _refresh_tokens (token_hash TEXT PRIMARY KEY, session_id TEXT NOT NULL, "
                        "user_id TEXT NOT NULL, revoked INTEGER NOT NULL DEFAULT 0, created_at TEXT NOT NULL)"));
    exec(QStringLiteral("CREATE TABLE IF NOT EXISTS _shops (id TEXT PRIMARY KEY, name TEXT NOT NULL, "
                        "created_by TEXT, created_at TEXT NOT NULL)"));
    exec(QStringLiteral("CREATE TABLE IF NOT EXISTS _client_ops (shop_id TEXT NOT NULL, op_id TEXT NOT NULL, "
                        "fn TEXT NOT NULL, answer TEXT NOT NULL, created_at TEXT NOT NULL, PRIMARY KEY (shop_id, op_id))"));
    commit();
}

// A computed view is worked out whole for every statement that reads it (a paged read of a
// year's report would group every sale again for each page). Reads are answered instead from a
// TEMP table of the same name, which SQLite resolves before the view: a copy of the view made
// when a statement names it and the data has changed since the copy. The data's version is the
// count of rows this connection changed (less the copies' own rows), the schema version and the
// version other connections' commits move. The version of a copy is kept in a TEMP table next
// to it, so a rollback that undoes a copy also brings back the version it was made at.
void DevStore::freshenComputed(const QString& sql)
{
    // Only reads: the statements that make the view name it too.
    if (m_freshening || m_computedTables.isEmpty() ||
        !(sql.startsWith(QLatin1String("SELECT"), Qt::CaseInsensitive) || sql.startsWith(QLatin1String("WITH"), Qt::CaseInsensitive)))
        return;
    QStringList named;
    for (const QString& table : m_computedTables)
        if (sql.contains(table))
            named << table;
    if (named.isEmpty())
        return;
    m_freshening = true;
    const qint64 before = sqlite3_total_changes64(m_db);
    try {
        const QString version = QStringLiteral("%1|%2|%3").arg(before - m_ownChanges)
                                    .arg(query(QStringLiteral("PRAGMA main.schema_version")).value(0).value(0).toLongLong())
                                    .arg(query(QStringLiteral("PRAGMA main.data_version")).value(0).value(0).toLongLong());
        exec(QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS _computed_copies (name TEXT PRIMARY KEY, version TEXT NOT NULL)"));
        for (const QString& table : named) {
            const QString name = QString(table).remove(QLatin1Char('"'));
            const auto kept = query(QStringLiteral("SELECT version FROM temp._computed_copies WHERE name = ?"), {name});
            if (!kept.isEmpty() && kept.value(0).value(0).toString() == version)
                continue;
            // Beside each row's document, the columns that pages are cut, filtered and ordered by,
            // in one index after the shop: the days newest first, then the ids (absent ones
            // last), then the key, which makes the order unique, then the texts that filters
            // test. A page of a range then walks the index from the range's start, skips its
            // offset there and reads the documents of its own rows only.
            const DevTable* view = nullptr;
            for (const DevTable& t : DevCatalogue::all())
                if (t.computed && sqlTable(t) == table)
                    view = &t;
            QStringList columns, days, ids, texts;
            for (const DevColumn& c : view ? view->columns : QList<DevColumn>{}) {
                if (!devStoreCopyKeeps(*view, c))
                    continue;
                const QString column = copyKeyExpr(*view, c.name, {});
                columns << QStringLiteral("json_extract(doc, '$.%1') AS %2").arg(c.name, column);
                if (c.type == DevType::Date)
                    days << column + QStringLiteral(" DESC");
                else if (c.type == DevType::Uuid)
                    ids << QStringLiteral("%1 IS NULL, %1").arg(column);
                else
                    texts << column;
            }
            exec(QStringLiteral("DROP TABLE IF EXISTS temp.%1").arg(table));
            exec(QStringLiteral("CREATE TEMP TABLE %1 AS SELECT *%2 FROM main.%1")
                     .arg(table, columns.isEmpty() ? QString() : QStringLiteral(", ") + columns.join(QStringLiteral(", "))));
            exec(QStringLiteral("CREATE INDEX temp.\"c_%1_shop\" ON %2 (shop_id, pk)").arg(name, table));
            if (!columns.isEmpty())
                exec(QStringLiteral("CREATE INDEX temp.\"c_%1_pages\" ON %2 (shop_id, %3)")
                         .arg(name, table, (days + ids + QStringList{QStringLiteral("pk")} + texts).join(QStringLiteral(", "))));
            exec(QStringLiteral("INSERT OR REPLACE INTO temp._computed_copies (name, version) VALUES (?, ?)"), {name, version});
        }
    } catch (...) {
        m_ownChanges += sqlite3_total_changes64(m_db) - before;
        m_freshening = false;
        throw;
    }
    m_ownChanges += sqlite3_total_changes64(m_db) - before;
    m_freshening = false;
}

QList<QVariantList> DevStore::query(const QString& sql, const QVariantList& args)
{
    QList<QVariantList> out;
    step(sql, args, [&out](sqlite3_stmt* st) {
        const int n = sqlite3_column_count(st);
        QVariantList row;
        row.reserve(n);
        for (int i = 0; i < n; ++i) {
            switch (sqlite3_column_type(st, i)) {
            case SQLITE_INTEGER: row << QVariant(qint64(sqlite3_column_int64(st, i))); break;
            case SQLITE_FLOAT: row << QVariant(sqlite3_column_double(st, i)); break;
            case SQLITE_TEXT:
                row << QVariant(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, i)),
                                                  sqlite3_column_bytes(st, i)));
                break;
            case SQLITE_BLOB:
                row << QVariant(QByteArray(static_cast<const char*>(sqlite3_column_blob(st, i)),
                                           sqlite3_column_bytes(st, i)));
                break;
            default: row << QVariant(); break;
            }
        }
        out << row;
    });
    return out;
}

void DevStore::queryEach(const QString& sql, const QVariantList& args, const std::function<void(const RowBytes&)>& visit)
{
    step(sql, args, [&visit](sqlite3_stmt* st) { visit(RowBytes(st)); });
}

QByteArrayView DevStore::RowBytes::operator()(int column) const
{
    // The blob form: text comes as its UTF-8 bytes, without a copy or a terminating zero.
    const void* data = sqlite3_column_blob(m_statement, column);
    return QByteArrayView(static_cast<const char*>(data), data ? sqlite3_column_bytes(m_statement, column) : 0);
}

void DevStore::step(const QString& sql, const QVariantList& args, const std::function<void(sqlite3_stmt*)>& row)
{
    freshenComputed(sql);
    bool cached = false;
    sqlite3_stmt* st = prepared(sql.toUtf8(), &cached);
    if (!st) {
        const QString err = QString::fromUtf8(sqlite3_errmsg(m_db));
        throw DevRefusal(500, QStringLiteral("XX000"), QStringLiteral("database error: ") + err);
    }
    // A kept statement goes back unbound and reset however its run ends, so it holds no read of
    // the database and no value of this call; one of its own is finalized.
    const auto release = [st, cached] {
        if (cached) {
            sqlite3_reset(st);
            sqlite3_clear_bindings(st);
        } else {
            sqlite3_finalize(st);
        }
    };
    int rc;
    try {
        bindAll(st, args);
        while ((rc = sqlite3_step(st)) == SQLITE_ROW)
            row(st);
    } catch (...) {
        release();
        throw;
    }
    const QString err = rc == SQLITE_DONE ? QString() : QString::fromUtf8(sqlite3_errmsg(m_db));
    release();
    if (rc != SQLITE_DONE)
        throw DevRefusal(500, QStringLiteral("XX000"), QStringLiteral("database error: ") + err);
}

void DevStore::exec(const QString& sql, const QVariantList& args)
{
    query(sql, args);
}

qint64 DevStore::changes() const
{
    return sqlite3_changes(m_db);
}

void DevStore::begin()
{
    exec(QStringLiteral("SAVEPOINT sp%1").arg(m_depth));
    ++m_depth;
    m_marks.append(m_changes.size());
}

void DevStore::commit()
{
    --m_depth;
    exec(QStringLiteral("RELEASE sp%1").arg(m_depth));
    m_marks.removeLast();
    if (m_depth == 0 && !m_changes.isEmpty()) {
        const QList<Change> done = std::exchange(m_changes, {});
        if (onCommit)
            onCommit(done);
    }
}

void DevStore::rollback()
{
    --m_depth;
    exec(QStringLiteral("ROLLBACK TO sp%1").arg(m_depth));
    exec(QStringLiteral("RELEASE sp%1").arg(m_depth));
    m_changes.resize(m_marks.takeLast());
}

void DevStore::changed(Change change)
{
    if (isComputedTable(change.table))
        return;
    m_changes.append(std::move(change));
    if (m_depth == 0) {
        const QList<Change> done = std::exchange(m_changes, {});
        if (onCommit)
            onCommit(done);
    }
}

QString DevStore::meta(const QString& key) const
{
    const auto rows = const_cast<DevStore*>(this)->query(QStringLiteral("SELECT value FROM _meta WHERE key = ?"), {key});
    return rows.isEmpty() ? QString() : rows.first().value(0).toString();
}

void DevStore::setMeta(const QString& key, const QString& value)
{
    exec(QStringLiteral("INSERT OR REPLACE INTO _meta (key, value) VALUES (?, ?)"), {key, value});
}

qint64 DevStore::nextStamp()
{
    m_lastStamp = std::max(DevTime::nowMicros(), m_lastStamp + 1);
    setMeta(QStringLiteral("last_stamp"), QString::number(m_lastStamp));
    return m_lastStamp;
}

void DevStore::moveStampsOn(qint64 micros)
{
    m_lastStamp = std::max(DevTime::nowMicros(), m_lastStamp) + micros;
    setMeta(QStringLiteral("last_stamp"), QString::number(m_lastStamp));
}

qint64 DevStore::nextIdentity(const QString& table)
{
    const QString key = QStringLiteral("seq.") + table;
    const qint64 next = meta(key).toLongLong() + 1;
    setMeta(key, QString::number(next));
    return next;
}

void DevStore::resyncIdentities()
{
    for (const DevTable& t : DevCatalogue::all()) {
        if (!t.identity || !t.viewOf.isEmpty())
            continue;
        const auto r = query(QStringLiteral("SELECT MAX(CAST(pk AS INTEGER)) FROM %1").arg(sqlTable(t)));
        const qint64 top = r.isEmpty() ? 0 : r.first().value(0).toLongLong();
        const QString key = QStringLiteral("seq.") + t.name;
        if (top > meta(key).toLongLong())
            setMeta(key, QString::number(top));
    }
}

// ---- values ----

QString DevStore::keyText(const QJsonValue& v)
{
    if (v.isDouble())
        return QString::number(qint64(v.toDouble()));
    return v.toString();
}

QJsonValue DevStore::coerce(const DevTable& t, const DevColumn& c, const QJsonValue& v)
{
    Q_UNUSED(t);
    if (v.isNull() || v.isUndefined())
        return QJsonValue::Null;
    const QString typeName = DevCatalogue::typeName(c.type);
    switch (c.type) {
    case DevType::Json:
        return v;
    case DevType::Text:
        if (v.isString())
            return v;
        if (v.isDouble())
            return QString::number(v.toDouble(), 'g', 17);
        if (v.isBool())
            return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
        return QString::fromUtf8(QJsonDocument::fromVariant(v.toVariant()).toJson(QJsonDocument::Compact));
    case DevType::Uuid: {
        const QString s = v.isString() ? v.toString() : QString();
        const QUuid u = QUuid::fromString(s);
        if (!v.isString() || u.isNull())
            throw badInput(typeName, v);
        return u.toString(QUuid::WithoutBraces);
    }
    case DevType::Int:
    case DevType::Int4: {
        // A 4-byte column refuses what it cannot hold, as the database's cast does.
        const auto fit = [&c](qint64 n) { return c.type == DevType::Int4 ? DevNumbers::int4(n) : n; };
        if (v.isDouble()) {
            const double d = v.toDouble();
            if (std::floor(d) != d)
                throw badInput(typeName, QString::number(d, 'g', 17));
            return QJsonValue(fit(qint64(d)));
        }
        if (v.isString()) {
            bool ok = false;
            const qint64 n = v.toString().trimmed().toLongLong(&ok);
            if (ok)
                return QJsonValue(fit(n));
        }
        throw badInput(typeName, v);
    }
    case DevType::Num: {
        if (v.isDouble())
            return v;
        if (v.isString()) {
            bool ok = false;
            const double d = v.toString().trimmed().toDouble(&ok);
            if (ok && std::isfinite(d))
                return QJsonValue(d);
        }
        throw badInput(typeName, v);
    }
    case DevType::Bool: {
        if (v.isBool())
            return v;
        if (v.isString()) {
            const QString s = v.toString().trimmed().toLower();
            if (s == u"true" || s == u"t" || s == u"yes" || s == u"on" || s == u"1")
                return true;
            if (s == u"false" || s == u"f" || s == u"no" || s == u"off" || s == u"0")
                return false;
        }
        throw badInput(typeName, v);
    }
    case DevType::Ts: {
        const auto micros = v.isString() ? DevTime::parse(v.toString()) : std::nullopt;
        if (!micros)
            throw DevRefusal(400, QStringLiteral("22007"),
                             QStringLiteral("invalid input syntax for type timestamp with time zone: \"%1\"")
                                 .arg(v.isString() ? v.toString() : QString::number(v.toDouble())));
        return DevTime::format(*micros);
    }
    case DevType::Date: {
        const QDate d = v.isString() ? QDate::fromString(v.toString().trimmed().left(10), Qt::ISODate) : QDate();
        if (!d.isValid())
            throw DevRefusal(400, QStringLiteral("22007"),
                             QStringLiteral("invalid input syntax for type date: \"%1\"").arg(v.toString()));
        return d.toString(Qt::ISODate);
    }
    }
    return v;
}

// ---- rows ----

void DevStore::checkUniques(const DevTable& t, const QString& shopId, const QJsonObject& row, const QString& key)
{
    for (const QStringList& unique : t.uniques) {
        QStringList where;
        QVariantList args{shopId, key};
        bool anyNull = false;
        QStringList values;
        for (const QString& col : unique) {
            const QJsonValue v = row.value(col);
            if (v.isNull() || v.isUndefined()) {
                anyNull = true;
                break;
            }
            where << docField(col) + QStringLiteral(" = ?");
            args << v.toVariant();
            values << (v.isString() ? v.toString() : QString::number(v.toDouble()));
        }
        if (anyNull)
            continue;
        const auto hit = query(QStringLiteral("SELECT 1 FROM %1 WHERE shop_id = ? AND pk != ? AND %2 LIMIT 1")
                                   .arg(sqlTable(t), where.join(QStringLiteral(" AND "))),
                               args);
        if (!hit.isEmpty()) {
            throw DevRefusal(409, QStringLiteral("23505"),
                             QStringLiteral("duplicate key value violates unique constraint \"%1_shop_id_%2_key\"")
                                 .arg(t.base(), unique.join(u'_')),
                             QStringLiteral("Key (shop_id, %1)=(%2, %3) already exists.")
                                 .arg(unique.join(QStringLiteral(", ")), shopId, values.join(QStringLiteral(", "))));
        }
    }
    // An active category's name is its own within the shop (a sub-category's within its category),
    // as a partial unique index over the trimmed, lower-cased name would keep it: the category
    // functions refuse a taken name, and so does a row written as given (a restore).
    if (!t.activeNameScope)
        return;
    const auto activeOf = [](const QJsonObject& r) { return r.value(QStringLiteral("is_active")).toBool(true); };
    const auto nameKey = [](const QJsonObject& r) {
        const QJsonValue v = r.value(QStringLiteral("name"));
        return v.isString() ? v.toString().trimmed().toLower() : QString();
    };
    const QString name = nameKey(row);
    if (!activeOf(row) || name.isEmpty())
        return;
    QStringList where;
    QVariantList args{shopId, key};
    for (const QString& col : *t.activeNameScope) {
        const QJsonValue v = row.value(col);
        if (v.isNull() || v.isUndefined()) {
            where << docField(col) + QStringLiteral(" IS NULL");
        } else {
            where << docField(col) + QStringLiteral(" = ?");
            args << v.toVariant();
        }
    }
    where << QStringLiteral("COALESCE(%1, 1) IN (1, 'true')").arg(docField(QStringLiteral("is_active")));
    const auto others = query(QStringLiteral("SELECT %1 FROM %2 WHERE shop_id = ? AND pk != ? AND %3")
                                  .arg(docField(QStringLiteral("name")), sqlTable(t), where.join(QStringLiteral(" AND "))),
                              args);
    for (const QVariantList& other : others) {
        if (other.value(0).toString().trimmed().toLower() == name)
            throw DevRefusal(409, QStringLiteral("23505"),
                             QStringLiteral("CATEGORY_NAME_TAKEN: the name \"%1\" is already used")
                                 .arg(row.value(QStringLiteral("name")).toString().trimmed()));
    }
}

void DevStore::checkReferencesOf(const DevTable& t, const QString& shopId, const QJsonObject& row)
{
    for (auto it = t.foreignKeys.cbegin(); it != t.foreignKeys.cend(); ++it) {
        const QJsonValue v = row.value(it.key());
        if (v.isNull() || v.isUndefined())
            continue;
        const DevTable* target = DevCatalogue::find(it.value());
        if (!target)
            continue;
        const auto hit = query(QStringLiteral("SELECT 1 FROM %1 WHERE pk = ? AND shop_id = ?").arg(sqlTable(*target)),
                               {keyText(v), shopId});
        if (hit.isEmpty()) {
            throw DevRefusal(409, QStringLiteral("23503"),
                             QStringLiteral("insert or update on table \"%1\" violates foreign key constraint \"%1_%2_fkey\"")
                                 .arg(t.base(), it.key()),
                             QStringLiteral("Key (%1)=(%2) is not present in table \"%3\".")
                                 .arg(it.key(), keyText(v), target->name));
        }
    }
}

std::optional<qint64> DevStore::givenStampOf(const QJsonObject& input) const
{
    if (!m_keepGivenUpdatedAt)
        return std::nullopt;
    const QJsonValue given = input.value(QStringLiteral("updated_at"));
    return given.isString() ? DevTime::parse(given.toString()) : std::nullopt;
}

void DevStore::refuseRows(const QString& table, const QString& column, const QJsonValue& value, const QString& message)
{
    m_rowRefusals.append(RowRefusal{table, column, value, message});
}

void DevStore::store(const DevTable& t, const QString& key, const QString& shopId, QJsonObject& row, bool insert,
                     std::optional<qint64> givenStamp)
{
    for (const RowRefusal& refusal : std::as_const(m_rowRefusals)) {
        if (refusal.table == t.base() && row.value(refusal.column) == refusal.value)
            throw DevRefusal(403, QStringLiteral("42501"),
                             refusal.message.isEmpty()
                                 ? QStringLiteral("new row violates row-level security policy for table \"%1\"").arg(t.base())
                                 : refusal.message);
    }
    const qint64 stamp = givenStamp ? *givenStamp : nextStamp();
    row.insert(QStringLiteral("updated_at"), DevTime::format(stamp));
    changed(Change{t.base(), insert ? QStringLiteral("INSERT") : QStringLiteral("UPDATE"), shopId, row,
                   insert ? QJsonObject{} : QJsonObject{{t.pk, row.value(t.pk)}}, stamp});
    if (insert)
        exec(QStringLiteral("INSERT INTO %1 (pk, shop_id, updated_at, doc) VALUES (?, ?, ?, ?)").arg(sqlTable(t)),
             {key, shopId, stamp, jsonText(row)});
    else
        exec(QStringLiteral("UPDATE %1 SET updated_at = ?, doc = ? WHERE pk = ?").arg(sqlTable(t)),
             {stamp, jsonText(row), key});
}

// What the hosted backend's insert triggers record beside a new row, unless the insert gives the
// column itself: the writer's name (created_by_name) from the profile of created_by (the full
// name, else the e-mail address: the app names a member the same way), and a credit payment's customer name
// (customer_name) as the customer is called at the payment.
void DevStore::fillRecordedNames(const DevTable& t, const QString& shopId, const QJsonObject& input, QJsonObject& row)
{
    const QString nameColumn = QStringLiteral("created_by_name");
    if (t.hasColumn(nameColumn) && !input.contains(nameColumn)) {
        const QString writer = keyText(row.value(QStringLiteral("created_by")));
        QJsonValue name = QJsonValue::Null;
        if (!writer.isEmpty()) {
            if (const auto profile = find(*DevCatalogue::find(QStringLiteral("profiles")), shopId, writer)) {
                const QString full = profile->value(QStringLiteral("full_name")).toString().trimmed();
                const QString email = profile->value(QStringLiteral("email")).toString().trimmed();
                if (!full.isEmpty())
                    name = full;
                else if (!email.isEmpty())
                    name = email;
            }
        }
        row.insert(nameColumn, name);
    }
    const QString customerColumn = QStringLiteral("customer_name");
    if (t.base() == QLatin1String("credit_payments") && !input.contains(customerColumn)) {
        const QString customerId = keyText(row.value(QStringLiteral("customer_id")));
        QJsonValue name = QJsonValue::Null;
        if (!customerId.isEmpty()) {
            if (const auto customer = find(*DevCatalogue::find(QStringLiteral("customers")), shopId, customerId))
                name = customer->value(QStringLiteral("name"));
        }
        row.insert(customerColumn, name.isUndefined() ? QJsonValue(QJsonValue::Null) : name);
    }
}

DevStore::WriteOutcome DevStore::insert(const DevTable& t, const QString& shopId, const QJsonObject& input,
                                        Conflict conflict, const QStringList& onConflict, bool checkReferences)
{
    QJsonObject row;
    for (auto it = input.begin(); it != input.end(); ++it) {
        const DevColumn* c = t.column(it.key());
        if (!c)
            throw DevRefusal(400, QStringLiteral("PGRST204"),
                             QStringLiteral("Could not find the '%1' column of '%2' in the schema cache").arg(it.key(), t.name));
        row.insert(it.key(), coerce(t, *c, it.value()));
    }
    if (t.pk != QLatin1String("shop_id")) {
        const QJsonValue given = row.value(QStringLiteral("shop_id"));
        if (!given.isNull() && !given.isUndefined() && given.toString() != shopId)
            throw DevRefusal(403, QStringLiteral("42501"),
                             QStringLiteral("new row violates row-level security policy for table \"%1\"").arg(t.base()));
    }
    row.insert(QStringLiteral("shop_id"), shopId);
    const QJsonValue pkValue = row.value(t.pk);
    if (pkValue.isNull() || pkValue.isUndefined()) {
        if (t.identity)
            row.insert(t.pk, QJsonValue(nextIdentity(t.base())));
        else if (t.column(t.pk)->type == DevType::Uuid)
            row.insert(t.pk, QUuid::createUuid().toString(QUuid::WithoutBraces));
        else
            throw DevRefusal(400, QStringLiteral("23502"),
                             QStringLiteral("null value in column \"%1\" of relation \"%2\" violates not-null constraint")
                                 .arg(t.pk, t.base()));
    }
    if (t.hasColumn(QStringLiteral("created_at")) && (row.value(QStringLiteral("created_at")).isNull()
                                                      || row.value(QStringLiteral("created_at")).isUndefined()))
        row.insert(QStringLiteral("created_at"), DevTime::format(DevTime::nowMicros()));

    // The row that conflicts: by the key, or by the named unique columns.
    QString key = keyText(row.value(t.pk));
    QString existingKey;
    QString existingShop;
    const QStringList target = onConflict.isEmpty() ? QStringList{t.pk} : onConflict;
    if (target == QStringList{t.pk}) {
        const auto hit = query(QStringLiteral("SELECT pk, shop_id FROM %1 WHERE pk = ?").arg(sqlTable(t)), {key});
        if (!hit.isEmpty()) {
            existingKey = hit.first().value(0).toString();
            existingShop = hit.first().value(1).toString();
        }
    } else {
        QStringList where;
        QVariantList args{shopId};
        for (const QString& col : target) {
            where << docField(col) + QStringLiteral(" = ?");
            args << row.value(col).toVariant();
        }
        const auto hit = query(QStringLiteral("SELECT pk, shop_id FROM %1 WHERE shop_id = ? AND %2 LIMIT 1")
                                   .arg(sqlTable(t), where.join(QStringLiteral(" AND "))),
                               args);
        if (!hit.isEmpty()) {
            existingKey = hit.first().value(0).toString();
            existingShop = hit.first().value(1).toString();
        }
    }

    if (!existingKey.isEmpty()) {
        if (conflict == Conflict::Fail || existingShop != shopId) {
            if (existingShop != shopId && conflict != Conflict::Fail)
                throw DevRefusal(403, QStringLiteral("42501"),
                                 QStringLiteral("new row violates row-level security policy (USING expression) for table \"%1\"")
                                     .arg(t.base()));
            throw DevRefusal(409, QStringLiteral("23505"),
                             QStringLiteral("duplicate key value violates unique constraint \"%1_pkey\"").arg(t.base()),
                             QStringLiteral("Key (%1)=(%2) already exists.").arg(target.join(QStringLiteral(", ")), key));
        }
        auto current = find(t, shopId, existingKey);
        if (conflict == Conflict::Ignore)
            return {current.value_or(QJsonObject{}), false, false};
        QJsonObject merged = current.value_or(QJsonObject{});
        for (auto it = row.begin(); it != row.end(); ++it) {
            if (it.key() == QLatin1String("created_at") && !input.contains(QStringLiteral("created_at")))
                continue;
            if (it.key() == t.pk && target != QStringList{t.pk})
                continue;
            merged.insert(it.key(), it.value());
        }
        checkUniques(t, shopId, merged, existingKey);
        if (checkReferences)
            checkReferencesOf(t, shopId, merged);
        store(t, existingKey, shopId, merged, false, givenStampOf(input));
        return {merged, false, true};
    }
    fillRecordedNames(t, shopId, input, row);
    checkUniques(t, shopId, row, key);
    if (checkReferences)
        checkReferencesOf(t, shopId, row);
    store(t, key, shopId, row, true, givenStampOf(input));
    return {row, true, true};
}

std::optional<QJsonObject> DevStore::update(const DevTable& t, const QString& shopId, const QString& key,
                                            const QJsonObject& patch, bool checkReferences)
{
    auto current = find(t, shopId, key);
    if (!current)
        return std::nullopt;
    QJsonObject row = *current;
    for (auto it = patch.begin(); it != patch.end(); ++it) {
        const DevColumn* c = t.column(it.key());
        if (!c)
            throw DevRefusal(400, QStringLiteral("PGRST204"),
                             QStringLiteral("Could not find the '%1' column of '%2' in the schema cache").arg(it.key(), t.name));
        if (it.key() == QLatin1String("updated_at"))
            continue;
        QJsonValue v = coerce(t, *c, it.value());
        if (it.key() == QLatin1String("shop_id") && v.toString() != shopId)
            throw DevRefusal(403, QStringLiteral("42501"),
                             QStringLiteral("new row violates row-level security policy for table \"%1\"").arg(t.base()));
        if (it.key() == t.pk && keyText(v) != key)
            throw DevRefusal(400, QStringLiteral("42P10"),
                             QStringLiteral("the key column \"%1\" of \"%2\" cannot be changed here").arg(t.pk, t.base()));
        row.insert(it.key(), v);
    }
    checkUniques(t, shopId, row, key);
    if (checkReferences)
        checkReferencesOf(t, shopId, row);
    store(t, key, shopId, row, false);
    return row;
}

bool DevStore::remove(const DevTable& t, const QString& shopId, const QString& key)
{
    const auto old = find(t, shopId, key);
    if (!old)
        return false;
    exec(QStringLiteral("DELETE FROM %1 WHERE pk = ? AND shop_id = ?").arg(sqlTable(t)), {key, shopId});
    changed(Change{t.base(), QStringLiteral("DELETE"), shopId, {}, QJsonObject{{t.pk, old->value(t.pk)}}, DevTime::nowMicros()});
    return true;
}

std::optional<QJsonObject> DevStore::find(const DevTable& t, const QString& shopId, const QString& key)
{
    const auto r = query(QStringLiteral("SELECT doc FROM %1 WHERE pk = ? AND shop_id = ?").arg(sqlTable(t)), {key, shopId});
    if (r.isEmpty())
        return std::nullopt;
    return parseDoc(r.first().value(0));
}

QJsonArray DevStore::rows(const DevTable& t, const QString& shopId)
{
    QJsonArray out;
    const auto r = query(QStringLiteral("SELECT doc FROM %1 WHERE shop_id = ? ORDER BY updated_at, pk").arg(sqlTable(t)),
                         {shopId});
    for (const auto& row : r)
        out.append(parseDoc(row.value(0)));
    return out;
}
