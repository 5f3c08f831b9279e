#pragma once

#include "widgets/line_icons.h"

#include <QFrame>

class ProgressCircle;
class QGraphicsOpacityEffect;
class QLabel;

// A tappable row of the backup pages: an icon in a tinted circle, a title, a subtitle and a
// chevron. While disabled it is drawn at half opacity without its chevron; while busy a small
// progress circle takes the chevron's place.
class BackupTile : public QFrame {
    Q_OBJECT
public:
    BackupTile(LineIcons::Icon icon, QWidget* parent = nullptr);

    void setTexts(const QString& title, const QString& subtitle);
    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }
    QString title() const;
    QString subtitle() const;
    void click();

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void restyle();
    void showState();

    LineIcons::Icon m_iconKind;
    QLabel* m_icon;
    QLabel* m_title;
    QLabel* m_subtitle;
    QLabel* m_chevron;
    ProgressCircle* m_spinner;
    QGraphicsOpacityEffect* m_fade;
    bool m_busy = false;
};
