#pragma once

#include <QWidget>

class QGraphicsOpacityEffect;
class QSequentialAnimationGroup;

// Wraps a list row so that rows arrive one after another: row i (clamped to 0..8) waits 45 × i ms,
// then fades in over 260 ms while rising from 12 px below its place. Runs once, on first show.
class Entrance : public QWidget {
    Q_OBJECT
public:
    Entrance(int index, QWidget* child, QWidget* parent = nullptr);

    static int delayFor(int index);
    static int totalDurationFor(int index) { return delayFor(index) + 260; }

    QWidget* child() const { return m_child; }
    // Progress 0..1 of the fade and rise (after the wait).
    double progress() const { return m_progress; }
    bool isFinished() const { return m_done; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // A row whose text wraps is as tall as it needs at the width it gets.
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void place();

    QWidget* m_child;
    QGraphicsOpacityEffect* m_opacity;
    QSequentialAnimationGroup* m_group;
    int m_index;
    double m_progress = 0;
    bool m_started = false;
    bool m_done = false;
};
