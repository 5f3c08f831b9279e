#pragma once

#include <QPushButton>

class QVariantAnimation;

// A push button that can show a small spinning progress ring in place of its text. While busy it
// is disabled, so neither a click nor the keyboard can press it again.
class BusyButton : public QPushButton {
    Q_OBJECT
public:
    explicit BusyButton(QWidget* parent = nullptr);

    bool isBusy() const { return m_busy; }
    void setBusy(bool busy);
    // Sets the label as written: an "&" in it shows, instead of marking a shortcut key.
    void setLiteralText(QString text);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVariantAnimation* m_spin;
    bool m_busy = false;
    double m_angle = 0.0;
};
