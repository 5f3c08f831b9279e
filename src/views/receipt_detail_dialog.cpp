/*
 * Builds the panel that shows one receipt in full, with its number on top, a scrolling body of
 * facts, lines and amounts, and two buttons below. Everything is read from the row and the lines
 * once, in the constructor, and turned into labels, so later changes to the row don't reach an
 * open panel. open hosts the panel in a ModalOverlay, and the buttons act by closing that overlay.
 * Reprinting itself is left to whoever reads the overlay's result.
 */
#include "views/receipt_detail_dialog.h"

#include "core/theme/app_colors.h"
#include "core/theme/app_fonts.h"
#include "ground/f.h"
#include "ground/row_value.h"
#include "l10n/tx.h"
#include "shop/sales/receipt_pdf.h"
#include "shop/sales/receipt_rows.h"
#include "widgets/modal_overlay.h"
#include "widgets/receipt_print_icon.h"
#include "widgets/wrap_label.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

QLabel* label(const QString& text, QWidget* parent, const QString& style = {})
{
    auto* l = new WrapLabel(text, parent);
    l->setWordWrap(true);
    // With no style given the label keeps the colour set by the panel's own sheet; a given style
    // wins over it, since Qt prefers a widget's own style sheet to an inherited one.
    if (!style.isEmpty())
        l->setStyleSheet(style);
    return l;
}

QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(QStringLiteral("color: rgba(128,128,128,90);"));
    return line;
}

// HexArgb keeps the alpha in the text: white at 0.7 becomes "#b3ffffff". The plain name() would
// drop it and give full white.
QString css(const QColor& c)
{
    return QStringLiteral("color: %1;").arg(c.name(QColor::HexArgb));
}

}  // namespace

ReceiptDetailDialog::ReceiptDetailDialog(const Row& row, const QList<ReceiptLine>& lines, ModalOverlay& overlay)
{
    // The selectors below match on this name, so both have to change together.
    setObjectName(QStringLiteral("receiptDetail"));
    const AppColors colors = AppColors::inForce();
    // Lightness runs from 0 to 255, so a card colour in the lower half counts as dark and gets
    // white text.
    const bool dark = colors.cardBg().lightness() < 128;
    const QColor nameColor = dark ? QColor(Qt::white) : QColor(0x1A, 0x1A, 0x1A);
    // A plain QWidget subclass doesn't paint a style sheet background without this attribute.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#receiptDetail { background: %1; border-radius: 16px; }"
                                 "#receiptDetail QLabel { color: %2; }"
                                 "#receiptDetail QScrollArea, #detailBody { background: transparent; }")
                      .arg(colors.cardBg().name(), nameColor.name()));
    setMinimumWidth(360);
    setMaximumWidth(460);

    // Null and missing columns both become an empty string, which lets the callers below put "-"
    // or "Walk-in" in their place.
    const auto text = [&](const char* column) {
        const QJsonValue v = row.value(QLatin1String(column));
        return v.isNull() || v.isUndefined() ? QString() : RowValue::text(v);
    };
    const QString receiptNo = text("receipt_no").isEmpty() ? QStringLiteral("-") : text("receipt_no");
    const double discount = RowValue::number(row.value(QLatin1String("discount_amount")));
    const double total = RowValue::number(row.value(QLatin1String("total")));
    const double subtotal = RowValue::number(row.value(QLatin1String("subtotal")));
    const QJsonValue paidValue = row.value(QLatin1String("amount_paid"));
    // Decides whether the two payment lines appear at all; a null, missing or zero amount leaves
    // them out.
    const bool hasPaid = !paidValue.isNull() && !paidValue.isUndefined() && RowValue::number(paidValue) > 0;
    const double paid = RowValue::number(paidValue);
    const std::optional<QString> seller = ReceiptRows::seller(row);

    // The title and the buttons sit in this outer layout, outside the scroll area, so they stay in
    // view however many lines the receipt has.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(20, 18, 20, 14);
    QLabel* title = label(receiptNo, this, css(colors.accentColor()));
    title->setObjectName(QStringLiteral("detailTitle"));
    QFont tf = AppFonts::scaled(title->font(), 1.25);
    tf.setBold(true);
    title->setFont(tf);
    outer->addWidget(title);

    auto* scroll = new QScrollArea(this);
    // Lets the body follow the width of the scroll area, so long names wrap again instead of
    // running out sideways.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->viewport()->setAutoFillBackground(false);
    auto* body = new QWidget(scroll);
    body->setObjectName(QStringLiteral("detailBody"));
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 6, 0, 6);
    col->setSpacing(6);
    col->addWidget(label(F::dateTime(row.value(QLatin1String("created_at"))), body));
    const QString type = text("payment_type").isEmpty() ? QStringLiteral("-") : text("payment_type");
    const QString customer = text("customer_name").isEmpty() ? QStringLiteral("Walk-in") : text("customer_name");
    col->addWidget(label(type + QStringLiteral(" • ") + customer, body));
    if (seller)
        col->addWidget(label(Tx{"Sold by: %1", "ရောင်းသူ: %1"}.arg(*seller).text(), body));
    col->addWidget(divider(body));
    QColor detailColor = dark ? QColor(Qt::white) : QColor(0x5A, 0x5A, 0x5A);
    if (dark)
        detailColor.setAlphaF(0.7);
    for (const ReceiptLine& line : lines) {
        auto* r = new QHBoxLayout;
        QLabel* name = label(line.displayName(), body, css(nameColor));
        name->setObjectName(QStringLiteral("lineName"));
        // The stretch gives the spare width to the name, which may wrap, while the quantity and
        // price keep the width they need.
        r->addWidget(name, 1);
        QLabel* qty = label(ReceiptPdf::quantityText(line.qty) + QStringLiteral(" × ") + F::mmk(line.price), body,
                            css(detailColor) + QStringLiteral(" font-size: 12pt;"));
        // label() turns wrapping on, so it is undone here to keep quantity and price on one line.
        qty->setWordWrap(false);
        qty->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        r->addWidget(qty);
        col->addLayout(r);
    }
    col->addWidget(divider(body));
    // The subtotal is shown just when a discount sets it apart from the total. The total below is
    // the row's own figure and is not worked out from these two.
    if (discount > 0) {
        col->addWidget(label(Tx{"Subtotal: %1", "စုစုပေါင်း (မနုတ်ရသေး): %1"}.arg(F::mmk(subtotal)).text(), body));
        col->addWidget(label(Tx{"Discount: -%1", "လျှော့စျေး: -%1"}.arg(F::mmk(discount)).text(), body,
                             css(colors.warningColor())));
    }
    QLabel* totalLabel = label(Tx{"Total: %1", "စုစုပေါင်း: %1"}.arg(F::mmk(total)).text(), body,
                               css(colors.accentColor()) + QStringLiteral(" font-size: 16pt; font-weight: bold;"));
    totalLabel->setObjectName(QStringLiteral("detailTotal"));
    col->addWidget(totalLabel);
    if (hasPaid) {
        col->addWidget(label(Tx{"Paid Now: %1", "ယခုပေးငွေ: %1"}.arg(F::mmk(paid)).text(), body,
                             css(colors.successColor())));
        // Worked out here, not read from the row: a total of 10000 with 4000 paid leaves 6000. A
        // receipt paid in full still gets this line, with a balance of zero.
        col->addWidget(label(Tx{"Balance Due: %1", "ကျန်ငွေ: %1"}.arg(F::mmk(total - paid)).text(), body,
                             css(colors.dangerColor())));
    }
    // Keeps a short receipt at the top when the body is taller than its contents.
    col->addStretch();
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);

    auto* actions = new QHBoxLayout;
    actions->addStretch();
    auto* close = new QPushButton(Tx{"Close", "ပိတ်ရန်"}.text(), this);
    close->setObjectName(QStringLiteral("detailClose"));
    auto* reprint = new QPushButton(Tx{"Reprint", "ပြန်ပရင့်ရန်"}.text(), this);
    reprint->setObjectName(QStringLiteral("detailReprint"));
    reprint->setIcon(ReceiptPrintIcon::icon(colors.primaryText()));
    reprint->setIconSize(QSize(18, 18));
    reprint->setDefault(true);
    actions->addWidget(close);
    actions->addWidget(reprint);
    outer->addLayout(actions);

    // The handlers hold a guarded pointer rather than the reference, so a click that comes after
    // the overlay is gone does nothing.
    QPointer<ModalOverlay> self(&overlay);
    connect(close, &QPushButton::clicked, this, [self] {
        if (self)
            self->close();
    });
    connect(reprint, &QPushButton::clicked, this, [self] {
        if (self)
            self->close(QStringLiteral("reprint"));
    });
}

ModalOverlay* ReceiptDetailDialog::open(QWidget* context, const Row& row, const QList<ReceiptLine>& lines)
{
    ModalOverlay::Options options;
    options.blur = true;
    options.scaleFrom = 0.96;
    // The row and lines are captured by value, so the builder doesn't depend on the caller's
    // references. The dialog is made without a parent and handed to the overlay as the return
    // value.
    return ModalOverlay::open(context, options, [row, lines](ModalOverlay& overlay) {
        return new ReceiptDetailDialog(row, lines, overlay);
    });
}
