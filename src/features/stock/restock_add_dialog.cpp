/*
 * Builds a small form for one item and hands its two texts back through callbacks, or as an
 * awaitable answer. The constructor wires the Add button and Enter in either field to one lambda,
 * and Cancel to another, so the form itself neither stores nor closes anything. ask() puts the
 * form in a modal overlay and lets OverlayAnswer connect those callbacks to the task the caller
 * awaits.
 */
#include "features/stock/restock_add_dialog.h"

#include "core/theme/app_colors.h"
#include "l10n/tx.h"
#include "widgets/app_fields.h"
#include "widgets/modal_overlay.h"
#include "widgets/overlay_answer.h"
#include "widgets/wrap_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QVBoxLayout>


RestockAddDialog::RestockAddDialog(const QString& name, std::function<void(const Answer&)> onAdd,
                                   std::function<void()> onCancel)
{
    setObjectName(QStringLiteral("restockAddDialog"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#restockAddDialog { background: %1; border-radius: 20px; }").arg(cardBg().name()));
    setMinimumWidth(320);
    setMaximumWidth(440);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(22, 20, 22, 14);
    layout->setSpacing(12);
    auto* title = new QLabel(Tx{"Add to restock list", "မှာယူစာရင်းသို့ ထည့်ရန်"}, this);
    title->setStyleSheet(QStringLiteral("color: %1; font-size: 18px; font-weight: 700;").arg(accentColor().name()));
    layout->addWidget(title);
    auto* itemName = new WrapLabel(name, this);
    itemName->setWordWrap(true);
    itemName->setStyleSheet(QStringLiteral("color: %1; font-weight: 600;").arg(primaryText().name()));
    layout->addWidget(itemName);
    m_qty = new QLineEdit(this);
    m_qty->setObjectName(QStringLiteral("qty"));
    appDialogInput(m_qty, Tx{"Quantity (optional)", "အရေအတွက် (မဖြစ်မနေမလို)"});
    // The validator limits which characters can be typed, and an empty field passes because the
    // quantity is optional. The text is handed on as a string, not turned into a number here.
    m_qty->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.]*")), m_qty));
    layout->addWidget(m_qty);
    m_note = new QLineEdit(this);
    m_note->setObjectName(QStringLiteral("note"));
    appDialogInput(m_note, Tx{"Note (optional)", "မှတ်ချက် (မဖြစ်မနေမလို)"});
    layout->addWidget(m_note);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(Tx{"Cancel", "မလုပ်တော့ပါ"}, this);
    cancel->setFlat(true);
    m_add = new QPushButton(Tx{"Add", "ထည့်ရန်"}, this);
    m_add->setDefault(true);
    m_add->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border-radius: 10px; padding: 8px 18px; font-weight: 700; }")
                             .arg(accentColor().name(), onAccent().name()));
    buttons->addWidget(cancel);
    buttons->addWidget(m_add);
    layout->addLayout(buttons);
    // One lambda serves all three ways to add, so they can't drift apart. A field left blank
    // arrives as an empty string, and " 5 " typed in the note arrives as "5". An empty onAdd is
    // allowed and makes the action do nothing.
    const auto add = [this, onAdd] {
        if (onAdd)
            onAdd(Answer{m_qty->text().trimmed(), m_note->text().trimmed()});
    };
    connect(m_add, &QPushButton::clicked, this, add);
    connect(m_qty, &QLineEdit::returnPressed, this, add);
    connect(m_note, &QLineEdit::returnPressed, this, add);
    connect(cancel, &QPushButton::clicked, this, [onCancel] {
        if (onCancel)
            onCancel();
    });
    // Focus is asked for on the next turn of the event loop, because the form is not yet placed in
    // its overlay while the constructor runs.
    QTimer::singleShot(0, m_qty, [q = QPointer<QLineEdit>(m_qty)] {
        if (q)
            q->setFocus();
    });
}

QCoro::Task<std::optional<RestockAddDialog::Answer>> RestockAddDialog::ask(QWidget* context, QString name)
{
    ModalOverlay::Options o;
    o.blur = true;
    o.scaleFrom = 0.96;
    o.barrierLabel = QStringLiteral("dialog");
    // The name is captured by copy, so the builder does not depend on this function's parameter.
    // OverlayAnswer supplies both callbacks, and the form only has to call one of them.
    return OverlayAnswer<Answer>::ask(context, o, [name](auto answered, auto cancelled) {
        return new RestockAddDialog(name, std::move(answered), std::move(cancelled));
    });
}
