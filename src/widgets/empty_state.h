#pragma once

#include <QIcon>
#include <QWidget>

class QLabel;
class QVariantAnimation;

// Shown in place of an empty list: a tinted circle with an icon, a title and an optional subtitle.
// The circle grows into place the first time the placeholder is shown.
class EmptyState : public QWidget {
    Q_OBJECT
public:
    EmptyState(const QIcon& icon, const QString& title, const QString& subtitle = {}, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    void setSubtitle(const QString& subtitle);
    // Without the circle and its icon: the title and subtitle alone, for a short place. The circle
    // also steps aside by itself while the place is too short for it above the texts.
    void setIconShown(bool shown);
    bool isIconShown() const;
    QString title() const;
    QString subtitle() const;
    // The circle's current scale (0.7 while waiting to be shown, 1.0 once grown).
    double circleScale() const { return m_scale; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void applyColors();
    void fitCircle();
    int heightWithCircle(int width) const;

    QIcon m_icon;
    QWidget* m_circleSlot;
    QLabel* m_title;
    QLabel* m_subtitle;
    QVariantAnimation* m_grow;
    double m_scale = 0.7;
    bool m_shown = false;
    bool m_iconWanted = true;
};
