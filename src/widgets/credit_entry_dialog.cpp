/*
 * Asks for an amount and an optional note, checks the amount and hands both to the caller's Submit
 * function. run() opens the dialog over a page; a click on the confirming button or Enter in
 * either field leads to submit(), which refreshes the bound, checks the amount, locks the inputs
 * and starts the write through DialogWrite. m_setup is the shared state: refreshBound may rewrite
 * it while the dialog is open, so texts and bound are read from it at the time of use. The
 * confirming button's busy state is the only record that a write is running.
 */
#include "widgets/credit_entry_dialog.h"

#include "core/theme/app_colors.h"
#include "ground/f.h"
#include "l10n/retranslatable.h"
#include "widgets/app_fields.h"
#include "widgets/app_fx.h"
#include "widgets/busy_button.h"
#include "widgets/dialog_write.h"
#include "widgets/modal_overlay.h"
#include "widgets/transient_bar.h"
#include "widgets/ui_guard.h"
#include "widgets/wrap_label.h"

#include <QCoroSignal>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>
#include <utility>

// Commas are dropped as thousands separators, so "1,250.50" is read as 1250.5.
double CreditEntryDialog::readAmount(const QString& typed)
{
    QString text = typed;
    text.remove(u',');
    return F::asDouble(text.trimmed());
}

qint64 CreditEntryDialog::hundredths(double amount)
{
    if (!std::isfinite(amount))
        return 0;
    return qint64(std::llround(amount * 100.0));
}

CreditEntryDialog::Check CreditEntryDialog::check(double amount, std::optional<double> bound)
{
    const qint64 typed = hundredths(amount);
    // The test is on the rounded amount, so 0.004 becomes 0 hundredths and is refused although it
    // is above zero.
    if (!std::isfinite(amount) || typed <= 0)
        return Check::notPositive;
    // An amount equal to the bound passes. For no limit leave bound empty: an infinite one would
    // turn into 0 hundredths and refuse every amount.
    if (bound && typed > hundredths(*bound))
        return Check::aboveBound;
    return Check::ok;
}

CreditEntryDialog::CreditEntryDialog(ModalOverlay& overlay, QWidget* page, Setup setup, Submit onSubmit)
    : m_overlay(overlay), m_page(page), m_setup(std::move(setup)), m_submit(std::move(onSubmit)),
      m_title(new WrapLabel(this)), m_amount(new QLineEdit(this)), m_cancel(new QPushButton(this)),
      m_confirm(new BusyButton(this))
{
    setObjectName(QStringLiteral("creditEntryDialog"));
    // Lets a custom widget paint the background that its style sheet sets.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#creditEntryDialog { background: %1; border-radius: 20px; }").arg(cardBg().name()));
    setMinimumWidth(320);
    setMaximumWidth(460);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(22, 20, 22, 14);
    layout->setSpacing(10);
    m_title->setObjectName(QStringLiteral("creditEntryTitle"));
    m_title->setWordWrap(true);
    m_title->setStyleSheet(QStringLiteral("QLabel { color: %1; font-size: 18px; font-weight: 700; }").arg(accentColor().name()));
    layout->addWidget(m_title);
    // One label per figure line, in the same order, so m_lines[i] shows m_setup.lines[i]. The
    // emphasis is fixed here; later refreshes change only the text.
    for (const FigureLine& line : m_setup.lines) {
        auto* label = new WrapLabel(this);
        label->setWordWrap(true);
        label->setStyleSheet(line.emphasised
                                 ? QStringLiteral("QLabel { color: %1; font-weight: 700; }").arg(accentColor().name())
                                 : QStringLiteral("QLabel { color: %1; }").arg(primaryText().name()));
        m_lines << label;
        layout->addWidget(label);
    }
    m_amount->setObjectName(QStringLiteral("creditAmount"));
    m_amount->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    appDialogInput(m_amount, m_setup.amountLabel);
    m_amount->setText(m_setup.amountPrefill);
    layout->addWidget(m_amount);
    // Without a note label there is no note field and m_note stays null, which is why its later
    // uses test it.
    if (m_setup.noteLabel) {
        m_note = new QLineEdit(this);
        m_note->setObjectName(QStringLiteral("creditNote"));
        appDialogInput(m_note, *m_setup.noteLabel);
        m_note->setText(m_setup.notePrefill);
        layout->addWidget(m_note);
    }
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    m_cancel->setProperty("kind", "text");
    m_cancel->setAutoDefault(false);
    m_cancel->setCursor(Qt::PointingHandCursor);
    m_confirm->setObjectName(QStringLiteral("confirmButton"));
    m_confirm->setDefault(true);
    m_confirm->setCursor(Qt::PointingHandCursor);
    m_confirm->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 10px; "
                                            "padding: 8px 18px; font-weight: 700; }"
                                            "QPushButton:disabled { background: %3; }")
                                 .arg(accentColor().name(), onAccent().name(),
                                      statusFill(accentColor()).name(QColor::HexArgb)));
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_confirm);
    layout->addLayout(buttons);

    connect(m_cancel, &QPushButton::clicked, this, [this] { m_overlay.close(); });
    connect(m_confirm, &QPushButton::clicked, this, [this] { submit(); });
    connect(m_amount, &QLineEdit::returnPressed, this, [this] { submit(); });
    if (m_note)
        connect(m_note, &QLineEdit::returnPressed, this, [this] { submit(); });
    Retranslatable::bind(this, [this] {
        m_title->setText(m_setup.title);
        for (int i = 0; i < m_lines.size(); ++i)
            m_lines[i]->setText(m_setup.lines[i].text);
        m_cancel->setText(Tx{"Cancel", "မလုပ်တော့ပါ"});
        m_confirm->setLiteralText(m_setup.confirm);
    });
    m_amount->setFocus();
}

bool CreditEntryDialog::isBusy() const { return m_confirm->isBusy(); }

// Fetches the figures again and rewrites the existing labels. No labels are added or removed, so
// the loop stops at the shorter of the two lists. Without refreshBound the figures cannot change
// and nothing is done.
void CreditEntryDialog::refreshFigures()
{
    if (!m_setup.refreshBound)
        return;
    m_setup.refreshBound(m_setup);
    for (int i = 0; i < m_lines.size() && i < m_setup.lines.size(); ++i)
        m_lines[i]->setText(m_setup.lines[i].text);
}

// Locks or frees all the controls together. "Cancel" is included so that it cannot close the
// dialog in the middle of a write.
void CreditEntryDialog::setBusy(bool busy)
{
    m_confirm->setBusy(busy);
    m_amount->setEnabled(!busy);
    if (m_note)
        m_note->setEnabled(!busy);
    m_cancel->setEnabled(!busy);
}

// Unlocks the dialog with the typed amount and note still in place, ready for another try.
void CreditEntryDialog::restoreEditing() { setBusy(false); }

void CreditEntryDialog::submit()
{
    // A second Enter or click while the write runs, or while the overlay is closing, must not save
    // the same entry twice.
    if (isBusy() || m_overlay.isClosing())
        return;
    // The bound may have moved since the dialog opened, so it is fetched again just before the
    // check.
    if (m_setup.refreshBound)
        m_setup.refreshBound(m_setup);
    const double amount = readAmount(m_amount->text());
    // Messages go on the page while it exists, otherwise on the dialog itself.
    QWidget* anchor = m_page ? m_page.data() : this;
    switch (check(amount, m_setup.bound)) {
    case Check::notPositive:
        TransientBar::show(anchor, Tx{"Enter an amount greater than 0", "0 ထက်ကြီးသော ပမာဏ ထည့်ပါ"}, TransientBar::Kind::Failure);
        return;
    case Check::aboveBound:
        TransientBar::show(anchor, m_setup.boundMessage, TransientBar::Kind::Failure);
        return;
    case Check::ok:
        break;
    }
    // Set before the write starts, so that the test at the top already holds for whatever arrives
    // during it. The refusals above return earlier and leave the fields open for correction.
    setBusy(true);
    const QString note = m_note ? m_note->text().trimmed() : QString();
    // The function, the amount and the note are copied into the lambda, so the write needs nothing
    // from the dialog once it has started.
    const Submit submitFn = m_submit;
    DialogWrite::start(this, &m_overlay, m_page, Tx{"Save error: ", "သိမ်း ချို့ယွင်းချက်: "},
                       [submitFn, amount, note] { return submitFn(amount, note); });
}

// Searches the whole window that holds w and passes over dialogs that are already closing, so a
// caller gets one still in use or null.
CreditEntryDialog* CreditEntryDialog::openIn(QWidget* w)
{
    if (!w)
        return nullptr;
    QWidget* window = w->window();
    for (CreditEntryDialog* d : window->findChildren<CreditEntryDialog*>()) {
        if (!d->m_overlay.isClosing())
            return d;
    }
    return nullptr;
}

QCoro::Task<> CreditEntryDialog::run(QWidget* page, Setup setup, Submit submit)
{
    // The page may be destroyed before the dialog is built or while it is open. The guarded
    // pointer then reads as null, where a raw one would dangle.
    const QPointer<QWidget> guard(page);
    const ModalOverlay::Builder builder = [guard, setup, submit](ModalOverlay& overlay) -> QWidget* {
        return new CreditEntryDialog(overlay, guard.data(), setup, submit);
    };
    // Yields no result: the wait ends the same way after a save and after "Cancel", so a caller
    // learns of a save through its own submit function.
    co_await showBlurredDialog(page, builder);
}
