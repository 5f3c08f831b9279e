#pragma once

#include <QObject>

class QWidget;

// Combo boxes, spin boxes and sliders take the mouse wheel only while they have the keyboard
// focus (after a click or a Tab into them). A wheel turned over one without focus scrolls the
// pane beneath instead, so scrolling a page never changes a value; the wheel no longer gives
// them the focus either. One filter on the application does this for every such control.
class WheelGuard : public QObject {
    Q_OBJECT
public:
    // Installs the filter on the running application, once.
    static void install();
    // The control (a combo box, a spin box or a slider, not a scroll bar) that widget is or is
    // part of, within its own window; null for anything else.
    static QWidget* guardedControlOf(QWidget* widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using QObject::QObject;
};
