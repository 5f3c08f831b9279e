#pragma once

#include "widgets/premium_nav_item.h"

#include <QList>
#include <QWidget>

#include <functional>

// The home shell's side rail on wide windows: a column of destinations on a transparent
// background, each an icon over its label (labels always shown). The selected one is in the
// accent with a tinted indicator behind its icon, the others in the secondary text colour.
// A click, or Up/Down then Enter/Space, reports the index through onSelected and itemSelected;
// the owner sets the selected index.
class PremiumNavRail : public QWidget {
    Q_OBJECT
public:
    PremiumNavRail(const QList<PremiumNavItem>& items, int selectedIndex, std::function<void(int)> onSelected = {},
                   QWidget* parent = nullptr);

    void setSelectedIndex(int index);
    int selectedIndex() const { return m_selected; }
    void setOnSelected(std::function<void(int)> onSelected) { m_onSelected = std::move(onSelected); }
    int count() const { return int(m_items.size()); }
    // The area of destination index, in the rail's coordinates.
    QRect destinationRect(int index) const;
    QString labelAt(int index) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    void itemSelected(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    int indexAt(const QPoint& pos) const;
    void choose(int index);
    QFont labelFont(bool selected) const;

    QList<PremiumNavItem> m_items;
    int m_selected;
    int m_hovered = -1;
    int m_focusIndex = 0;
    std::function<void(int)> m_onSelected;
};
