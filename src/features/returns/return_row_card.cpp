/*
 * Builds the text, icon and colours of one list card from a return row and its item row, holding
 * no state and reading nothing itself.
 */
#include "features/returns/return_row_card.h"

#include "core/theme/app_colors.h"
#include "ground/f.h"
#include "ground/row_value.h"
#include "widgets/line_icons.h"

CardRow returnRowCard(const Row& ret, const Row& item)
{
    CardRow card;
    const QString name = RowValue::text(item.value(QStringLiteral("name_mm")));
    card.title = name.isEmpty() ? QStringLiteral("-") : name;
    const QString payment = RowValue::text(ret.value(QStringLiteral("payment_type")));
    // The note is appended without a test, so an empty one still takes the second entry in lines.
    card.lines << F::dateTime(F::Value(ret.value(QStringLiteral("returned_at")))) + QStringLiteral(" • ")
                      + F::numOnly(ret.value(QStringLiteral("qty"))) + QStringLiteral(" pcs • ")
                      + (payment.isEmpty() ? QStringLiteral("-") : payment)
               << RowValue::text(ret.value(QStringLiteral("note")));
    card.icon = int(LineIcons::Icon::Undo);
    card.iconColor = warningColor();
    card.badge = F::mmk(ret.value(QStringLiteral("refund_amount")));
    card.badgeColor = dangerColor();
    // The key is the return's own id, so two returns of one item have different keys.
    card.key = ret.value(QStringLiteral("id")).toVariant();
    return card;
}
