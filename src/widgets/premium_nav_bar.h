#pragma once

#include "widgets/premium_nav_item.h"

#include <QList>
#include <QWidget>

#include <functional>

class NavPill;

// The home shell's bottom bar on narrow windows: one floating capsule of the card colour holding
// a pill per item, the free space spread between them. The bar turns compact (smaller pills)
// when the width per item is below 52 px. A click on a pill (or Enter/Space) reports its index
// through onSelected and itemSelected; the owner then sets the selected index (the bar does not
// move its selection by itself).
class PremiumNavBar : public QWidget {
    Q_OBJECT
public:
    PremiumNavBar(const QList<PremiumNavItem>& items, int selectedIndex, std::function<void(int)> onSelected = {},
                  QWidget* parent = nullptr);

    void setSelectedIndex(int index);
    int selectedIndex() const { return m_selected; }
    void setOnSelected(std::function<void(int)> onSelected) { m_onSelected = std::move(onSelected); }
    bool isCompact() const { return m_compact; }
    const QList<NavPill*>& pills() const { return m_pills; }
    // True when a bar of itemCount items is compact at that total width.
    static bool compactFor(int width, int itemCount);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void itemSelected(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyStyle();
    void choose(int index);

    QList<NavPill*> m_pills;
    int m_selected;
    bool m_compact = false;
    std::function<void(int)> m_onSelected;
};
