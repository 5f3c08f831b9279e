#pragma once

#include "l10n/tx.h"
#include "widgets/line_icons.h"

#include <QWidget>

class QLabel;

// One way on from the create-or-join page: a round badge with the icon in the accent colour on
// the accent colour at 16 % opacity, the title over the subtitle, and a chevron. The whole card
// is one tappable surface (mouse, or Enter / Space when it has the focus).
class ChoiceCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int kBadgeRadius = 24;

    ChoiceCard(LineIcons::Icon icon, Tx title, Tx subtitle, QWidget* parent = nullptr);

    QLabel* titleLabel() const { return m_title; }
    QLabel* subtitleLabel() const { return m_subtitle; }

signals:
    void tapped();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void retranslate();
    void recolour();

    LineIcons::Icon m_icon;
    Tx m_titleText;
    Tx m_subtitleText;
    QLabel* m_badge;
    QLabel* m_title;
    QLabel* m_subtitle;
    QLabel* m_chevron;
};
