/*
 * Holds the table keys in their fixed order, maps a key to its backend table and writes times as
 * text. The export stream addresses tables by their index in this list, so reordering it also
 * changes which ones are required.
 */
#include "shop/backup/backup_document.h"

#include <QDateTime>

const QStringList& BackupDocument::tableKeys()
{
    static const QStringList keys{
        QStringLiteral("items"),           QStringLiteral("customers"),
        QStringLiteral("movements"),       QStringLiteral("categories"),
        QStringLiteral("subcategories"),   QStringLiteral("suppliers"),
        QStringLiteral("credit_payments"), QStringLiteral("supplier_credit_payments"),
        QStringLiteral("expenses"),        QStringLiteral("sales_returns"),
        QStringLiteral("sales_receipts"),  QStringLiteral("restock_items")};
    return keys;
}

QString BackupDocument::tableOf(const QString& documentKey)
{
    return documentKey == QLatin1String("movements") ? QStringLiteral("stock_movements") : documentKey;
}

QString BackupDocument::timeText(const QDateTime& local, int microsOfMilli)
{
    QString text = local.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    // Padding to three digits keeps the place value: 5 after .123 gives .123005, not .1235.
    if (microsOfMilli > 0)
        text += QStringLiteral("%1").arg(microsOfMilli, 3, 10, QLatin1Char('0'));
    return text;
}
