#pragma once

#include <QObject>

#include <functional>

// Re-texts an open page in place when the language, the Burmese-digits setting or the shop's
// currency changes, so nothing on the page (typed text, scroll position, selection) is lost.
//
// A page sets all its language-dependent texts (labels, placeholders, tool tips, window title,
// formatted amounts) in one function and binds it once its widgets exist:
//
//   LoginPage::LoginPage(QWidget* parent) : QWidget(parent)
//   {
//       buildWidgets();
//       Retranslatable::bind(this, [this] { retranslate(); });  // texts now, and after every change
//   }
//   void LoginPage::retranslate()
//   {
//       m_title->setText(Tx{"Sign in", "အကောင့်ဝင်ရန်"});
//       m_total->setText(F::mmk(m_totalAmount));
//   }
//
// retranslate() must only set texts from the page's current state; it must not rebuild widgets
// or reset fields. Widgets whose texts are drawn (delegates, painted rows) call update() there.
// A failure inside retranslate() is reported and does not leave the signal handler.
class Retranslatable {
public:
    // Calls retranslate at once, then after every change while owner lives.
    static void bind(QObject* owner, std::function<void()> retranslate);
};
