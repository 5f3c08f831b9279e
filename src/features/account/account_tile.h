#pragma once

#include <QPixmap>
#include <QWidget>

class QLabel;
class ProgressCircle;

// One action of the account page: a card-coloured row with a leading icon, a title in the accent
// colour, a subtitle and a chevron at the end (or a small progress ring while its action runs,
// when a tap does nothing).
class AccountTile : public QWidget {
    Q_OBJECT
public:
    explicit AccountTile(QWidget* parent = nullptr);

    void setIcon(const QPixmap& icon);
    void setTexts(const QString& title, const QString& subtitle);
    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }
    QString title() const;
    QString subtitle() const;

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void recolour();

    QLabel* m_icon;
    QLabel* m_title;
    QLabel* m_subtitle;
    QLabel* m_chevron;
    ProgressCircle* m_progress;
    bool m_busy = false;
};
