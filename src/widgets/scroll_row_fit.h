#pragma once

#include <QObject>

class QScrollArea;

// Keeps a horizontally scrolling row (a QScrollArea whose widget is one row of buttons) as tall
// as its row plus its scroll bar, so the bar never covers the row's lower edge: at every text
// size and in either language, and as the row's contents change.
class ScrollRowFit : public QObject {
    Q_OBJECT
public:
    // Fits area now and whenever its row asks for another size.
    static void keep(QScrollArea* area);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit ScrollRowFit(QScrollArea* area);
    void fit();

    QScrollArea* m_area;
};
