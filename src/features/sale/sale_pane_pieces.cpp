/*
 * Makes the small widgets, icons and style sheets the sale panes share, and builds two whole
 * dialogs out of them. A dialog starts from a frame without a parent, gets a titled column, and
 * ends in buttons that close the overlay; the value given to close() is the dialog's answer.
 * Nothing is remembered between calls. Colours are read from the theme at the moment of the call,
 * so whoever keeps a sheet or an icon through a theme change has to ask for it again.
 */
#include "features/sale/sale_pane_pieces.h"

#include "core/theme/app_colors.h"
#include "core/theme/app_fonts.h"
#include "ground/f.h"
#include "ground/row_value.h"
#include "l10n/tx.h"
#include "shop/sales/checkout_builder.h"
#include "widgets/modal_overlay.h"
#include "widgets/receipt_print_icon.h"
#include "widgets/wrap_label.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The colour goes in as name(), which is #rrggbb without alpha: a translucent title colour would
// come out opaque.
QLabel* salePaneDialogTitle(const QString& text, const QColor& color, QWidget* parent)
{
    QLabel* title = new WrapLabel(text, parent);
    title->setObjectName(QStringLiteral("dialogTitle"));
    title->setWordWrap(true);
    title->setStyleSheet(QStringLiteral("QLabel { color: %1; font-size: 18px; font-weight: 700; }").arg(color.name()));
    return title;
}

}  // namespace

QString SalePanePieces::text(const Row& row, const char* column)
{
    // Null and undefined are answered here, before RowValue::text sees them, so a caller can test
    // for a value that is not there with isEmpty(), as nameOf does.
    const QJsonValue v = row.value(QLatin1String(column));
    return v.isNull() || v.isUndefined() ? QString() : RowValue::text(v);
}

QString SalePanePieces::nameOf(const Row& item)
{
    const QString name = text(item, "name_mm");
    return name.isEmpty() ? QStringLiteral("-") : name;
}

QString SalePanePieces::money(qint64 v) { return F::mmk(v); }

QLabel* SalePanePieces::boldLabel(const QString& name, QWidget* parent, double scale)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    // font() hands back a copy: neither the weight nor the scale shows until setFont puts it on
    // the label.
    QFont font = label->font();
    font.setBold(true);
    label->setFont(AppFonts::scaled(font, scale));
    return label;
}

QPushButton* SalePanePieces::chip(const QString& name, QWidget* parent)
{
    auto* chip = new QPushButton(parent);
    chip->setObjectName(name);
    chip->setCheckable(true);
    chip->setCursor(Qt::PointingHandCursor);
    chip->setAutoDefault(false);
    return chip;
}

QString SalePanePieces::chipSheet()
{
    // Border and padding add up to 6px by 13px with and without focus: 1+5 and 1+12 at rest, 2+4
    // and 2+11 with the ring. A checked chip is filled with the accent colour, so its ring takes
    // the text colour instead, or it would not show. HexArgb keeps the alpha of translucent theme
    // colours.
    return QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3; border-radius: 14px;"
                          " padding: 5px 12px; }"
                          "QPushButton:checked { background: %4; color: %5; border-color: %4; font-weight: 600; }"
                          "QPushButton:disabled { color: %6; }"
                          // The chip the keyboard is on: a ring of its own, the text unmoved.
                          "QPushButton:focus { border: 2px solid %4; padding: 4px 11px; }"
                          "QPushButton:checked:focus { border-color: %2; }")
        .arg(chipBg().name(QColor::HexArgb), primaryText().name(QColor::HexArgb), chipBorder().name(QColor::HexArgb),
             accentColor().name(QColor::HexArgb), onAccent().name(QColor::HexArgb), secondaryText().name(QColor::HexArgb));
}

QString SalePanePieces::accentButtonSheet()
{
    // Complete rules and nothing open at the end, so a caller can append its own, as
    // SalePaymentPane::restyle does for the disabled state.
    return QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 12px; font-weight: 700; }")
        .arg(accentColor().name(), onAccent().name());
}

QPushButton* SalePanePieces::textButton(const QString& name, QWidget* parent)
{
    auto* b = new QPushButton(parent);
    b->setObjectName(name);
    b->setProperty("kind", "text");
    b->setCursor(Qt::PointingHandCursor);
    b->setAutoDefault(false);
    return b;
}

QToolButton* SalePanePieces::iconButton(const QString& name, QWidget* parent)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setIconSize(QSize(22, 22));
    return b;
}

QIcon SalePanePieces::icon(LineIcons::Icon icon, const QColor& color, int size)
{
    // The colour is drawn into the pixmap, so an icon already set does not follow the theme; the
    // pane makes it anew in restyle().
    return QIcon(LineIcons::pixmap(icon, size, color));
}

QLineEdit* SalePanePieces::numberField(const QString& name, QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    // The hint steers on-screen keyboards and input methods; it does not filter, so letters from a
    // hardware keyboard still reach the text.
    edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    return edit;
}

QFrame* SalePanePieces::dialogFrame(const QString& name)
{
    auto* frame = new QFrame;
    frame->setObjectName(name);
    frame->setProperty("dialog", true);
    frame->setMinimumWidth(300);
    frame->setMaximumWidth(440);
    // The selector names this one frame. QLabel is a QFrame too, so a bare QFrame rule would give
    // the labels inside a card's background and corners. The name must therefore be usable as a
    // style sheet id.
    frame->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border-radius: 20px; }").arg(name, cardBg().name()));
    return frame;
}

QVBoxLayout* SalePanePieces::dialogColumn(QFrame* frame, const QString& title, const QColor& titleColor, int spacing)
{
    // This installs the frame's layout, and a widget takes just one, so call it once for a frame.
    auto* v = new QVBoxLayout(frame);
    v->setContentsMargins(24, 22, 24, 16);
    v->setSpacing(spacing);
    v->addWidget(salePaneDialogTitle(title, titleColor, frame));
    return v;
}

// Confirm is placed but not connected: the caller decides what it does and what the overlay closes
// with. The returned button lets the caller lock it during a save, as
// SalePaymentPane::quickAddCustomer does.
QPushButton* SalePanePieces::dialogButtons(QVBoxLayout* column, QFrame* frame, QPushButton* confirm, ModalOverlay& overlay)
{
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = textButton(QStringLiteral("cancelButton"), frame);
    cancel->setText(Tx{"Cancel", "မလုပ်တော့ပါ"});
    buttons->addWidget(cancel);
    buttons->addWidget(confirm);
    column->addLayout(buttons);
    // Made after confirm: Tab still reaches "Cancel" first.
    QWidget::setTabOrder(cancel, confirm);
    // With the overlay as context the connection ends when the overlay does, so the captured
    // reference is not used after that.
    QObject::connect(cancel, &QPushButton::clicked, &overlay, [&overlay] { overlay.close(); });
    return cancel;
}

QWidget* SalePanePieces::queuedSaleDialog(ModalOverlay& overlay)
{
    QFrame* frame = dialogFrame(QStringLiteral("queuedSaleDialog"));
    QVBoxLayout* v =
        dialogColumn(frame, Tx{"Saved on this device", "ဒီစက်ထဲမှာ သိမ်းထားပါပြီ"}, warningColor(), 14);
    QLabel* text = new WrapLabel(Tx{"There is no internet connection right now, so this sale is stored on this computer and will "
                                    "upload automatically once you are back online. Do not remove the app or its data until it "
                                    "syncs.",
                                    "အခု အင်တာနက် မရှိသေးလို့ ဒီအရောင်းကို ဒီကွန်ပျူတာထဲမှာပဲ သိမ်းထားပါသည်။ အင်တာနက် ပြန်ရလာသည်နှင့် "
                                    "အလိုအလျောက် တင်သွားပါမည်။ Sync မပြီးမချင်း app နှင့် ၎င်း၏ ဒေတာကို မဖျက်ပါနှင့်။"},
                                 frame);
    text->setWordWrap(true);
    v->addWidget(text);
    auto* ok = new QPushButton(Tx::same("OK"), frame);
    ok->setObjectName(QStringLiteral("okButton"));
    ok->setDefault(true);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(ok);
    v->addLayout(row);
    QObject::connect(ok, &QPushButton::clicked, &overlay, [&overlay] { overlay.close(true); });
    return frame;
}

QWidget* SalePanePieces::saleCompleteDialog(ModalOverlay& overlay, const CheckoutSale& sale, qsizetype count)
{
    QFrame* frame = dialogFrame(QStringLiteral("saleCompleteDialog"));
    QVBoxLayout* v = dialogColumn(frame, Tx{"Sale complete", "ရောင်းချမှု ပြီးမြောက်ပါပြီ"}, accentColor(), 8);
    // An invalid colour stands for the theme's primary text, which is how the plain lines below
    // ask for it.
    const auto line = [frame, v](const QString& text, const QColor& color, bool bold) {
        auto* label = new QLabel(text, frame);
        label->setStyleSheet(QStringLiteral("QLabel { color: %1; %2 }")
                                 .arg(color.isValid() ? color.name(QColor::HexArgb) : primaryText().name(QColor::HexArgb),
                                      bold ? QStringLiteral("font-weight: 700;") : QString()));
        v->addWidget(label);
    };
    line(Tx{"%1 item(s)", "ပစ္စည်း %1 ခု"}.arg(count), QColor(), false);
    // Without a discount the subtotal would only repeat the total. With a subtotal of 10000, a
    // discount of 1500 and a total of 8500, the dialog shows all three.
    if (sale.discount > 0) {
        line(Tx{"Subtotal", "စုစုပေါင်း (လျှော့စျေးမပါ)"}.text() + QStringLiteral(": ") + F::mmk(sale.subtotal), QColor(), false);
        line(Tx{"Discount", "လျှော့စျေး"}.text() + QStringLiteral(": -") + F::mmk(sale.discount), warningColor(), false);
    }
    line(Tx{"Total", "စုစုပေါင်း"}.text() + QStringLiteral(": ") + F::mmk(sale.total), accentColor(), true);
    // With a total of 8500 and 3000 paid now, the balance line shows 5500. When paidNow is 0 both
    // lines are left out.
    if (sale.paidNow > 0) {
        line(Tx{"Paid Now", "ယခုပေးငွေ"}.text() + QStringLiteral(": ") + F::mmk(sale.paidNow), successColor(), false);
        line(Tx{"Balance Due", "ကျန်ငွေ"}.text() + QStringLiteral(": ") + F::mmk(sale.total - sale.paidNow), dangerColor(), true);
    }
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* done = textButton(QStringLiteral("doneButton"), frame);
    done->setText(Tx{"Done", "ပြီးပြီ"});
    auto* print = new QPushButton(ReceiptPrintIcon::icon(primaryText()), Tx{"Print Receipt", "ဘောက်ချာ ပရင့်ထုတ်ရန်"}, frame);
    print->setObjectName(QStringLiteral("printButton"));
    // Enter ends the sale without a receipt, and a scan starts the next sale with its code: the
    // receipt is printed only when asked for by a click, or by Tab and Enter.
    done->setDefault(true);
    print->setAutoDefault(false);
    overlay.closeOnTyping(false);
    row->addWidget(done);
    row->addWidget(print);
    v->addSpacing(8);
    v->addLayout(row);
    // SalePaymentPane::checkout prints on true. An empty answer also converts to false, so closing
    // the dialog in another way counts as "Done".
    QObject::connect(done, &QPushButton::clicked, &overlay, [&overlay] { overlay.close(false); });
    QObject::connect(print, &QPushButton::clicked, &overlay, [&overlay] { overlay.close(true); });
    return frame;
}
