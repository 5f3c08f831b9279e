/*
 * Builds a read-only card about one stock movement: a title, a scrolling grid of label and value
 * pairs, at times a note on why the movement cannot be reversed, and a Close button. The
 * constructor does the layout and takes its text from the other methods: linesOf decides which
 * pairs appear, in what order and what a member without admin rights sees, and the two note
 * methods give the warning text. The caller passes in the returned quantity and the other party's
 * line, as nothing is looked up here. Texts and colours are set once, during construction.
 */
#include "features/stock/movement_detail_dialog.h"

#include "core/theme/app_colors.h"
#include "ground/f.h"
#include "ground/row_value.h"
#include "l10n/tx.h"
#include "navigation/page_target.h"
#include "shop/stock/movement_filter.h"
#include "widgets/modal_overlay.h"
#include "widgets/wrap_label.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {
// Turns a missing key or a JSON null into an empty string, so callers need a single isEmpty test
// to show a dash or drop a line.
QString movementDetailText(const QJsonValue& v)
{
    return v.isNull() || v.isUndefined() ? QString() : RowValue::text(v);
}
}  // namespace

QString MovementDetailDialog::returnedSaleNote()
{
    // The page name comes from the navigation titles, so the note names the page by its title
    // there. Each language's sentence gets the title in that same language, which is why the %1 is
    // filled in twice, before the Tx picks one.
    const Tx page = PageTargets::title(PageTarget::returnRefund);
    return Tx(QStringLiteral("Part of this sale was returned, so it cannot be reversed as a whole: the returned pieces are "
                             "already back in stock and their refund is paid. Take back the rest on the %1 page in "
                             "Settings.")
                  .arg(page.en),
              QStringLiteral("ဤအရောင်းမှ အချို့ကို ပြန်အမ်းပြီးဖြစ်၍ တစ်ခုလုံးကို ပြန်ပြင်၍ မရပါ — ပြန်အမ်းထားသော "
                             "ပစ္စည်းများ stock ထဲ ပြန်ရောက်ပြီး ငွေလည်း ပြန်အမ်းပြီးပါပြီ။ ကျန်သည်များကို Settings ရှိ "
                             "\"%1\" စာမျက်နှာတွင် ပြန်အမ်းပါ။")
                  .arg(page.my));
}

QString MovementDetailDialog::returnRowNote()
{
    return Tx(QStringLiteral("This is the stock a customer's return put back, so it cannot be reversed: reversing it would "
                             "take the pieces out again while the return, its refund and the customer's debt stay as "
                             "they are."),
              QStringLiteral("ဤသည်မှာ ဖောက်သည် ပြန်အမ်းမှုဖြင့် stock ထဲ ပြန်ဝင်လာသော ပစ္စည်းများ ဖြစ်၍ ပြန်ပြင်၍ မရပါ — "
                             "ပြန်ပြင်ပါက ပစ္စည်းများ ပြန်ထွက်သွားမည်ဖြစ်ပြီး ပြန်အမ်းမှု၊ ပြန်အမ်းငွေနှင့် ဖောက်သည်၏ "
                             "အကြွေးမှာမူ မပြောင်းဘဲ ကျန်နေမည် ဖြစ်သည်။"))
        .text();
}

// The order of the appends is the order on screen. Optional facts are left out when absent, while
// the fixed lines stay. A party without a value adds no line, and a returned quantity of 0 means
// nothing was returned.
QList<QPair<QString, QString>> MovementDetailDialog::linesOf(const Row& row, bool isAdmin,
                                                             const std::optional<QPair<QString, QString>>& party,
                                                             double returnedQty)
{
    // A row without an item gives an empty object here, not an error, so the category line then
    // reads "- / -". With a category "Oil" and no sub-category it reads "Oil / -".
    const QJsonObject item = row.value(QStringLiteral("items")).toObject();
    const auto orDash = [](const QString& s) { return s.isEmpty() ? QStringLiteral("-") : s; };
    const auto col = [&row](const char* name) { return movementDetailText(row.value(QLatin1String(name))); };
    QList<QPair<QString, QString>> lines;
    lines << qMakePair(QStringLiteral("Category"), orDash(movementDetailText(item.value(QStringLiteral("category")))) +
                                                       QStringLiteral(" / ") +
                                                       orDash(movementDetailText(item.value(QStringLiteral("sub_category")))));
    lines << qMakePair(QStringLiteral("Direction"), orDash(col("direction")));
    lines << qMakePair(QStringLiteral("Reason"), MovementFilter::reasonLabel(col("reason")));
    lines << qMakePair(QStringLiteral("Qty"), F::numOnly(row.value(QStringLiteral("qty"))));
    if (returnedQty > 0)
        lines << qMakePair(QStringLiteral("Returned"), F::numOnly(returnedQty));
    // A purchase's price and amount are what the shop paid: "-" for whoever may not see costs.
    const bool hidden = !isAdmin && MovementFilter::carriesCost(row);
    lines << qMakePair(QStringLiteral("Unit Price"), hidden ? QStringLiteral("-") : F::mmk(MovementFilter::unitPriceOf(row)));
    // Left out entirely for other members, not dashed. Profit below follows the same rule, because
    // next to a visible selling price it gives the cost away: a price of 1000 with a profit of 200
    // means a cost of 800.
    if (isAdmin)
        lines << qMakePair(QStringLiteral("Cost Price"), F::mmk(row.value(QStringLiteral("cost_price"))));
    // Hidden together with the unit price, since the quantity stays visible: an amount of 10000
    // for 5 pieces would reveal a price of 2000.
    lines << qMakePair(QStringLiteral("Amount"), hidden ? QStringLiteral("-") : F::mmk(row.value(QStringLiteral("line_total"))));
    if (isAdmin)
        lines << qMakePair(QStringLiteral("Profit"), F::mmk(row.value(QStringLiteral("profit_amount"))));
    // Sales keep their payment type in one column and every other reason is read from the purchase
    // column. A movement with neither gets no Payment line.
    const QString payment = col("reason") == QLatin1String("SALE") ? col("payment_type") : col("purchase_payment_type");
    if (!payment.isEmpty())
        lines << qMakePair(QStringLiteral("Payment"), payment);
    if (party)
        lines << *party;
    lines << qMakePair(QStringLiteral("Date"), F::dateTime(row.value(QStringLiteral("moved_at"))));
    if (!col("note").isEmpty())
        lines << qMakePair(QStringLiteral("Note"), col("note"));
    // The flag decides, not the date: a reversal time or reason on a row that is not flagged as
    // reversed stays out of the list.
    if (F::isTrue(row.value(QStringLiteral("is_reversed")))) {
        lines << qMakePair(QStringLiteral("Reversed At"), F::dateTime(row.value(QStringLiteral("reversed_at"))));
        if (!col("reversed_reason").isEmpty())
            lines << qMakePair(QStringLiteral("Reversed Reason"), col("reversed_reason"));
    }
    return lines;
}

MovementDetailDialog::MovementDetailDialog(ModalOverlay& overlay, const Row& row, bool isAdmin,
                                           const std::optional<QPair<QString, QString>>& party, double returnedQty)
{
    setObjectName(QStringLiteral("movementDetail"));
    setProperty("dialog", true);
    setMinimumWidth(320);
    setMaximumWidth(480);
    // The selector must match the object name set above. It also keeps the style on this frame
    // alone: QLabel derives from QFrame, so a plain QFrame rule would give the labels the
    // background and round corners too.
    setStyleSheet(QStringLiteral("QFrame#movementDetail { background: %1; border-radius: 20px; }").arg(cardBg().name()));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 22, 24, 14);
    layout->setSpacing(12);
    const QString name = movementDetailText(row.value(QStringLiteral("items")).toObject().value(QStringLiteral("name_mm")));
    QLabel* title = new WrapLabel(name.isEmpty() ? QStringLiteral("-") : name, this);
    title->setObjectName(QStringLiteral("detailTitle"));
    title->setWordWrap(true);
    title->setStyleSheet(QStringLiteral("QLabel { color: %1; font-size: 18px; font-weight: 700; }")
                             .arg(tunedForCard(accentColor()).name()));
    layout->addWidget(title);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // The body follows the width of the viewport, and with the horizontal bar off long values have
    // to wrap instead of running out sideways.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    // Created without a parent because setWidget below hands it to the scroll area, which then
    // owns it.
    auto* body = new QWidget;
    auto* grid = new QGridLayout(body);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(8);
    grid->setColumnMinimumWidth(0, 110);
    grid->setColumnStretch(1, 1);
    int r = 0;
    for (const auto& [label, value] : linesOf(row, isAdmin, party, returnedQty)) {
        auto* l = new QLabel(label, body);
        l->setObjectName(QStringLiteral("detailLabel"));
        l->setFixedWidth(110);
        // Aligned to the top so that the label stays beside the first line of a value that wraps
        // over several.
        l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        // HexArgb keeps the colour's alpha, which the plain name() would drop, turning a
        // translucent colour opaque.
        l->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(secondaryText().name(QColor::HexArgb)));
        QLabel* v = new WrapLabel(value, body);
        v->setObjectName(QStringLiteral("detailValue"));
        // Not selectable: selectable text is wrapped by the toolkit, which cuts Myanmar inside a
        // syllable; the label fills its own lines between syllables.
        v->setWordWrap(true);
        v->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(primaryText().name(QColor::HexArgb)));
        grid->addWidget(l, r, 0);
        grid->addWidget(v, r, 1);
        ++r;
    }
    scroll->setWidget(body);
    // Measured after the rows are in, as an empty body would give no useful height. A hint of 300
    // gives a minimum of 304, and one of 600 is capped at 420, so a long list scrolls instead of
    // forcing the card taller.
    scroll->setMinimumHeight(std::min(body->sizeHint().height() + 4, 420));
    layout->addWidget(scroll, 1);
    // The row being a return takes precedence over the returned quantity: such a row gets its own
    // note even if a quantity above 0 is passed. A movement that is neither shows no note.
    const bool returnRow = MovementFilter::isReturn(movementDetailText(row.value(QStringLiteral("reason"))));
    if (returnedQty > 0 || returnRow) {
        QLabel* note = new WrapLabel(returnRow ? returnRowNote() : returnedSaleNote(), this);
        note->setObjectName(returnRow ? QStringLiteral("returnRowNote") : QStringLiteral("returnedSaleNote"));
        note->setWordWrap(true);
        note->setStyleSheet(QStringLiteral("QLabel { background: %1; border: 1px solid %2; border-radius: 10px; "
                                           "padding: 8px 10px; color: %3; }")
                                .arg(statusFill(warningColor()).name(QColor::HexArgb),
                                     statusBorder(warningColor()).name(QColor::HexArgb), tunedForCard(warningColor()).name()));
        layout->addWidget(note);
    }
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    close->setObjectName(QStringLiteral("closeButton"));
    close->setProperty("kind", "text");
    close->setDefault(true);
    close->setStyleSheet(QStringLiteral("QPushButton { color: %1; font-weight: 700; }").arg(tunedForCard(accentColor()).name()));
    buttons->addWidget(close);
    layout->addLayout(buttons);
    // The overlay is captured by reference and is also the connection's context object, so Qt
    // drops the connection when the overlay is destroyed and the lambda cannot run on a dead one.
    connect(close, &QPushButton::clicked, &overlay, [&overlay] { overlay.close(); });
}
