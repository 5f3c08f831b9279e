/*
 * Builds the entry dialog and turns Enter in the field or a click on OK into one submitted signal.
 * Both ways run through submit, and m_submitted is the latch it shares with Cancel: once a code
 * has gone out, neither signal is emitted again. The dialog does not close itself; its owner does
 * that on either signal.
 */
#include "widgets/barcode_wedge_dialog.h"

#include "core/theme/app_colors.h"
#include "l10n/retranslatable.h"
#include "l10n/tx.h"
#include "widgets/app_fields.h"
#include "widgets/app_scanner.h"
#include "widgets/wrap_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

BarcodeWedgeDialog::BarcodeWedgeDialog(QWidget* parent)
    : QFrame(parent), m_title(new WrapLabel(this)), m_instruction(new WrapLabel(this)), m_field(new QLineEdit(this)),
      m_cancel(new QPushButton(this)), m_ok(new QPushButton(this))
{
    setProperty("dialog", true);
    setObjectName(QStringLiteral("barcodeWedgeDialog"));
    setMinimumWidth(340);
    setMaximumWidth(520);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 18);
    layout->setSpacing(0);
    m_title->setProperty("role", "title");
    m_title->setWordWrap(true);
    layout->addWidget(m_title);
    layout->addSpacing(16);

    QFont small = m_instruction->font();
    small.setPixelSize(13);
    m_instruction->setFont(small);
    m_instruction->setWordWrap(true);
    layout->addWidget(m_instruction);
    layout->addSpacing(16);

    // Outlined, no label or hint; the scanner icon sits before the text.
    appDialogInput(m_field, Tx(), {.hint = Tx(), .prefixIcon = AppInputDecoration::Icon{LineIcons::Icon::QrScanner}, .suffixIcon = {}});
    m_field->setStyleSheet(QStringLiteral("QLineEdit { border-radius: 4px; }"));
    m_field->setInputMethodHints(Qt::ImhNone);
    AppScanner::takesCodes(m_field);  // the scanner's code and its Enter are this field's
    layout->addWidget(m_field);
    layout->addSpacing(20);

    auto* actions = new QHBoxLayout;
    actions->setSpacing(8);
    actions->addStretch(1);
    m_cancel->setProperty("kind", "text");
    m_ok->setProperty("kind", "text");
    // Neither button becomes an automatic default, so Enter in the field acts through
    // returnPressed alone.
    m_cancel->setAutoDefault(false);
    m_ok->setAutoDefault(false);
    actions->addWidget(m_cancel);
    actions->addWidget(m_ok);
    layout->addLayout(actions);

    connect(m_field, &QLineEdit::returnPressed, this, &BarcodeWedgeDialog::submit);
    connect(m_ok, &QPushButton::clicked, this, &BarcodeWedgeDialog::submit);
    // A click on Cancel that arrives after a code was submitted is ignored, so the owner does not
    // get both outcomes.
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (!m_submitted)
            emit cancelled();
    });
    // Focus given to the dialog lands in the field, where a scanner's keys have to go.
    setFocusProxy(m_field);
    Retranslatable::bind(this, [this] { retranslate(); });
}

void BarcodeWedgeDialog::retranslate()
{
    m_title->setText(Tx{"Scan barcode", "Barcode စကင်ဖတ်ရန်"});
    m_instruction->setText(Tx{"Pull the trigger on the barcode gun, or type the number and press Enter.",
                              "Barcode gun ဖြင့် ဖတ်ပါ၊ သို့မဟုတ် နံပါတ်ကို ရိုက်ထည့်ပြီး Enter နှိပ်ပါ။"});
    m_cancel->setText(Tx{"Cancel", "မလုပ်တော့ပါ"});
    m_ok->setText(Tx::same("OK"));
}

// Typing " 12345 " submits "12345". Blank text returns before the latch is set, so the dialog
// stays usable for another try.
void BarcodeWedgeDialog::submit()
{
    if (m_submitted)
        return;
    const QString code = m_field->text().trimmed();
    if (code.isEmpty())
        return;
    // Set before the signal, so that a slot leading back into submit finds the latch closed.
    m_submitted = true;
    emit submitted(code);
}
