#pragma once

#include "widgets/line_icons.h"

#include <QAbstractButton>

#include <optional>

class QLabel;
class ProgressCircle;

// A tappable card of the information pages: an optional icon, a title over a one-line subtitle
// and, at its end, a chevron (or a small progress ring while busy, when a tap does nothing).
class LinkTile : public QAbstractButton {
    Q_OBJECT
public:
    explicit LinkTile(std::optional<LineIcons::Icon> icon = std::nullopt, QWidget* parent = nullptr);

    void setTexts(const QString& title, const QString& subtitle);
    // An extra icon before the chevron (the "open in new" of a web link).
    void setTrailingIcon(std::optional<LineIcons::Icon> icon);
    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }
    QLabel* titleLabel() const { return m_title; }
    QLabel* subtitleLabel() const { return m_subtitle; }

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void nextCheckState() override {}

private:
    void place();
    void recolour();
    int textLeft() const { return m_icon ? 56 : 16; }

    std::optional<LineIcons::Icon> m_icon;
    std::optional<LineIcons::Icon> m_trailing;
    QLabel* m_title;
    QLabel* m_subtitle;
    ProgressCircle* m_ring;
    bool m_busy = false;
};
