#pragma once

#include "dev_catalogue.h"

#include <QByteArrayView>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <optional>

struct sqlite3;
struct sqlite3_stmt;

// Time text as the hosted database writes timestamptz into JSON: "2024-05-01T10:00:00.123456+00:00"
// (trailing zeros of the fraction dropped, no fraction when it is zero).
class DevTime {
public:
    static qint64 nowMicros();
    static QString format(qint64 epochMicros);
    // Reads ISO-8601 date-times with "T" or a blank, Z or a numeric offset (none: UTC), up to nine
    // fraction digits; a bare date is UTC midnight. Nothing on malformed text.
    static std::optional<qint64> parse(const QString& text);
};

// The stand-in's SQLite database: one table per catalogue table (key, shop, stamp, the row as
// JSON), the users, sessions, memberships, idempotency answers and counters. Everything runs on
// the thread that made it. Statements bind every value; names come from the catalogue only.
class DevStore {
public:
    DevStore() = default;
    ~DevStore();
    DevStore(const DevStore&) = delete;
    DevStore& operator=(const DevStore&) = delete;

    bool open(const QString& file, QString* error);  // ":memory:" for a private in-memory database
    sqlite3* db() const { return m_db; }

    // Plain SQL with bound parameters (QVariant: null, integer, double, text, bytes).
    QList<QVariantList> query(const QString& sql, const QVariantList& args = {});
    void exec(const QString& sql, const QVariantList& args = {});
    // The columns of one row of queryEach as their bytes (text as UTF-8; empty for NULL), valid
    // only while the visit runs.
    class RowBytes {
    public:
        explicit RowBytes(sqlite3_stmt* statement) : m_statement(statement) {}
        QByteArrayView operator()(int column) const;

    private:
        sqlite3_stmt* m_statement;
    };
    // Plain SQL with bound parameters, each row handed to visit as it is read (no copies).
    void queryEach(const QString& sql, const QVariantList& args, const std::function<void(const RowBytes&)>& visit);
    qint64 changes() const;

    // A committed row change, for the realtime feed.
    struct Change {
        QString table;
        QString type;  // "INSERT", "UPDATE" or "DELETE"
        QString shopId;
        QJsonObject record;     // the new row (INSERT, UPDATE)
        QJsonObject oldRecord;  // the key of the old row (UPDATE, DELETE)
        qint64 stamp = 0;
    };
    // Called with the changes of each outermost commit (or of each write outside a transaction).
    std::function<void(const QList<Change>&)> onCommit;

    // Nested transactions (savepoints); rollback undoes the innermost one.
    void begin();
    void commit();
    void rollback();

    QString meta(const QString& key) const;
    void setMeta(const QString& key, const QString& value);

    // A stamp strictly above every earlier one (also across restarts), in microseconds.
    qint64 nextStamp();
    // Moves the stamps of the changes to come on by micros past the last one, as if that much time
    // had passed since: a walk stands for a longer day than it takes.
    void moveStampsOn(qint64 micros);
    qint64 nextIdentity(const QString& table);
    void resyncIdentities();  // moves every sequence past the largest stored key

    // On: an insert or upsert that gives a readable "updated_at" keeps it (as a restore through a
    // backend without an updated_at trigger would); off (the default), every write stamps now.
    void setKeepGivenUpdatedAt(bool keep) { m_keepGivenUpdatedAt = keep; }

    // A test's own row-level policy: every write (REST or function) of a row of the table whose
    // column holds the value is refused with 403 / 42501 and the message, while the writer stays
    // an active member of the shop. An empty message is a policy's own ("new row violates
    // row-level security policy for table ..."); another one ("permission denied for column
    // ...") stands for a column or table right.
    void refuseRows(const QString& table, const QString& column, const QJsonValue& value, const QString& message = {});
    void clearRowRefusals() { m_rowRefusals.clear(); }

    static QString sqlTable(const DevTable& t) { return QStringLiteral("\"t_%1\"").arg(t.base()); }

    // A sort key that paged reads use and that has an index of its own after the shop (besides
    // the change stamp): the key, and the name columns. Its SQL expression over the row alias,
    // or an empty string for any other column; *neverNull tells whether it can be NULL.
    static QString sortKeyExpr(const DevTable& t, const QString& column, const QString& alias, bool* neverNull);
    // A time column that lists filter by a range and sort by (moved_at, paid_at, created_at...),
    // kept in an index after the shop as epoch microseconds: its SQL expression over the row
    // alias, or an empty string for any other column.
    static QString timeKeyExpr(const DevTable& t, const QString& column, const QString& alias);
    // A column that lists pick one party's rows by (customer_id: a customer's sales, payments,
    // receipts and returns), or that a count and a sale pick one item's rows by (item_id of the
    // movements and of the count lines, and a count's lines by stock_take_id), kept in an index
    // after the shop: its SQL expression over the row alias, or an empty string for any other
    // column.
    static QString lookupKeyExpr(const DevTable& t, const QString& column, const QString& alias);
    // The quoted name of that index.
    static QString lookupIndexName(const DevTable& t, const QString& column);
    // The kind of a stock movement (reason: SALE, PURCHASE...), which history and reports pick
    // before they cut a time range: kept in an index after the shop, before each time key and
    // the row's key. Its SQL expression over the row alias, or an empty string for any other
    // column.
    static QString kindKeyExpr(const DevTable& t, const QString& column, const QString& alias);
    // A column of a computed view that the view's kept copy (see freshenComputed) holds beside
    // the document, in a column of its own that its index covers: the day, the ids and the texts
    // that report pages are cut, filtered and ordered by. Its SQL expression over the row alias,
    // or an empty string for any other column. It can be NULL.
    static QString copyKeyExpr(const DevTable& t, const QString& column, const QString& alias);

    // Row operations within one shop. Values are checked and converted to the column types
    // (400 with 22P02 and friends); unknown columns refuse with 400 / PGRST204.
    enum class Conflict { Fail, Merge, Ignore };
    struct WriteOutcome {
        QJsonObject row;
        bool inserted = false;
        bool written = true;  // false when an ignored duplicate left the row alone
    };
    WriteOutcome insert(const DevTable& t, const QString& shopId, const QJsonObject& row,
                        Conflict conflict = Conflict::Fail, const QStringList& onConflict = {},
                        bool checkReferences = true);
    std::optional<QJsonObject> update(const DevTable& t, const QString& shopId, const QString& key,
                                      const QJsonObject& patch, bool checkReferences = true);
    bool remove(const DevTable& t, const QString& shopId, const QString& key);
    std::optional<QJsonObject> find(const DevTable& t, const QString& shopId, const QString& key);
    QJsonArray rows(const DevTable& t, const QString& shopId);  // ordered by updated_at, key

    // Converts one value for a column as the database would cast it; throws DevRefusal.
    static QJsonValue coerce(const DevTable& t, const DevColumn& c, const QJsonValue& v);
    static QString keyText(const QJsonValue& v);  // key column value as stored in the key column

private:
    void step(const QString& sql, const QVariantList& args, const std::function<void(sqlite3_stmt*)>& row);
    void createSchema();
    void checkUniques(const DevTable& t, const QString& shopId, const QJsonObject& row, const QString& key);
    void checkReferencesOf(const DevTable& t, const QString& shopId, const QJsonObject& row);
    void fillRecordedNames(const DevTable& t, const QString& shopId, const QJsonObject& input, QJsonObject& row);
    void store(const DevTable& t, const QString& key, const QString& shopId, QJsonObject& row, bool insert,
               std::optional<qint64> givenStamp = std::nullopt);
    std::optional<qint64> givenStampOf(const QJsonObject& input) const;

    void changed(Change change);
    void freshenComputed(const QString& sql);

    // A statement prepared once for each text and kept: most writes run the same few statements
    // thousands of times, and preparing them again (their tables' triggers included) cost more
    // than running them.
    sqlite3_stmt* prepared(const QByteArray& text, bool* cached);
    void finalizeCached();

    sqlite3* m_db = nullptr;
    QHash<QByteArray, sqlite3_stmt*> m_statements;
    int m_depth = 0;
    QList<Change> m_changes;
    QList<qsizetype> m_marks;
    qint64 m_lastStamp = 0;
    bool m_keepGivenUpdatedAt = false;
    struct RowRefusal {
        QString table;
        QString column;
        QJsonValue value;
        QString message;
    };
    QList<RowRefusal> m_rowRefusals;
    // Computed views answered from a per-connection copy (see freshenComputed).
    QStringList m_computedTables;
    qint64 m_ownChanges = 0;
    bool m_freshening = false;
};
