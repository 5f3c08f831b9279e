#pragma once

#include <QMainWindow>

class QStackedWidget;

// The one top-level window; pages are stacked inside it.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    QStackedWidget* pages() const { return m_pages; }

private:
    QStackedWidget* m_pages;
};
