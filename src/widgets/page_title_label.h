#pragma once

#include <QLabel>

// The bold title at the head of a page, a third larger than the body text.
class PageTitleLabel : public QLabel {
    Q_OBJECT
public:
    explicit PageTitleLabel(QWidget* parent = nullptr);
};
