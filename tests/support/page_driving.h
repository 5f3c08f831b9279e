#pragma once

#include <QSize>
#include <QString>
#include <QTest>

#include <memory>

class ModalOverlay;
class QLineEdit;
class QWidget;
class OtpOrbitField;

// Driving screens in tests the way a person would.
namespace PageDriving {

// The text of the transient bar shown over the window of w, or nothing.
QString barText(QWidget* w);
// The dialog open over the window of w (one that is not closing), or null.
ModalOverlay* openOverlay(QWidget* w);
// "my" switches the app to Myanmar, anything else to English.
void setLanguage(const QString& code);
// Clears the field, then types text into it key by key.
void typeInto(QLineEdit* edit, const QString& text);
// Types ASCII key by key; other text (Myanmar) goes in as typed input, which key clicks cannot carry.
void typeText(QLineEdit* edit, const QString& text);
void typeCode(OtpOrbitField* field, const QString& code);

// page shown on its own in a window of the given size (phone-sized by default).
template <typename Page>
std::unique_ptr<Page> shown(std::unique_ptr<Page> page, QSize size = QSize(420, 860))
{
    page->resize(size);
    page->show();
    if (!QTest::qWaitForWindowExposed(page.get()))
        qWarning("page not exposed");
    return page;
}

}  // namespace PageDriving
