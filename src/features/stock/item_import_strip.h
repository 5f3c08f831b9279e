#pragma once

#include <QFrame>

class QLabel;
class QProgressBar;
class QPushButton;

// The line at the top of the Stock tab while an import writes its items: a bar filled to the
// items done, "Adding done of total…" and a Stop button that ends the writes before the next
// item. It follows the import's published progress and stands over nothing: the member may leave
// the tab (to sell, say) and find it there again until the import has ended. Hidden otherwise.
class ItemImportStrip : public QFrame {
    Q_OBJECT
public:
    explicit ItemImportStrip(QWidget* parent = nullptr);

    QProgressBar* bar() const { return m_bar; }
    QLabel* label() const { return m_label; }
    QPushButton* stopButton() const { return m_stop; }

private:
    void showProgress();
    void restyle();

    QProgressBar* m_bar;
    QLabel* m_label;
    QPushButton* m_stop;
};
