#pragma once

#include "l10n/tx.h"

#include <QIcon>
#include <QWidget>

class QVariantAnimation;

// One item of the navigation bar: a capsule with the icon, and when selected a tinted fill and
// its label growing out from the icon's side. Every change of size, space and colour animates
// over 380 ms, the label's width over 320 ms (both ease-out-cubic). The bar paints the glow of
// the selected pill behind it.
class NavPill : public QWidget {
    Q_OBJECT
public:
    NavPill(const QIcon& icon, const Tx& label, QWidget* parent = nullptr);

    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    void setCompact(bool compact);
    bool isCompact() const { return m_compact; }
    QString labelText() const { return m_label.text(); }
    // 0 (unselected) to 1 (selected), animated.
    double selection() const { return m_selection; }
    // 0 (no label) to 1 (label fully shown), animated.
    double labelReveal() const { return m_reveal; }
    bool isAnimating() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    void clicked();
    // A frame of its animation was drawn.
    void changed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QFont labelFont() const;
    int iconSize() const { return m_compact ? 18 : 21; }
    double labelGap() const { return m_compact ? 6 : 8; }

    QIcon m_icon;
    Tx m_label;
    bool m_selected = false;
    bool m_compact = false;
    double m_selection = 0;
    double m_reveal = 0;
    QVariantAnimation* m_selectionAnim;
    QVariantAnimation* m_revealAnim;
};
