#pragma once

#include <QString>

class QLineEdit;
class QWidget;
class OtpOrbitField;

// Driving screens in tests the way a person would.
namespace PageDriving {

// The text of the transient bar shown over the window of w, or nothing.
QString barText(QWidget* w);
// "my" switches the app to Myanmar, anything else to English.
void setLanguage(const QString& code);
// Clears the field, then types text into it key by key.
void typeInto(QLineEdit* edit, const QString& text);
void typeCode(OtpOrbitField* field, const QString& code);

}  // namespace PageDriving
