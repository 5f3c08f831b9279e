#pragma once

#include <QWidget>

// A card-coloured rounded box that holds skeleton placeholders.
class SkeletonCard : public QWidget {
    Q_OBJECT
public:
    explicit SkeletonCard(int radius, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_radius;
};
