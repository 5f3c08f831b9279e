/*
 * Presents a flat list of queued writes as two headed groups without copying or reordering the
 * writes. m_rows maps each row to an index in m_writes or to a negative heading code, and data()
 * uses that sign to answer for a heading itself or pass a write on to writeData. setWrites alone
 * replaces the writes, and it keeps m_rows, m_failedNote and m_network in step with them. Texts
 * and colours are worked out when the view asks, except for the cached network test.
 */
#include "features/sync/sync_writes_model.h"

#include "core/theme/app_colors.h"
#include "data/connectivity_service.h"
#include "ground/failures.h"
#include "l10n/tx.h"
#include "shop/sync/outbox_kind_caption.h"
#include "shop/sync/outbox_reasons.h"
#include "shop/sync/server_refusal_words.h"
#include "widgets/card_row.h"
#include "widgets/line_icons.h"

namespace {

QString syncWritesTime(const QDateTime& t) { return t.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")); }

// A refusal the database words for itself ("new row violates row-level security policy..."), in a
// shop owner's words; none for any other error.
std::optional<Tx> syncWritesRefusalWords(const OutboxOp& op)
{
    if (!op.lastError)
        return std::nullopt;
    const std::optional<ServerRefusalWords::Known> known = ServerRefusalWords::ofServerText(*op.lastError);
    if (!known)
        return std::nullopt;
    return ServerRefusalWords::forCode(known->code, 0, known->table);
}

// The lines under a write's caption: its failed attempts, then its last error (a refusal in our
// words with the server's own text beneath).
int syncWritesLineCount(const OutboxOp& op)
{
    // Must agree with the lines writeData builds for SubtitleRole, because setWrites compares
    // these counts to learn whether a card's height changed. Three attempts and a recognised
    // refusal give 3; no attempts and an unrecognised error give 1.
    return (op.attempts >= 1 ? 1 : 0) + (op.lastError ? 1 : 0) + (syncWritesRefusalWords(op) ? 1 : 0);
}

QString syncWritesAttempts(int attempts)
{
    return QString::number(attempts) +
           (attempts == 1 ? Tx{" failed attempt", " ကြိမ် မအောင်မြင်ပါ"} : Tx{" failed attempts", " ကြိမ် မအောင်မြင်ပါ"}).text();
}

bool syncWritesSameRow(const OutboxOp& a, const OutboxOp& b)
{
    // The status decides the group a write stands in, so a changed status needs the rows rebuilt.
    // Writes are compared position by position, so a mere change of order counts as different too.
    return a.id == b.id && a.status == b.status && a.kind == b.kind;
}

bool syncWritesSameCard(const OutboxOp& a, const OutboxOp& b)
{
    return a.attempts == b.attempts && a.lastError == b.lastError && a.createdAt == b.createdAt;
}

}  // namespace

SyncWritesModel::ErrorLine SyncWritesModel::errorLine(const QString& lastError)
{
    // The network test takes an exception pointer, so the stored text is wrapped in a failure that
    // is never thrown.
    if (ConnectivityService::isNetworkError(std::make_exception_ptr(AppFailure(lastError))))
        return {Tx{"No internet connection", "အင်တာနက် ချိတ်ဆက်မှု မရှိပါ"}.text(), true};
    return {lastError, false};
}

Tx SyncWritesModel::failedNoteOf(const QList<OutboxOp>& writes)
{
    QList<OutboxOp> failed;
    for (const OutboxOp& op : writes)
        if (op.isFailed())
            failed.append(op);
    return OutboxReasons::failedNote(failed);
}

void SyncWritesModel::setWrites(const QList<OutboxOp>& writes)
{
    // The sizes are compared first because this form of std::equal reads as many elements from
    // m_writes as writes has.
    const bool sameRows =
        writes.size() == m_writes.size() &&
        std::equal(writes.cbegin(), writes.cend(), m_writes.cbegin(), syncWritesSameRow);
    if (sameRows) {
        QList<int> changed;
        bool remeasure = false;
        for (qsizetype i = 0; i < writes.size(); ++i) {
            if (syncWritesSameCard(writes.at(i), m_writes.at(i)))
                continue;
            changed << int(i);
            remeasure = remeasure || syncWritesLineCount(writes.at(i)) != syncWritesLineCount(m_writes.at(i));
        }
        if (changed.isEmpty())
            return;
        // Has to be announced while the old writes are still in place. The rows themselves do not
        // move, so m_rows and the view's indexes keep their meaning; only heights differ.
        if (remeasure)
            emit layoutAboutToBeChanged();
        // The page's list and this one stay one shared copy.
        m_writes = writes;
        m_failedNote = failedNoteOf(m_writes);
        QVector<bool> isChanged(m_writes.size(), false);
        for (int i : changed) {
            // The remembered answer belonged to the old error text, so networkError must test
            // again.
            m_network[i] = 0;
            isChanged[i] = true;
        }
        if (remeasure) {
            emit layoutChanged();
            return;
        }
        // The changed numbers are positions in m_writes, not rows. With write 0 waiting and write
        // 1 refused, m_rows is -1, 1, -2, 0, so a change to write 0 is told for row 3.
        for (int row = 0; row < m_rows.size(); ++row) {
            if (m_rows.at(row) >= 0 && isChanged.at(m_rows.at(row)))
                emit dataChanged(index(row), index(row));
        }
        if (m_failed > 0)
            emit dataChanged(index(0), index(0));  // the explanation under the heading
        return;
    }

    beginResetModel();
    m_writes = writes;
    m_failedNote = failedNoteOf(m_writes);
    m_network = QVector<qint8>(writes.size(), 0);
    QVector<int> failed;
    QVector<int> waiting;
    // Appending in list order keeps the queue order inside each group: waiting, refused, waiting
    // becomes the rows -1, 1, -2, 0, 2.
    for (qsizetype i = 0; i < writes.size(); ++i)
        (writes.at(i).isFailed() ? failed : waiting).append(int(i));
    m_failed = int(failed.size());
    m_rows.clear();
    m_rows.reserve(writes.size() + 2);
    if (!failed.isEmpty()) {
        m_rows.append(kFailedHeading);
        m_rows.append(failed);
    }
    if (!waiting.isEmpty()) {
        m_rows.append(kWaitingHeading);
        m_rows.append(waiting);
    }
    endResetModel();
}

const OutboxOp* SyncWritesModel::writeAt(int row) const
{
    if (row < 0 || row >= m_rows.size() || m_rows.at(row) < 0)
        return nullptr;
    // The pointer leads into m_writes, so a caller must not keep it past the next setWrites.
    return &m_writes.at(m_rows.at(row));
}

int SyncWritesModel::rowOfId(const QString& opId) const
{
    for (int row = 0; row < m_rows.size(); ++row) {
        if (m_rows.at(row) >= 0 && m_writes.at(m_rows.at(row)).id == opId)
            return row;
    }
    return -1;
}

void SyncWritesModel::restyle()
{
    // Nothing moves between the two signals; they make the view lay its rows out again, and data()
    // then words and colours them afresh.
    emit layoutAboutToBeChanged();
    emit layoutChanged();
}

int SyncWritesModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

Qt::ItemFlags SyncWritesModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    if (m_rows.at(index.row()) < 0)
        return Qt::ItemIsEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

bool SyncWritesModel::networkError(int write) const
{
    // Called only for a write that has an error, since lastError is dereferenced without a check.
    // The answer is kept as 1 or 2, so the several roles that need it test the text once until
    // setWrites clears it.
    if (m_network.at(write) == 0)
        m_network[write] = errorLine(*m_writes.at(write).lastError).network ? 1 : 2;
    return m_network.at(write) == 1;
}

QVariant SyncWritesModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const int entry = m_rows.at(index.row());
    if (entry >= 0)
        return writeData(entry, role);
    const bool failed = entry == kFailedHeading;
    switch (role) {
    case SectionRole:
        return int(failed ? Section::failed : Section::waiting);
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return failed ? Tx{"Needs your attention", "သင့်အာရုံစိုက်ရန် လိုအပ်သည်"}.text()
                      : Tx{"Waiting to sync", "Sync လုပ်ရန် စောင့်နေသည်"}.text();
    case ExplanationRole:
        if (!failed)
            return QString();
        return m_failedNote.text();
    default:
        return {};
    }
}

QString SyncWritesModel::shownError(int write) const
{
    const OutboxOp& op = m_writes.at(write);
    // The order is a precedence: a connection failure hides every other wording, then come the
    // reasons OutboxReasons knows, then the words for a database refusal, and the raw text is the
    // last resort.
    if (networkError(write))
        return errorLine(*op.lastError).text;
    // A reason the app knows (a refusal for want of membership) in the member's words.
    if (const std::optional<Tx> known = OutboxReasons::knownError(op))
        return known->text();
    if (const std::optional<Tx> words = syncWritesRefusalWords(op))
        return words->text();
    return *op.lastError;
}

QVariant SyncWritesModel::writeData(int write, int role) const
{
    const OutboxOp& op = m_writes.at(write);
    switch (role) {
    case SectionRole:
        return int(Section::none);
    case OpIdRole:
    case CardRoles::KeyRole:
        return op.id;
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return OutboxKindCaption::of(op.kind).text();
    case CardRoles::IconRole:
        return int(op.isFailed() ? LineIcons::Icon::ErrorOutline : LineIcons::Icon::Calendar);
    case CardRoles::IconColorRole:
        return op.isFailed() ? dangerColor() : warningColor();
    case CardRoles::BadgeRole:
        return syncWritesTime(op.createdAt);
    case CardRoles::BadgeColorRole:
        return secondaryText();
    case CardRoles::SubtitleRole: {
        // SubtitleColorsRole runs through the same conditions in the same order, so that line and
        // colour pair up by position; a line added here needs its colour there. Two attempts and a
        // recognised refusal give three lines: the count, our words, the server's text.
        QStringList lines;
        if (op.attempts >= 1)
            lines << syncWritesAttempts(op.attempts);
        if (op.lastError) {
            lines << shownError(write);
            if (syncWritesRefusalWords(op))
                lines << *op.lastError;  // the server's own text beneath our words
        }
        return lines;
    }
    case CardRoles::SubtitleColorsRole: {
        QVariantList colours;
        if (op.attempts >= 1)
            colours << secondaryText();
        if (op.lastError) {
            // A connection failure, or a write that waits for its member, warns; a refusal is danger.
            const bool warns = networkError(write) || (OutboxReasons::knownError(op) && !op.isFailed());
            colours << (warns ? warningColor() : dangerColor());
            if (syncWritesRefusalWords(op))
                colours << secondaryText();
        }
        return colours;
    }
    case Qt::ToolTipRole:
        // The error line is cut to the card's width; the whole text is here.
        if (op.lastError && !networkError(write))
            return syncWritesRefusalWords(op) ? shownError(write) + QLatin1Char('\n') + *op.lastError : shownError(write);
        return {};
    case CardRoles::ButtonsRole: {
        if (!op.isFailed())
            return {};
        // Right to left: "Discard" at the card's edge, "Retry" before it.
        const QList<CardRowButton> buttons{
            CardRowButton{.key = kDiscard, .text = Tx{"Discard", "ပယ်ဖျက်ရန်"}.text(), .danger = true},
            CardRowButton{.key = kRetry, .text = Tx{"Retry", "ထပ်ကြိုးစားရန်"}.text()}};
        return QVariant::fromValue(buttons);
    }
    default:
        return {};
    }
}
