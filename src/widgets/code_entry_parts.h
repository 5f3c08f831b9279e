#pragma once

#include "widgets/otp_orbit_status.h"

#include <functional>

class BusyButton;
class OtpOrbitField;
class QLabel;
class QObject;
class QPushButton;
class QWidget;

// The pieces the pages that ask for a 6-digit code share (the e-mail code step, the second-factor
// challenge, the password reset, the authenticator set-up): centred word-wrapped texts, the code
// field with its success caption, the full-width main button, the field's status and the two ways
// of submitting a code.
class CodeEntryParts {
public:
    static constexpr int kMainButtonHeight = 48;

    // A centred word-wrapped label; role ("title", "muted", "error") and objectName when given.
    static QLabel* centredText(QWidget* parent, const char* role = nullptr, const char* objectName = nullptr);
    // The 6-digit field; with autoFocus its first box takes the focus when it shows.
    static OtpOrbitField* codeField(QWidget* parent, bool autoFocus, const char* objectName = nullptr);
    static BusyButton* mainButton(QWidget* parent, const char* objectName, const char* kind = "primary");
    // What the field shows: the success mark, else the check under way, else an error, else entry.
    static OtpOrbitStatus status(bool success, bool verifying, bool failed);
    // Runs submit on Enter in the field and on a click of button (while context lives).
    static void onSubmit(OtpOrbitField* field, QPushButton* button, QObject* context, const std::function<void()>& submit);
};
