/*
 * Asks for a new PIN twice, checks it and stores it while the dialog may go away. setupPin() shows
 * the dialog and waits; accept() validates and starts store(), a coroutine that can outlive the
 * dialog. The outcome travels two ways: as the overlay's answer when the dialog is still there,
 * and through a promise and future that setupPin() falls back on when the overlay ended without an
 * answer.
 */
#include "features/settings/pin_dialog.h"

#include "core/services/pin_lock_service.h"
#include "core/theme/app_colors.h"
#include "l10n/tx.h"
#include "widgets/app_fields.h"
#include "widgets/app_fx.h"
#include "widgets/busy_button.h"
#include "widgets/ui_guard.h"
#include "widgets/wrap_label.h"

#include <QCoroFuture>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPromise>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace {

// One store for the whole app, created on first use. While it is empty, PIN storing goes to
// PinLockService.
PinDialog::Store& pinDialogStore()
{
    static PinDialog::Store store;
    return store;
}

// The pattern allows digits and also an empty or short text, so typing is never blocked halfway;
// the lower limit of four is checked in accept().
void pinDialogStyleInput(QLineEdit* edit)
{
    edit->setEchoMode(QLineEdit::Password);
    edit->setMaxLength(6);
    edit->setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
    edit->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 8226; }"));
}

}  // namespace

void PinDialog::setStore(Store store) { pinDialogStore() = std::move(store); }

// Prefers the overlay's answer, then the outcome of a store in progress, and otherwise answers
// false.
QCoro::Task<bool> PinDialog::setupPin(QWidget* context)
{
    QFuture<bool> storing;
    const ModalOverlay::Builder builder = [&storing](ModalOverlay& overlay) -> QWidget* {
        auto* dialog = new PinDialog(overlay);
        // The dialog may be gone by the time the await below returns, so its future is copied out
        // when the overlay finishes. storing lives in this coroutine's frame, which is why the
        // reference stays good.
        QObject::connect(&overlay, &ModalOverlay::finished, dialog, [dialog, &storing] { storing = dialog->storing(); });
        return dialog;
    };
    const QVariant answer = co_await showBlurredDialog(context, builder);
    // close(true) and close(false) give a valid answer; an invalid one means that neither button
    // path ended the dialog.
    if (answer.isValid())
        co_return answer.toBool();
    // Closed from outside: a store already under way still decides whether a PIN now exists.
    if (storing.isValid())
        co_return co_await storing;
    // No answer and no store was started, so no PIN was set here.
    co_return false;
}

PinDialog::PinDialog(ModalOverlay& overlay, QWidget* parent)
    : QFrame(parent), m_overlay(overlay), m_pin(new QLineEdit(this)), m_confirm(new QLineEdit(this)), m_error(new WrapLabel(this)),
      m_ok(new BusyButton(this)), m_cancel(new QPushButton(this))
{
    setObjectName(QStringLiteral("pinDialog"));
    setFixedWidth(340);
    setStyleSheet(QStringLiteral("QFrame#pinDialog { background: %1; border-radius: 18px; }").arg(cardBg().name()));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 18, 20, 16);
    column->setSpacing(12);
    auto* title = new QLabel(Tx{"Set a PIN", "PIN သတ်မှတ်ရန်"}, this);
    title->setObjectName(QStringLiteral("pinTitle"));
    title->setStyleSheet(QStringLiteral("QLabel { color: %1; font-size: 17px; font-weight: 700; }").arg(primaryText().name()));
    column->addWidget(title);
    m_pin->setObjectName(QStringLiteral("newPin"));
    m_confirm->setObjectName(QStringLiteral("confirmPin"));
    pinDialogStyleInput(m_pin);
    pinDialogStyleInput(m_confirm);
    appDialogInput(m_pin, Tx{"New PIN (4-6 digits)", "PIN အသစ် (ဂဏန်း ၄-၆ လုံး)"});
    appDialogInput(m_confirm, Tx{"Confirm PIN", "PIN ကို အတည်ပြုပါ"});
    column->addWidget(m_pin);
    column->addWidget(m_confirm);
    m_error->setObjectName(QStringLiteral("pinError"));
    m_error->setWordWrap(true);
    m_error->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(dangerColor().name()));
    m_error->setVisible(false);
    column->addWidget(m_error);
    // Hooked to textEdited, which comes from the user's typing and not from setText(), so an error
    // goes away with the first correction in either field.
    const auto clearError = [this] {
        m_error->clear();
        m_error->setVisible(false);
    };
    connect(m_pin, &QLineEdit::textEdited, this, clearError);
    connect(m_confirm, &QLineEdit::textEdited, this, clearError);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    m_cancel->setObjectName(QStringLiteral("pinCancel"));
    m_cancel->setText(Tx{"Cancel", "မလုပ်တော့ပါ"});
    m_cancel->setProperty("kind", "text");
    m_ok->setObjectName(QStringLiteral("pinOk"));
    m_ok->setLiteralText(QStringLiteral("OK"));
    m_ok->setMinimumWidth(72);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_ok);
    column->addLayout(buttons);
    connect(m_cancel, &QPushButton::clicked, this, [this] { m_overlay.close(false); });
    connect(m_ok, &QPushButton::clicked, this, &PinDialog::accept);
    // Enter in the second field takes the same path as OK, without going through the button; the
    // busy check in accept() covers it.
    connect(m_confirm, &QLineEdit::returnPressed, this, &PinDialog::accept);
}

PinDialog::~PinDialog()
{
    // The store goes on without the dialog; its result still reaches setupPin through the future.
}

// Checks in order: busy, length, equality. The first one that fails ends the call, and nothing is
// stored.
void PinDialog::accept()
{
    if (m_ok->isBusy())
        return;  // one store at a time
    const QString pin = m_pin->text().trimmed();
    // "123" is refused and "1234" passes. The field's maximum length already stops typing at six.
    if (pin.size() < 4 || pin.size() > 6) {
        m_error->setText(Tx{"PIN must be 4-6 digits.", "PIN သည် ဂဏန်း ၄ လုံးမှ ၆ လုံးအထိ ဖြစ်ရပါမည်။"});
        m_error->setVisible(true);
        return;
    }
    if (pin != m_confirm->text().trimmed()) {
        m_error->setText(Tx{"PINs don't match. Try again.", "PIN နှစ်ခု မတူပါ။ ထပ်စမ်းကြည့်ပါ။"});
        m_error->setVisible(true);
        return;
    }
    m_ok->setBusy(true);
    m_pin->setEnabled(false);
    m_confirm->setEnabled(false);
    // A fresh promise for each attempt, since a finished one can't take another result. It must be
    // in place before store() is called, which copies m_promise at its start.
    m_promise = std::make_shared<QPromise<bool>>();
    m_promise->start();
    m_storing = m_promise->future();
    store(pin);
}

// Takes the PIN by value and keeps its own hold on the promise, because the dialog and its members
// may be destroyed during the await. After the await, members may be touched only once self has
// been checked.
QCoro::Task<> PinDialog::store(QString pin)
{
    const QPointer<PinDialog> self(this);
    const std::shared_ptr<QPromise<bool>> promise = m_promise;
    std::exception_ptr failure;
    try {
        if (pinDialogStore())
            co_await pinDialogStore()(pin);
        else
            co_await PinLockService::setPin(pin);
    } catch (...) {
        // Only recorded here, so that success and failure both go through the promise below.
        failure = std::current_exception();
    }
    // Settled before the check on self: setupPin() may be waiting on this future with the dialog
    // already gone. No exception yields true.
    promise->addResult(!failure);
    promise->finish();
    if (!self)
        co_return;
    if (failure) {
        // Nothing stored: the dialog stays open and says why.
        m_ok->setBusy(false);
        m_pin->setEnabled(true);
        m_confirm->setEnabled(true);
        m_error->setText(Tx{"Couldn't save the PIN: %1", "PIN ကို သိမ်း၍ မရပါ: %1"}.arg(UiGuard::word(failure)));
        m_error->setVisible(true);
        co_return;
    }
    // The overlay may have begun closing by another way during the await; it isn't closed a second
    // time.
    if (!m_overlay.isClosing())
        m_overlay.close(true);
}
