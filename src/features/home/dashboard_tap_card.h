#pragma once

#include "widgets/tappable_strip.h"

#include <functional>

// A rounded card of the dashboard that runs its action when clicked (or Enter/Space with the
// focus); without an action it is a plain card with no pointing hand.
class DashboardTapCard : public TappableStrip {
    Q_OBJECT
public:
    explicit DashboardTapCard(std::function<void()> onTap = {}, QWidget* parent = nullptr);

    void setOnTap(std::function<void()> onTap);
    bool isTappable() const { return bool(m_onTap); }
    // The card's tint: its border and a faint fill in this colour; none for the plain card.
    void setTint(const QColor& color);

protected:
    void activate() override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    std::function<void()> m_onTap;
    QColor m_tint;
};
