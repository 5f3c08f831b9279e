/*
 * Builds the form that takes a quantity, a refund and a note for returning a sold item. Editing
 * the quantity recalculates the refund through ReturnRefundMath, and each change of the refund,
 * typed or calculated, rewrites the credit line on a credit sale. Texts and colours come from one
 * lambda shared by the language and theme hooks. The ask function puts the form in a modal overlay
 * and turns its two callbacks into an awaitable answer.
 */
#include "features/returns/return_dialog.h"

#include "core/theme/app_colors.h"
#include "ground/f.h"
#include "l10n/retranslatable.h"
#include "l10n/tx.h"
#include "widgets/app_fields.h"
#include "widgets/modal_overlay.h"
#include "widgets/overlay_answer.h"
#include "widgets/theme_restyle.h"
#include "widgets/wrap_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

ReturnDialog::ReturnDialog(const QString& itemName, const ReturnRefundMath& math,
                           std::function<void(const Answer&)> onReturn, std::function<void()> onCancel,
                           std::optional<double> creditDebt)
    : m_math(math), m_creditDebt(creditDebt)
{
    setObjectName(QStringLiteral("returnDialog"));
    setAttribute(Qt::WA_StyledBackground);
    setMinimumWidth(320);
    setMaximumWidth(440);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(22, 20, 22, 14);
    layout->setSpacing(12);
    auto* title = new WrapLabel(this);
    title->setObjectName(QStringLiteral("returnTitle"));
    layout->addWidget(title);
    m_figures = new WrapLabel(this);
    m_figures->setObjectName(QStringLiteral("returnFigures"));
    layout->addWidget(m_figures);
    m_qty = new QLineEdit(this);
    m_qty->setObjectName(QStringLiteral("returnQty"));
    appDialogInput(m_qty, Tx{"Return Qty", "ပြန်အမ်း အရေအတွက်"});
    // The hint only steers on-screen keyboards and does not validate, so the fields can still hold
    // text that is not a number.
    m_qty->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    layout->addWidget(m_qty);
    m_refund = new QLineEdit(this);
    m_refund->setObjectName(QStringLiteral("refundAmount"));
    appDialogInput(m_refund, Tx{"Refund Amount", "ပြန်အမ်းငွေ"});
    m_refund->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    layout->addWidget(m_refund);
    // This tests whether a debt was given, not its size: a debt of 0 still gets the line. Without
    // a debt m_creditRefund stays null, and its users check for that.
    if (m_creditDebt) {
        m_creditRefund = new WrapLabel(this);
        m_creditRefund->setObjectName(QStringLiteral("creditRefund"));
        m_creditRefund->setWordWrap(true);
        layout->addWidget(m_creditRefund);
    }
    m_note = new QLineEdit(this);
    m_note->setObjectName(QStringLiteral("returnNote"));
    appDialogInput(m_note, Tx{"Note", "မှတ်ချက်"});
    layout->addWidget(m_note);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = new QPushButton(this);
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    m_cancel->setFlat(true);
    m_return = new QPushButton(this);
    m_return->setObjectName(QStringLiteral("returnButton"));
    m_return->setDefault(true);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_return);
    layout->addLayout(buttons);

    // The lambda outlives the constructor, so it holds its own copy of itemName and of the title
    // pointer, which is not a member. It sets texts and colours together because a change of
    // language and a change of theme both run it.
    const auto restyle = [this, title, itemName] {
        // The selector matches the object name set above and keeps the card background off the
        // child widgets. Renaming the object means changing it here too.
        setStyleSheet(QStringLiteral("#returnDialog { background: %1; border-radius: 20px; }").arg(cardBg().name()));
        title->setText(Tx{"Return: ", "ပြန်အမ်းရန်: "}.text() + (itemName.isEmpty() ? QStringLiteral("-") : itemName));
        title->setStyleSheet(QStringLiteral("color: %1; font-size: 18px; font-weight: 700;").arg(primaryText().name()));
        m_figures->setText(Tx{"Sold: ", "ရောင်းပြီး: "}.text() + F::numOnly(m_math.sold())
                           + Tx{" • Returned: ", " • ပြန်အမ်းပြီး: "}.text() + F::numOnly(m_math.returned())
                           + Tx{" • Can return: ", " • ပြန်အမ်းနိုင်: "}.text() + F::numOnly(m_math.remaining()));
        // HexArgb keeps the alpha of the colour, which plain name() would drop.
        m_figures->setStyleSheet(QStringLiteral("color: %1;").arg(secondaryText().name(QColor::HexArgb)));
        m_cancel->setText(Tx{"Cancel", "မလုပ်တော့ပါ"});
        m_return->setText(Tx{"Return", "ပြန်အမ်းရန်"});
        m_return->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border-radius: 10px; padding: 8px 18px; font-weight: 700; }")
                                    .arg(accentColor().name(), onAccent().name()));
        // The credit line mixes translated words with the amount now in the refund field, so a
        // change of language has to build it again.
        if (m_creditRefund) {
            m_creditRefund->setStyleSheet(QStringLiteral("color: %1; font-weight: 600;").arg(warningColor().name()));
            showCreditRefund();
        }
    };
    // Both hooks may run the lambda from here on, so every widget it touches, m_refund included,
    // has to exist before this line.
    Retranslatable::bind(this, restyle);
    ThemeRestyle::follow(this, restyle);
    const double remaining = math.remaining();
    m_qty->setText(F::numOnly(remaining));
    // The refund starts at whole pieces only: with 2.5 left, the quantity field gets 2.5 but the
    // refund is worked out for 2. Nothing left, or less than nothing, counts as 0 pieces.
    m_refund->setText(F::numOnly(math.defaultRefund(remaining > 0 ? qint64(std::floor(remaining)) : 0)));
    // textEdited fires for the user's typing only, while textChanged on the refund also fires for
    // setText. That is how a refund written by recalc reaches the credit line.
    connect(m_qty, &QLineEdit::textEdited, this, [this] { recalc(); });
    connect(m_refund, &QLineEdit::textChanged, this, [this] { showCreditRefund(); });
    // The starting refund was set before its signal was connected, so the credit line needs this
    // first call.
    showCreditRefund();
    const auto done = [this, onReturn] {
        if (onReturn)
            onReturn(Answer{m_qty->text(), m_refund->text(), m_note->text()});
    };
    connect(m_return, &QPushButton::clicked, this, done);
    // Enter in any of the three fields answers just as the button does.
    for (QLineEdit* edit : {m_qty, m_refund, m_note})
        connect(edit, &QLineEdit::returnPressed, this, done);
    connect(m_cancel, &QPushButton::clicked, this, [onCancel] {
        if (onCancel)
            onCancel();
    });
}

// Replaces the refund on every edit of the quantity, including one the user typed by hand. A
// quantity of 2.7 gives the refund of 2 pieces, and 0.5 or -1 gives that of 0.
void ReturnDialog::recalc()
{
    const double q = ReturnRefundMath::readTyped(m_qty->text());
    // NaN and infinity have to be ruled out before the cast, because converting them to an integer
    // is undefined.
    const qint64 whole = std::isfinite(q) && q > 0 ? qint64(std::floor(q)) : 0;
    m_refund->setText(F::editableNum(m_math.defaultRefund(whole)));
}

// Builds both languages at once, so the caller can show either. With offDebt 3000 and cashBack
// 2000 the text names both amounts; with cashBack 0 it stops after the debt part.
Tx ReturnDialog::creditRefundText(const ReturnRefundMath::CreditRefund& split)
{
    const QString off = F::mmk(split.offDebt);
    Tx text(off + QStringLiteral(" comes off the debt"), QStringLiteral("ကြွေးမှ ") + off + QStringLiteral(" နုတ်ပါမည်"));
    if (split.cashBack > 0) {
        const QString cash = F::mmk(split.cashBack);
        text.en += QStringLiteral(" • ") + cash + QStringLiteral(" is cash to hand back, beyond the debt");
        text.my += QStringLiteral(" • ကြွေးထက် ပိုသော ") + cash + QStringLiteral(" ကို ငွေသားဖြင့် ပြန်ပေးရပါမည်");
    }
    return text;
}

void ReturnDialog::showCreditRefund()
{
    // The refund signal is connected for every sale, so this is where a sale without a debt drops
    // out.
    if (!m_creditRefund || !m_creditDebt)
        return;
    const double refund = ReturnRefundMath::readTyped(m_refund->text());
    m_creditRefund->setText(creditRefundText(ReturnRefundMath::creditRefund(*m_creditDebt, refund)));
}

QCoro::Task<std::optional<ReturnDialog::Answer>> ReturnDialog::ask(QWidget* context, QString itemName, ReturnRefundMath math,
                                                                   std::optional<double> creditDebt)
{
    ModalOverlay::Options o;
    o.blur = true;
    o.scaleFrom = 0.94;
    o.barrierLabel = QStringLiteral("dialog");
    // This function is not a coroutine itself: it returns the overlay's task straight away. The
    // lambda therefore captures copies, since references to these parameters would dangle if it
    // ran or was kept after the return.
    return OverlayAnswer<Answer>::ask(context, o, [itemName, math, creditDebt](auto answered, auto cancelled) {
        return new ReturnDialog(itemName, math, std::move(answered), std::move(cancelled), creditDebt);
    });
}
