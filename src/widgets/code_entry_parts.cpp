/*
 * Makes and configures the widgets of a code-entry page one at a time, and leaves their placing in
 * a layout to the caller. Nothing is stored here: each widget belongs to the parent passed in, and
 * status() works only from its three flags.
 */
#include "widgets/code_entry_parts.h"

#include "l10n/tx.h"
#include "widgets/busy_button.h"
#include "widgets/otp_orbit_field.h"
#include "widgets/wrap_label.h"

#include <QLabel>
#include <QPushButton>

QLabel* CodeEntryParts::centredText(QWidget* parent, const char* role, const char* objectName)
{
    auto* label = new WrapLabel(parent);
    if (objectName)
        label->setObjectName(QLatin1String(objectName));
    if (role)
        label->setProperty("role", role);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}

OtpOrbitField* CodeEntryParts::codeField(QWidget* parent, bool autoFocus, const char* objectName)
{
    auto* field = new OtpOrbitField(parent, autoFocus);
    if (objectName)
        field->setObjectName(QLatin1String(objectName));
    field->setSuccessLabel(Tx{"Verified successfully", "အတည်ပြုပြီးပါပြီ"});
    return field;
}

// objectName is set without a null test here, unlike in the other two builders, since it has no
// default.
BusyButton* CodeEntryParts::mainButton(QWidget* parent, const char* objectName, const char* kind)
{
    auto* button = new BusyButton(parent);
    button->setObjectName(QLatin1String(objectName));
    button->setProperty("kind", kind);
    button->setMinimumHeight(kMainButtonHeight);
    return button;
}

// The order of the tests settles overlapping flags: success with failed still set shows success,
// and a check under way hides an earlier error.
OtpOrbitStatus CodeEntryParts::status(bool success, bool verifying, bool failed)
{
    if (success)
        return OtpOrbitStatus::success;
    if (verifying)
        return OtpOrbitStatus::verifying;
    return failed ? OtpOrbitStatus::error : OtpOrbitStatus::entry;
}

// submit is given nothing by either signal, so it has to fetch the code itself. Call this once per
// pair, as each call adds two more connections.
void CodeEntryParts::onSubmit(OtpOrbitField* field, QPushButton* button, QObject* context, const std::function<void()>& submit)
{
    QObject::connect(field, &OtpOrbitField::submitted, context, submit);
    QObject::connect(button, &QPushButton::clicked, context, submit);
}
