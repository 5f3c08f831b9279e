/*
 * Finds and drives widgets for tests through real key events where it can. Bars and overlays are
 * looked up from the window of the given widget, so any widget on the page will do.
 */
#include "support/page_driving.h"

#include "l10n/app_language.h"
#include "widgets/modal_overlay.h"
#include "widgets/otp_orbit_field.h"
#include "widgets/transient_bar.h"

#include <QLineEdit>
#include <QTest>

namespace PageDriving {

QString barText(QWidget* w)
{
    QString text;
    // If several bars are there, the last child's text is the answer.
    for (auto* bar : w->window()->findChildren<TransientBar*>(QString(), Qt::FindDirectChildrenOnly))
        text = bar->text();
    return text;
}

ModalOverlay* openOverlay(QWidget* w)
{
    for (auto* overlay : w->window()->findChildren<ModalOverlay*>())
        if (!overlay->isClosing())
            return overlay;
    return nullptr;
}

void setLanguage(const QString& code) { appLanguageNotifier().set(code == u"my" ? AppLanguage::my : AppLanguage::en); }

void typeInto(QLineEdit* edit, const QString& text)
{
    edit->clear();
    edit->setFocus();
    QTest::keyClicks(edit, text);
}

void typeCode(OtpOrbitField* field, const QString& code)
{
    field->clear();
    QTest::keyClicks(field->input(), code);
}

void typeText(QLineEdit* edit, const QString& text)
{
    // A single character outside ASCII sends the whole text through insert(); an empty text counts
    // as ASCII and just clears the field.
    bool ascii = true;
    for (QChar c : text)
        ascii = ascii && c.unicode() < 128;
    if (ascii) {
        typeInto(edit, text);
        return;
    }
    edit->clear();
    edit->setFocus();
    edit->insert(text);
}

}  // namespace PageDriving
