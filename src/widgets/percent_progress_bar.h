#pragma once

#include <QColor>
#include <QFont>
#include <QWidget>

#include <optional>

class QVariantAnimation;

// A rounded bar with its per-cent label to the right. The bar animates to a new value; values
// outside 0..1 are clamped and a value that is not a number counts as 0.
class PercentProgressBar : public QWidget {
    Q_OBJECT
public:
    PercentProgressBar(double value, const QColor& color, int height, QWidget* parent = nullptr);

    void setValue(double value);
    // The clamped value the bar moves to.
    double target() const { return m_target; }
    // The fraction drawn now.
    double shownValue() const { return m_shown; }
    // The label drawn now: the whole part of the shown fraction × 100 and "%".
    QString labelText() const;

    void setColor(const QColor& color);
    void setBackgroundColor(const std::optional<QColor>& color);
    void setLabelFont(const std::optional<QFont>& font);
    void setLabelWidth(int width);
    // The label's colour; by default the bar's colour.
    void setLabelColor(const std::optional<QColor>& color);

    static double clampValue(double value);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont labelFont() const;

    QColor m_color;
    std::optional<QColor> m_background;
    std::optional<QFont> m_labelFont;
    int m_height;
    int m_labelWidth = 40;
    std::optional<QColor> m_labelColor;
    double m_target = 0;
    double m_shown = 0;
    QVariantAnimation* m_anim;
};
