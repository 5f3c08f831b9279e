#pragma once

#include <QMargins>
#include <QWidget>

class QVBoxLayout;

// The rounded card that holds every section of a screen: card colour, radius-22 corners, a thin
// border and a soft shadow (a lighter one when flat). margin is space outside the card, padding
// space between the card's edge and its child.
class PremiumCard : public QWidget {
    Q_OBJECT
public:
    explicit PremiumCard(QWidget* child = nullptr, QWidget* parent = nullptr);

    void setChild(QWidget* child);
    QWidget* child() const { return m_child; }
    void setPadding(const QMargins& padding);
    QMargins padding() const { return m_padding; }
    void setMargin(const QMargins& margin);
    QMargins margin() const { return m_margin; }
    void setFlat(bool flat);
    bool isFlat() const { return m_flat; }

    // The card's own rectangle (inside the margin).
    QRect cardRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applyStyle();

    QVBoxLayout* m_layout;
    QWidget* m_child = nullptr;
    QMargins m_padding{18, 18, 18, 18};
    QMargins m_margin{0, 0, 0, 12};
    bool m_flat = false;
};
