#pragma once

#include <QObject>
#include <QPointer>

class QAbstractButton;

// Enter and the keypad's Enter press the push or tool button that has the keyboard focus, as
// Space does, wherever it stands: a dialog's "Done", a sheet's entry, a row of chips. Check
// boxes and radio buttons keep Space alone. One filter on the application does this for every
// button.
//
// An Enter that ends characters typed at the focused button (a barcode scanner types its code,
// then Enter, into whatever has the keyboard) presses nothing: the code was not meant for the
// button, so neither is its Enter. The next Enter presses it again.
class ButtonEnterKey : public QObject {
    Q_OBJECT
public:
    // Installs the filter on the running application, once.
    static void install();
    // A scan's Enter, taken by the app's scanner before it came here, ends the typing at the
    // button too: the next Enter presses it.
    static void forgetTyping();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using QObject::QObject;

    QPointer<QAbstractButton> m_typedAt;  // the focused button characters were typed at
};
