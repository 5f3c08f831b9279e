/*
 * Builds a titled card in two steps: the constructor makes the frame and title, and addButtons
 * closes the column with Cancel and Save once the derived form has added its fields. Both buttons
 * are null until then, so addButtons must come before showSaving. Language and theme changes both
 * lead to restyle, and the flag set by showSaving is what the save handler checks.
 */
#include "widgets/form_dialog_frame.h"

#include "core/theme/app_colors.h"
#include "l10n/retranslatable.h"
#include "widgets/busy_button.h"
#include "widgets/theme_restyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

FormDialogFrame::FormDialogFrame(const QString& objectName, int maxWidth, const Tx& title, QWidget* parent)
    : QFrame(parent), m_titleText(title)
{
    setObjectName(objectName);
    setAttribute(Qt::WA_StyledBackground);
    setMinimumWidth(320);
    setMaximumWidth(maxWidth);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(22, 20, 22, 14);
    m_layout->setSpacing(12);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("dialogTitle"));
    m_layout->addWidget(m_title);
}

void FormDialogFrame::addButtons(std::function<void()> save, std::function<void()> cancel,
                                 std::initializer_list<QLineEdit*> enterSaves)
{
    // Made after the fields, so Tab runs through the fields first.
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = new QPushButton(this);
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    m_cancel->setFlat(true);
    m_save = new BusyButton(this);
    m_save->setObjectName(QStringLiteral("saveButton"));
    m_save->setDefault(true);
    m_save->setMinimumWidth(96);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_save);
    m_layout->addLayout(buttons);
    // Registered here and not in the constructor, because restyle writes to both buttons without a
    // null check.
    Retranslatable::bind(this, [this] { restyle(); });
    ThemeRestyle::follow(this, [this] { restyle(); });

    // Enter in a line edit does not pass through the Save button, so m_saving, read at the moment
    // of the press, is what holds back a second save.
    const auto saveOnce = [this, save = std::move(save)] {
        if (!m_saving && save)
            save();
    };
    connect(m_save, &QPushButton::clicked, this, saveOnce);
    for (QLineEdit* edit : enterSaves)
        connect(edit, &QLineEdit::returnPressed, this, saveOnce);
    connect(m_cancel, &QPushButton::clicked, this, [cancel = std::move(cancel)] {
        if (cancel)
            cancel();
    });
}

void FormDialogFrame::restyle()
{
    // The id selector keeps the background and rounding off the child widgets; the object name
    // must therefore work as a style sheet id.
    setStyleSheet(QStringLiteral("#%1 { background: %2; border-radius: 20px; }").arg(objectName(), cardBg().name()));
    m_title->setText(m_titleText);
    m_title->setStyleSheet(QStringLiteral("color: %1; font-size: 18px; font-weight: 700;").arg(primaryText().name()));
    m_cancel->setText(Tx{"Cancel", "မလုပ်တော့ပါ"});
    m_save->setText(Tx{"Save", "သိမ်းရန်"});
    m_save->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border-radius: 10px; padding: 8px 18px; font-weight: 700; }")
                              .arg(accentColor().name(), onAccent().name()));
}

// Pass the same fields for true and for false: a field left out of the second call stays disabled.
void FormDialogFrame::showSaving(bool saving, std::initializer_list<QWidget*> fields)
{
    m_saving = saving;
    for (QWidget* w : fields)
        w->setEnabled(!saving);
    m_cancel->setEnabled(!saving);
    m_save->setBusy(saving);
}
