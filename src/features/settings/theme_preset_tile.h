#pragma once

#include "core/theme/app_theme_preset.h"

#include <QAbstractButton>

// One theme choice of the settings page: a swatch of its page, card and accent colours, the
// preset's name and "Dark" or "Light"; an accent border and a check mark while it is in force.
class ThemePresetTile : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kWidth = 150;

    ThemePresetTile(AppThemePreset preset, QWidget* parent = nullptr);

    const AppThemePreset& preset() const { return m_preset; }
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    // 150 wide; as tall as the swatch, the longest preset name wrapped at that width and the
    // caption need at the current text size.
    QSize sizeHint() const override;

    // Where the name (wrapped) and the "Dark"/"Light" caption are drawn, and the caption's font.
    QRect nameRect() const;
    QRect captionRect() const;
    QFont captionFont() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    AppThemePreset m_preset;
    bool m_selected = false;
};
