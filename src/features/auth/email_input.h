#pragma once

class QLineEdit;
class QWidget;

// The e-mail field of the sign-in pages: label "Email", the mail icon, the e-mail keyboard and
// the autofill hint "email".
class EmailInput {
public:
    static QLineEdit* create(QWidget* parent);
};
