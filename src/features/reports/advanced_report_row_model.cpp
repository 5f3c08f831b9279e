/*
 * Serves the breakdown's cards from two lists: the report rows, and positions into those rows in
 * display order. A search or a new sort only has to replace the positions through setShown, while
 * the rows stay put. Changes are made inside a model reset, so that attached views read everything
 * afresh.
 */
#include "features/reports/advanced_report_row_model.h"

#include "ground/f.h"
#include "ground/row_value.h"
#include "l10n/tx.h"
#include "shop/reports/advanced_report_figures.h"
#include "widgets/card_row.h"
#include "widgets/line_icons.h"

// Rows and positions change in one reset, because positions made for the old rows could point past
// the end of the new ones.
void AdvancedReportRowModel::setRows(Rows rows, QVector<int> shown, bool admin)
{
    beginResetModel();
    m_rows = std::move(rows);
    m_shown = std::move(shown);
    m_admin = admin;
    endResetModel();
}

void AdvancedReportRowModel::setShown(QVector<int> shown)
{
    beginResetModel();
    m_shown = std::move(shown);
    endResetModel();
}

void AdvancedReportRowModel::setAdmin(bool admin)
{
    // A reset makes views drop their selection and current item, so an unchanged flag does not
    // cause one.
    if (m_admin == admin)
        return;
    beginResetModel();
    m_admin = admin;
    endResetModel();
}

int AdvancedReportRowModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_shown.size());
}

QVariant AdvancedReportRowModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_shown.size())
        return {};
    // With m_shown {4, 0}, view row 0 reads m_rows[4]. Only the view row is checked above, so each
    // position in m_shown must be valid for m_rows.
    const Row& row = m_rows[m_shown[index.row()]];
    switch (role) {
    case Qt::DisplayRole: {
        const QString name = RowValue::text(row.value(QLatin1String("name_mm")));
        return name.isEmpty() ? QStringLiteral("-") : name;
    }
    case CardRoles::SubtitleRole: {
        const QString day = RowValue::text(row.value(QLatin1String("day")));
        return QStringList{(day.isEmpty() ? QStringLiteral("-") : day) + QStringLiteral(" • Qty: ") +
                           F::numOnly(AdvancedReportFigures::asNum(row.value(QLatin1String("qty"))))};
    }
    case CardRoles::IconRole:
        return int(LineIcons::Icon::Cart);
    case CardRoles::BadgeRole:
        return F::mmk(AdvancedReportFigures::asNum(row.value(QLatin1String("revenue"))));
    case CardRoles::TrailingRole:
        if (!m_admin)
            return {};
        return Tx{"Profit ", "အမြတ် "}.text() + F::mmk(AdvancedReportFigures::asNum(row.value(QLatin1String("profit"))));
    case CardRoles::KeyRole:
        // The key is the position in m_rows, not the view row, so a row keeps its key when the
        // search or sort changes.
        return m_shown[index.row()];
    default:
        return {};
    }
}
