/*
 * Replaces the movement ids in return and reversal notes with receipt numbers. One pattern
 * recognises such notes for both the lookup and the wording. read collects the ids, fetches the
 * moment of each movement and then the receipt created at that moment; noteText only consults the
 * finished map, so read has to complete first.
 */
#include "shop/stock/movement_receipts.h"

#include "data/db.h"
#include "ground/row_value.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QStringList>

namespace {

// Ids per query: 450 ids are read as 200, 200 and 50.
constexpr int kMovementReceiptChunk = 200;

// "Return of abc · torn box" captures "Return", "abc" and "torn box". The dot option lets the last
// part span line breaks, and \z demands that the whole note fits.
const QRegularExpression& movementReceiptPattern()
{
    static const QRegularExpression pattern(QStringLiteral(R"(^(Return|Reverse) of (\S+)(?: · (.*))?\z)"),
                                            QRegularExpression::DotMatchesEverythingOption);
    return pattern;
}

QString movementReceiptText(const QJsonValue& v)
{
    return v.isNull() || v.isUndefined() ? QString() : RowValue::text(v);
}

}  // namespace

QString MovementReceipts::saleIdOfNote(const QString& note)
{
    const QRegularExpressionMatch m = movementReceiptPattern().match(note);
    return m.hasMatch() ? m.captured(2) : QString();
}

QString MovementReceipts::noteText(const QString& note, const QHash<QString, QString>& receiptBySale)
{
    const QRegularExpressionMatch m = movementReceiptPattern().match(note);
    if (!m.hasMatch())
        return note;
    const QString kind = m.captured(1);
    // An unknown id gives an empty number, so "Return of abc · torn box" becomes "Return · torn
    // box".
    const QString receipt = receiptBySale.value(m.captured(2));
    QString text = receipt.isEmpty() ? kind : kind + QStringLiteral(" of receipt ") + receipt;
    const QString rest = m.captured(3).trimmed();
    if (!rest.isEmpty())
        text += QStringLiteral(" · ") + rest;
    return text;
}

// The rows are taken by value, so the coroutine keeps its own copy while it is suspended.
QCoro::Task<QHash<QString, QString>> MovementReceipts::read(Rows rows)
{
    QStringList ids;
    for (const Row& row : rows) {
        const QString id = saleIdOfNote(movementReceiptText(row.value(QStringLiteral("note"))));
        // Several returns of one sale line ask for its id once.
        if (!id.isEmpty() && !ids.contains(id))
            ids << id;
    }
    QHash<QString, QString> out;
    if (ids.isEmpty())
        co_return out;
    try {
        // The sales' moments, then the receipt written at each.
        QHash<QString, QStringList> salesAt;
        for (qsizetype i = 0; i < ids.size(); i += kMovementReceiptChunk) {
            const QJsonArray chunk = QJsonArray::fromStringList(ids.mid(i, kMovementReceiptChunk));
            DbQuery query = Db::from(QStringLiteral("stock_movements")).select(QStringLiteral("id,moved_at")).inFilter(QStringLiteral("id"), chunk);
            QCoro::Task<Rows> reading = query.rows();
            const Rows sales = co_await std::move(reading);
            for (const Row& sale : sales) {
                const QString at = movementReceiptText(sale.value(QStringLiteral("moved_at")));
                // Movements sharing a moment are grouped, so each distinct moment costs one
                // receipt query.
                if (!at.isEmpty())
                    salesAt[at] << movementReceiptText(sale.value(QStringLiteral("id")));
            }
        }
        for (auto it = salesAt.cbegin(); it != salesAt.cend(); ++it) {
            // Both bounds are the same text, which makes this an exact match on created_at.
            DbQuery query = Db::from(QStringLiteral("sales_receipts"))
                                .select(QStringLiteral("receipt_no,created_at"))
                                .gte(QStringLiteral("created_at"), it.key())
                                .lte(QStringLiteral("created_at"), it.key())
                                .limit(1);
            QCoro::Task<Rows> reading = query.rows();
            const Rows receipts = co_await std::move(reading);
            const QString number = receipts.isEmpty() ? QString() : movementReceiptText(receipts.first().value(QStringLiteral("receipt_no")));
            if (number.isEmpty())
                continue;
            // Every movement of that moment gets the same number.
            for (const QString& sale : it.value())
                out.insert(sale, number);
        }
    } catch (...) {
        // The notes then read "Return" without a number: an export does not fail for it.
    }
    co_return out;
}
