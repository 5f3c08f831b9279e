/*
 * Turns restock rows into the entries that the list model holds. entries() settles the order and
 * the headers, and calls card() to turn a row into its texts, colours and buttons. A header is an
 * entry whose section is not none and which carries a count; a card has section none and count 0.
 * Nothing is kept between calls, and theme colours are read while a card is built, so the entries
 * must be built again after the rows, the theme or the width change.
 */
#include "features/stock/restock_list_cards.h"

#include "core/theme/app_colors.h"
#include "ground/f.h"
#include "ground/iso_time.h"
#include "ground/row_value.h"
#include "shop/stock/restock_list.h"
#include "widgets/line_icons.h"

#include <QDateTime>

const Tx RestockListCards::kNoSupplier{"No Supplier", "ကုန်သည် မသတ်မှတ်ရသေး"};

CardRow RestockListCards::card(const Row& row, bool narrow)
{
    // A null and a missing column both read as an empty string, so the isEmpty checks below leave
    // the whole line out.
    const auto text = [&row](const char* column) {
        const QJsonValue v = row.value(QLatin1String(column));
        return v.isNull() || v.isUndefined() ? QString() : RowValue::text(v);
    };
    const bool done = F::isTrue(row.value(QLatin1String("is_done")));
    const bool aside = F::isTrue(row.value(QLatin1String("is_unavailable")));
    CardRow card;
    // A row without a usable id gets an empty key, the same as a header has; the page ignores card
    // clicks and adds no menu entries for such a key.
    card.key = RestockList::idOf(row.value(QLatin1String("id"))).value_or(QString());
    card.title = RestockList::nameOf(row);
    card.muted = done;
    card.icon = int(done ? LineIcons::Icon::CheckCircle : LineIcons::Icon::Inventory);
    // Done outranks set aside: a row with both flags gets the done icon and colour, while its
    // aside button still follows the set-aside flag.
    card.iconColor = done ? successColor() : (aside ? warningColor() : accentColor());
    QStringList kinds;
    for (const char* column : {"category", "sub_category"}) {
        const QString t = text(column).trimmed();
        if (!t.isEmpty())
            kinds << t;
    }
    // "Drinks" and "Tea" give "Drinks • Tea"; with a blank sub-category the line is just "Drinks",
    // without a stray dot.
    if (!kinds.isEmpty()) {
        card.lines << kinds.join(QStringLiteral(" • "));
        // lines and lineColors run in parallel, so a line added without a colour would shift the
        // colours of the lines after it.
        card.lineColors << accentColor();
    }
    const QJsonValue qty = row.value(QLatin1String("qty"));
    // A quantity of 0 still gets its line; null or absent drops it.
    if (!qty.isNull() && !qty.isUndefined()) {
        card.lines << Tx{"Quantity (optional)", "အရေအတွက် (မဖြစ်မနေမလို)"}.text() + QStringLiteral(": ") + F::numOnly(qty);
        // The default QColor is invalid and names no colour, but it keeps the line's place in
        // lineColors.
        card.lineColors << QColor();
    }
    const QString note = text("note").trimmed();
    if (!note.isEmpty()) {
        card.lines << note;
        card.lineColors << QColor();
    }
    const QString by = text("created_by_name").trimmed();
    if (!by.isEmpty()) {
        card.lines << Tx{"Added by %1", "%1 ထည့်သွင်းသည်"}.arg(by);
        card.lineColors << QColor();
    }
    // A time that does not parse leaves the line out; a valid one is shown as the local date.
    const QDateTime added = IsoTime::parse(text("created_at"));
    if (added.isValid()) {
        card.lines << Tx{"Added on %1", "ထည့်ခဲ့သည့်ရက် - %1"}.arg(F::date(added.toLocalTime()));
        card.lineColors << QColor();
    }
    // Right to left: remove, set aside, edit, tick.
    card.buttons = {CardRowButton{QStringLiteral("remove"), Tx{"Remove", "ဖယ်ရှားရန်"}, int(LineIcons::Icon::Delete), true},
                    aside ? CardRowButton{QStringLiteral("aside"), Tx{"Back to the main list", "စာရင်းမူလနေရာသို့ ပြန်ထားရန်"},
                                          int(LineIcons::Icon::Undo)}
                          : CardRowButton{QStringLiteral("aside"),
                                          Tx{"Not available from supplier", "ကုန်သည်ဆီမှာ မရှိဟု ဖယ်ထားရန်"},
                                          int(LineIcons::Icon::RemoveShoppingCart)},
                    done ? CardRowButton{QStringLiteral("done"), Tx{"Mark as not received yet", "မရရှိသေးဟု ပြန်မှတ်ရန်"},
                                         int(LineIcons::Icon::CheckCircle)}
                         : CardRowButton{QStringLiteral("done"), Tx{"Mark as received", "ရရှိပြီဟု မှတ်သားရန်"},
                                         int(LineIcons::Icon::Check)}};
    // Index 2 falls after remove and aside, giving remove, aside, edit, done.
    if (!narrow)
        card.buttons.insert(2, CardRowButton{QStringLiteral("edit"), Tx{"Edit", "ပြင်ရန်"}, int(LineIcons::Icon::Edit)});
    return card;
}

QVector<RestockListModel::Entry> RestockListCards::entries(const Rows& unavailable, const Rows& available,
                                                           const Rows& suppliers, bool groupBySupplier, bool narrow)
{
    QVector<RestockListModel::Entry> entries;
    if (!unavailable.isEmpty()) {
        RestockListModel::Entry header;
        header.card.title = Tx{"Not available from supplier", "ကုန်သည်ဆီမှာ မရှိသေးသော ပစ္စည်းများ"};
        header.section = RestockListModel::Section::unavailable;
        header.count = int(unavailable.size());
        entries.append(header);
        for (const Row& row : unavailable)
            entries.append(RestockListModel::Entry{card(row, narrow), RestockListModel::Section::none, 0});
    }
    if (groupBySupplier) {
        for (const RestockList::Group& group : RestockList::groups(available, suppliers)) {
            RestockListModel::Entry header;
            // No id means the rows have no supplier; an id without a name is a supplier that could
            // not be named, which also happens when the supplier read failed and the list is
            // empty.
            if (!group.id) {
                header.card.title = kNoSupplier;
                header.section = RestockListModel::Section::noSupplier;
            } else if (group.name) {
                header.card.title = *group.name;
                header.section = RestockListModel::Section::supplier;
            } else {
                header.card.title = Tx{"Other Supplier", "အခြားကုန်သည်"};
                header.section = RestockListModel::Section::otherSupplier;
            }
            header.count = int(group.rows.size());
            entries.append(header);
            for (const Row& row : group.rows)
                entries.append(RestockListModel::Entry{card(row, narrow), RestockListModel::Section::none, 0});
        }
    } else {
        for (const Row& row : available)
            entries.append(RestockListModel::Entry{card(row, narrow), RestockListModel::Section::none, 0});
    }
    return entries;
}
