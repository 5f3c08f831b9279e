#pragma once

#include <QObject>

// Enter and the keypad's Enter press the push or tool button that has the keyboard focus, as
// Space does, wherever it stands: a dialog's "Done", a sheet's entry, a row of chips. Check
// boxes and radio buttons keep Space alone. One filter on the application does this for every
// button.
class ButtonEnterKey : public QObject {
    Q_OBJECT
public:
    // Installs the filter on the running application, once.
    static void install();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using QObject::QObject;
};
