#pragma once

#include "widgets/line_icons.h"

#include <QPushButton>

#include <optional>

// The choice chip of the settings page: a rounded pill that shows whether its value is the
// current one (accent-tinted fill, accent label and border) and runs its action on every click,
// the selected chip included; nothing is ever deselected by a click.
class ChoiceChip : public QPushButton {
    Q_OBJECT
public:
    explicit ChoiceChip(QWidget* parent = nullptr, std::optional<LineIcons::Icon> icon = std::nullopt);

    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    // Picks the colours again from the theme in force.
    void restyle();

private:
    std::optional<LineIcons::Icon> m_icon;
    bool m_selected = false;
};
