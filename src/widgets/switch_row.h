#pragma once

#include <QAbstractButton>

class QLabel;

// A settings row: a title (and an optional subtitle under it) with an on/off switch at its end.
// The whole row toggles on a click or Space; clicked(bool) tells what the member chose.
class SwitchRow : public QAbstractButton {
    Q_OBJECT
public:
    explicit SwitchRow(QWidget* parent = nullptr);

    void setTitle(const QString& title);
    void setSubtitle(const QString& subtitle);  // empty hides it
    QLabel* titleLabel() const { return m_title; }
    QLabel* subtitleLabel() const { return m_subtitle; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }

private:
    void place();
    void recolour();

    QLabel* m_title;
    QLabel* m_subtitle;
};
