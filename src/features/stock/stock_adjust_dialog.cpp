/*
 * Builds the form for correcting an item's stock and hands the result to callbacks. Typing a
 * quantity runs showDiff(), which compares it with the stock given to the constructor; Save, or
 * Return in either field, reads both fields at that moment and calls onSave. The dialog does not
 * close itself and writes no stock: ask() puts it in an overlay and passes on the answer.
 */
#include "features/stock/stock_adjust_dialog.h"

#include "core/theme/app_colors.h"
#include "ground/f.h"
#include "l10n/tx.h"
#include "widgets/app_fields.h"
#include "widgets/modal_overlay.h"
#include "widgets/overlay_answer.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <cmath>

StockAdjustDialog::StockAdjustDialog(double current, std::function<void(const Answer&)> onSave,
                                     std::function<void()> onCancel)
    : m_current(current)
{
    setObjectName(QStringLiteral("adjustDialog"));
    setAttribute(Qt::WA_StyledBackground);
    // The id selector keeps the background and the rounding off the child widgets.
    setStyleSheet(QStringLiteral("#adjustDialog { background: %1; border-radius: 20px; }").arg(cardBg().name()));
    setMinimumWidth(320);
    setMaximumWidth(440);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(22, 20, 22, 14);
    layout->setSpacing(12);
    auto* title = new QLabel(QStringLiteral("⚙  ") + Tx{"Adjust Current Stock", "လက်ရှိပစ္စည်း ချိန်ညှိရန်"}.text(), this);
    title->setStyleSheet(QStringLiteral("color: %1; font-size: 18px; font-weight: 700;").arg(accentColor().name()));
    layout->addWidget(title);
    auto* box = new QLabel(this);
    box->setObjectName(QStringLiteral("currentBox"));
    box->setText(Tx{"Current Stock", "လက်ရှိပစ္စည်း"}.text() + QStringLiteral("\n") + F::numOnly(current));
    box->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 12px; padding: 10px; color: %2; font-weight: 600; }")
                           .arg(statusFill(accentColor()).name(QColor::HexArgb), primaryText().name()));
    layout->addWidget(box);
    m_qty = new QLineEdit(this);
    m_qty->setObjectName(QStringLiteral("newQty"));
    appDialogInput(m_qty, Tx{"New Qty", "အသစ်အရေအတွက်"});
    // Digits and points are all that can be typed, so a minus sign cannot; what the text is worth
    // is left to F::asDouble.
    m_qty->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.]*")), m_qty));
    m_qty->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // A stock of 7.8 starts the field at 7, so a difference of -0.8 shows at once. NaN and
    // infinity have no whole number to convert to and start at 0.
    m_qty->setText(std::isfinite(current) ? QString::number(qint64(std::trunc(current))) : QStringLiteral("0"));
    layout->addWidget(m_qty);
    m_diff = new QLabel(this);
    m_diff->setObjectName(QStringLiteral("diff"));
    layout->addWidget(m_diff);
    m_note = new QLineEdit(this);
    m_note->setObjectName(QStringLiteral("note"));
    appDialogInput(m_note, Tx{"Note", "မှတ်ချက်"});
    m_note->setText(QStringLiteral("Manual stock adjustment"));
    layout->addWidget(m_note);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = new QPushButton(Tx{"Cancel", "မလုပ်တော့ပါ"}, this);
    m_cancel->setFlat(true);
    m_save = new QPushButton(Tx{"Save", "သိမ်းရန်"}, this);
    m_save->setDefault(true);
    m_save->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border-radius: 10px; padding: 8px 18px; font-weight: 700; }")
                              .arg(accentColor().name(), onAccent().name()));
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_save);
    layout->addLayout(buttons);

    connect(m_qty, &QLineEdit::textChanged, this, [this] { showDiff(); });
    const auto save = [this, onSave] {
        if (onSave)
            onSave(Answer{F::asDouble(m_qty->text()), m_note->text().trimmed()});
    };
    connect(m_save, &QPushButton::clicked, this, save);
    // A default button answers Return only inside a QDialog, and this is a QFrame, so the fields
    // call save themselves.
    connect(m_qty, &QLineEdit::returnPressed, this, save);
    connect(m_note, &QLineEdit::returnPressed, this, save);
    connect(m_cancel, &QPushButton::clicked, this, [onCancel] {
        if (onCancel)
            onCancel();
    });
    // The first text was set before textChanged was connected, so the label needs this call to
    // start out right.
    showDiff();
}

// With a stock of 10, typing 12 gives a difference of 2 as stock in and 7 gives -3 as stock out. A
// difference of 0 also takes the second branch, but the label is hidden then.
void StockAdjustDialog::showDiff()
{
    const double typed = F::asDouble(m_qty->text());
    const double diff = typed - m_current;
    m_diff->setVisible(typed != m_current);
    if (diff > 0) {
        m_diff->setText(QStringLiteral("↑ +") + F::numOnly(diff) + QStringLiteral(" (") + Tx{"stock in", "ပစ္စည်းသွင်း"}.text() + QStringLiteral(")"));
        m_diff->setStyleSheet(QStringLiteral("color: %1; font-weight: 700;").arg(successColor().name()));
    } else {
        m_diff->setText(QStringLiteral("↓ ") + F::numOnly(diff) + QStringLiteral(" (") + Tx{"stock out", "ပစ္စည်းထုတ်"}.text() + QStringLiteral(")"));
        m_diff->setStyleSheet(QStringLiteral("color: %1; font-weight: 700;").arg(dangerColor().name()));
    }
}

QCoro::Task<std::optional<StockAdjustDialog::Answer>> StockAdjustDialog::ask(QWidget* context, double current)
{
    ModalOverlay::Options o;
    o.blur = true;
    o.scaleFrom = 0.96;
    o.barrierLabel = QStringLiteral("dialog");
    // current is captured by value because this function is no coroutine and returns before the
    // member has answered.
    return OverlayAnswer<Answer>::ask(context, o, [current](auto answered, auto cancelled) {
        return new StockAdjustDialog(current, std::move(answered), std::move(cancelled));
    });
}
