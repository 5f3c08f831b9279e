/*
 * Shows a question in a modal overlay and turns the way it was closed into an Answer. choose()
 * hands the overlay a builder that makes the dialog, then waits; each button closes the overlay
 * with its Answer as an int, and that value comes back as the result of the wait. ask() is
 * choose() reduced to yes or not yes. The dialog keeps no answer of its own.
 */
#include "widgets/confirm_dialog.h"

#include "core/theme/app_colors.h"
#include "l10n/retranslatable.h"
#include "widgets/app_fx.h"
#include "widgets/modal_overlay.h"
#include "widgets/wrap_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

ConfirmDialog::ConfirmDialog(ModalOverlay& overlay, const Question& question)
    : m_title(new WrapLabel(this)), m_message(new WrapLabel(this)), m_cancel(new QPushButton(this)),
      m_confirm(new QPushButton(this))
{
    setObjectName(QStringLiteral("confirmDialog"));
    setProperty("dialog", true);
    setMinimumWidth(300);
    setMaximumWidth(440);
    // The one colour that marks how serious the question is: it fills the confirming button and,
    // unless accentTitle is set, colours the title.
    const QColor strong = question.destructive ? dangerColor() : accentColor();
    // The selector names this frame because QLabel is a QFrame too, and a bare QFrame rule would
    // give the labels the card's background and rounding as well.
    setStyleSheet(QStringLiteral("QFrame#confirmDialog { background: %1; border-radius: 20px; }").arg(cardBg().name()));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 22, 24, 16);
    layout->setSpacing(14);
    m_title->setObjectName(QStringLiteral("confirmTitle"));
    m_title->setWordWrap(true);
    const QColor titleColour = question.accentTitle ? accentColor() : strong;
    m_title->setStyleSheet(QStringLiteral("QLabel { color: %1; font-size: 18px; font-weight: 700; }").arg(titleColour.name()));
    m_message->setObjectName(QStringLiteral("confirmMessage"));
    m_message->setWordWrap(true);
    m_message->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(secondaryText().name(QColor::HexArgb)));
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    m_cancel->setProperty("kind", "text");
    m_cancel->setAutoDefault(false);
    m_cancel->setCursor(Qt::PointingHandCursor);
    m_confirm->setObjectName(QStringLiteral("confirmButton"));
    m_confirm->setCursor(Qt::PointingHandCursor);
    m_confirm->setDefault(true);
    // The text colour must suit the fill chosen above. The icon is drawn in the same colour, so it
    // matches the button's text.
    const QColor onStrong = question.destructive ? QColor(Qt::white) : onAccent();
    m_confirm->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 10px; "
                                            "padding: 8px 18px; font-weight: 700; }")
                                 .arg(strong.name(), onStrong.name()));
    if (question.confirmIcon) {
        m_confirm->setIcon(QIcon(LineIcons::pixmap(*question.confirmIcon, 18, onStrong)));
        m_confirm->setIconSize(QSize(18, 18));
    }
    // The button is hidden and not left out, so cancelButton() is never null and the code below
    // need not test for it.
    m_cancel->setVisible(question.showCancel);
    // The keyboard starts on the default button: on a question that deletes or undoes, Enter
    // keeps things as they are.
    if (question.destructive && question.showCancel) {
        m_confirm->setDefault(false);
        m_cancel->setDefault(true);
    }
    layout->addWidget(m_title);
    layout->addWidget(m_message);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch();
    buttons->addWidget(m_cancel);
    // Added between the other two because the layout order is the order on screen. Without an
    // alternative m_alternative stays null.
    if (question.alternative) {
        m_alternative = new QPushButton(this);
        m_alternative->setObjectName(QStringLiteral("alternativeButton"));
        m_alternative->setProperty("kind", "outline");
        m_alternative->setAutoDefault(false);
        m_alternative->setCursor(Qt::PointingHandCursor);
        buttons->addWidget(m_alternative);
        connect(m_alternative, &QPushButton::clicked, &overlay, [&overlay] { overlay.close(int(Answer::alternative)); });
    }
    buttons->addWidget(m_confirm);
    layout->addLayout(buttons);

    // The overlay is the connection's context, so the lambda, which holds a reference to it, is
    // disconnected when the overlay is destroyed.
    connect(m_cancel, &QPushButton::clicked, &overlay, [&overlay] { overlay.close(int(Answer::no)); });
    connect(m_confirm, &QPushButton::clicked, &overlay, [&overlay] { overlay.close(int(Answer::yes)); });
    // question is captured by value because these texts can be set again after the constructor has
    // returned, when the caller's reference may no longer be valid.
    Retranslatable::bind(this, [this, question] {
        m_title->setText(question.title);
        m_message->setText(question.message);
        m_cancel->setText(question.cancel);
        m_confirm->setText(question.confirm);
        if (m_alternative)
            m_alternative->setText(*question.alternative);
    });
}

QCoro::Task<bool> ConfirmDialog::ask(QWidget* context, const Question& question)
{
    // The alternative answer also comes out as false here, so a question that offers one should go
    // through choose().
    const Answer answer = co_await choose(context, question);
    co_return answer == Answer::yes;
}

QCoro::Task<ConfirmDialog::Answer> ConfirmDialog::choose(QWidget* context, const Question& question)
{
    // Copied and named before the first wait: the caller's question may be gone after it, and a
    // builder made inside the awaited expression is a trap with GCC 12.
    const Question asked = question;
    // The builder has its own copy of the question, and the dialog it returns copies it once more
    // for its texts.
    const ModalOverlay::Builder builder = [asked](ModalOverlay& overlay) -> QWidget* { return new ConfirmDialog(overlay, asked); };
    const QVariant answer = co_await showBlurredDialog(context, builder);
    // Esc and a click outside close without a value: no.
    if (!answer.isValid())
        co_return Answer::no;
    // Undoes the int casts in the button handlers: 0 is no, 1 is yes and 2 is alternative.
    // "Cancel" arrives here as a valid 0, not through the test above.
    co_return Answer(answer.toInt());
}
