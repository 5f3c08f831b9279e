/*
 * Turns sale lines into the texts of their cards. setLines stores the lines and the admin flag,
 * and data passes the asked line to the static titleOf and subtitleOf, which also work without a
 * model. Name, category and barcode are read from the item that itemOf finds for the line;
 * quantity, amounts and payment come from the line itself.
 */
#include "features/reports/sales_line_model.h"

#include "ground/f.h"
#include "ground/row_value.h"
#include "shop/reports/sales_report_figures.h"
#include "widgets/card_row.h"
#include "widgets/line_icons.h"

namespace {

// A missing column and a null one both give an empty string, so callers need only test for empty.
QString salesLineText(const QJsonObject& object, QLatin1String column)
{
    const QJsonValue v = object.value(column);
    return v.isNull() || v.isUndefined() ? QString() : RowValue::text(v);
}

QString salesLineOrDash(const QString& text) { return text.isEmpty() ? QStringLiteral("-") : text; }

}  // namespace

// The subtitles depend on both the lines and the flag, so the two change in the same reset.
void SalesLineModel::setLines(const Rows& lines, bool isAdmin)
{
    beginResetModel();
    m_lines = lines;
    m_isAdmin = isAdmin;
    endResetModel();
}

QString SalesLineModel::titleOf(const Row& line)
{
    return salesLineOrDash(salesLineText(SalesReportFigureMath::itemOf(line), QLatin1String("name_mm")));
}

QStringList SalesLineModel::subtitleOf(const Row& line, bool isAdmin)
{
    const QJsonObject item = SalesReportFigureMath::itemOf(line);
    QStringList out;
    // Each half gets its own dash: category "Drinks" without a sub-category reads "Drinks / -".
    out << salesLineOrDash(salesLineText(item, QLatin1String("category"))) + QStringLiteral(" / ") +
               salesLineOrDash(salesLineText(item, QLatin1String("sub_category")));
    // Trimmed first, so a barcode of blanks adds no line. A card therefore has four subtitle
    // lines, or five with a barcode.
    const QString barcode = salesLineText(item, QLatin1String("barcode")).trimmed();
    if (!barcode.isEmpty())
        out << QStringLiteral("Barcode: ") + barcode;
    out << QStringLiteral("Qty: ") + F::numOnly(line.value(QLatin1String("qty"))) + QStringLiteral(" | Sell: ") +
               F::mmk(line.value(QLatin1String("unit_price")));
    QString sales = QStringLiteral("Sales: ") + F::mmk(line.value(QLatin1String("line_total")));
    // The profit joins the sales line instead of adding one, so the line count is the same for the
    // admin.
    if (isAdmin)
        sales += QStringLiteral(" | Profit: ") + F::mmk(line.value(QLatin1String("profit_amount")));
    out << sales;
    const QString payment = salesLineText(line, QLatin1String("payment_type"));
    // A line without a payment type is shown as CASH, not as a dash.
    out << QStringLiteral("Payment: ") + (payment.isEmpty() ? QStringLiteral("CASH") : payment);
    return out;
}

int SalesLineModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_lines.size()); }

QVariant SalesLineModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_lines.size())
        return {};
    const Row& line = m_lines.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return titleOf(line);
    case CardRoles::SubtitleRole:
        return subtitleOf(line, m_isAdmin);
    case CardRoles::IconRole:
        return int(LineIcons::Icon::ShoppingBag);
    case CardRoles::KeyRole:
        // The key is the line's own id rather than its position, so it does not shift when
        // setLines brings the lines in another order.
        return RowValue::text(line.value(QLatin1String("id")));
    default:
        return {};
    }
}

Qt::ItemFlags SalesLineModel::flags(const QModelIndex& index) const
{
    // A line's card is not tappable.
    return index.isValid() ? Qt::ItemIsEnabled : Qt::NoItemFlags;
}
