#pragma once

#include <QLabel>

class QVariantAnimation;

// A number that counts up to its value over 0.7 s: from 0 when first built, from the number shown
// when the value changes. Money is shown with F::mmk, other numbers with F::numOnly.
class CountUpText : public QLabel {
    Q_OBJECT
public:
    explicit CountUpText(double value, bool isMoney = false, QWidget* parent = nullptr);

    void setValue(double value);
    // Counts to the value from 0 again, whatever is shown now.
    void restart(double value);
    double value() const { return m_value; }
    double shownValue() const { return m_shown; }
    bool isMoney() const { return m_isMoney; }
    bool isRunning() const;

private:
    void showCurrent();

    double m_value = 0;
    double m_shown = 0;
    bool m_isMoney;
    QVariantAnimation* m_anim;
};
