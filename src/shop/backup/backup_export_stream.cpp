#include "shop/backup/backup_export_stream.h"

#include "data/db.h"
#include "shop/backup/backup_document.h"
#include "shop/backup/backup_json_text.h"

#include <QCoroFuture>
#include <QFuture>
#include <QPromise>

#include <algorithm>

namespace {

const QByteArray& exportCostKey()
{
    static const QByteArray key = BackupJsonText::quoted(QStringLiteral("purchase_price"));
    return key;
}

// A row whose purchase_price is there and null: a cost hidden from this member, not data.
bool exportMaskedCost(const QByteArray& row)
{
    for (const auto& [k, v] : BackupJsonText::objectMembers(row)) {
        if (k == exportCostKey())
            return v == "null";
    }
    return false;
}

}  // namespace

BackupExportStream::BackupExportStream() : m_out(kHeadRoom, ' ')
{
    for (const QString& key : BackupDocument::tableKeys()) {
        Table table;
        table.key = key;
        table.turn = std::make_shared<QPromise<void>>();
        table.turn->start();
        m_tables.push_back(std::move(table));
    }
    m_tables.front().turn->finish();
    openSection();
}

qsizetype BackupExportStream::addPage(int table, QByteArray page)
{
    if (m_failure)
        return 0;
    Table& t = m_tables[size_t(table)];
    const auto notRows = [&t] { return Db::notRows(Db::serverReadName(BackupDocument::tableOf(t.key))); };
    const QByteArrayView start = QByteArrayView(page).trimmed();
    if (!start.startsWith('['))
        throw notRows();
    const QList<QByteArray> rows = BackupJsonText::arrayElements(page);
    for (const QByteArray& row : rows) {
        if (!row.startsWith('{'))
            throw notRows();
    }
    if (rows.isEmpty())
        return 0;
    if (t.key == QLatin1String("items") && m_costUndecided) {
        if (std::all_of(rows.begin(), rows.end(), exportMaskedCost)) {
            t.held.append(std::move(page));
            return rows.size();
        }
        m_costUndecided = false;
        while (!t.held.isEmpty())
            write(t.held.takeFirst(), false);
    }
    if (table == m_front) {
        for (const QByteArray& row : rows)
            writeRow(row);
    } else {
        t.held.append(std::move(page));
    }
    return rows.size();
}

bool BackupExportStream::mayRead(int table) const
{
    return m_failure || table <= m_front || m_tables[size_t(table)].held.size() < kHeldPages;
}

QCoro::Task<> BackupExportStream::turn(int table)
{
    if (mayRead(table))
        co_return;
    const QFuture<void> turnCame = m_tables[size_t(table)].turn->future();
    co_await turnCame;
}

void BackupExportStream::finish(int table)
{
    m_tables[size_t(table)].ended = true;
    if (table == m_front)
        advance();
}

void BackupExportStream::fail(int table, std::exception_ptr failure)
{
    Table& t = m_tables[size_t(table)];
    if (table < BackupDocument::kRequiredCount) {
        if (!m_failure)
            m_failure = std::move(failure);
    } else {
        m_skipped.append(BackupDocument::tableOf(t.key));
    }
    t.held.clear();
    if (table == m_front) {
        // Rows already written stand for nothing now: the table is an empty array.
        m_out.truncate(m_sectionStart);
        openSection();
    }
    t.ended = true;
    if (table == m_front)
        advance();
}

QByteArray BackupExportStream::take(const QString& exportedAt, const QByteArray& lead)
{
    if (m_failure)
        std::rethrow_exception(m_failure);
    const QByteArray head = lead + "{\n  \"exported_at\": " + BackupJsonText::quoted(exportedAt) + ",\n  \"app\": "
                            + BackupJsonText::quoted(BackupDocument::kApp)
                            + ",\n  \"version\": " + QByteArray::number(BackupDocument::kVersion);
    // exported_at is the time the reads finished, so the head goes in last, before the tables:
    // dropping the room leaves it free in front of them, where the head is then put.
    m_out.remove(0, kHeadRoom);
    m_out.prepend(head);
    m_out += ",\n  \"skipped\": [";
    for (qsizetype i = 0; i < m_skipped.size(); ++i)
        m_out += (i == 0 ? "\n    " : ",\n    ") + BackupJsonText::quoted(m_skipped[i]);
    m_out += m_skipped.isEmpty() ? "]" : "\n  ]";
    m_out += "\n}";
    return std::move(m_out);
}

void BackupExportStream::write(const QByteArray& page, bool dropCost)
{
    for (const QByteArray& row : BackupJsonText::arrayElements(page))
        writeRow(dropCost ? BackupJsonText::withoutMember(row, "purchase_price") : row);
}

void BackupExportStream::writeRow(const QByteArray& row)
{
    // The text grows by reserving (which reallocates in place) rather than by appending past its
    // capacity, which copies it whole into a new buffer and holds it twice for a moment. A row
    // laid out rarely takes more than a few times its compact size.
    const qsizetype need = 8 * row.size() + 256;
    if (m_out.capacity() - m_out.size() < need)
        m_out.reserve(m_out.size() + m_out.size() / 2 + need);
    m_out += m_sectionRows++ == 0 ? "\n    " : ",\n    ";
    BackupJsonText::appendIndented(m_out, row, 2);
}

void BackupExportStream::advance()
{
    while (m_front < int(m_tables.size()) && m_tables[size_t(m_front)].ended) {
        Table& done = m_tables[size_t(m_front)];
        // Item rows still kept back here all had a null purchase price: the key goes.
        while (!done.held.isEmpty())
            write(done.held.takeFirst(), true);
        closeSection();
        if (++m_front == int(m_tables.size()))
            return;
        openSection();
        Table& next = m_tables[size_t(m_front)];
        while (!next.held.isEmpty())
            write(next.held.takeFirst(), false);
        next.turn->finish();
    }
}

void BackupExportStream::openSection()
{
    m_sectionStart = m_out.size();
    m_sectionRows = 0;
    m_out += ",\n  " + BackupJsonText::quoted(m_tables[size_t(m_front)].key) + ": [";
}

void BackupExportStream::closeSection() { m_out += m_sectionRows == 0 ? "]" : "\n  ]"; }
