#pragma once

#include <QWidget>

// The loading placeholder of one list row: a card-coloured box holding a round avatar, two or
// three text bars and a trailing bar.
class SkeletonListTile : public QWidget {
    Q_OBJECT
public:
    explicit SkeletonListTile(bool threeLine = false, QWidget* parent = nullptr);
    bool threeLine() const { return m_threeLine; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_threeLine;
};
