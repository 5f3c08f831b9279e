#pragma once

#include <QWidget>

// A strip that acts as one button: a click inside it, or Return, Enter or Space while it has
// the focus, runs activate(). It takes the focus by Tab and shows the pointing hand.
class TappableStrip : public QWidget {
    Q_OBJECT
public:
    explicit TappableStrip(QWidget* parent = nullptr);

protected:
    virtual void activate() = 0;

    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};
