#pragma once

#include "l10n/tx.h"

#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;

// What a page shows when its data could not be read: the failure in the danger colour and a
// "Try again" button, centred; nothing at all (no gap in the layout) while there is no failure.
// A read that failed is never shown as empty data, so every page that loads uses this.
class LoadErrorPanel : public QWidget {
    Q_OBJECT
public:
    explicit LoadErrorPanel(QWidget* parent = nullptr);

    // Shows the failure, or hides the panel when there is none. Also rewords the button in the
    // current language and takes the current theme's danger colour, so a page calls it on refresh.
    void setError(const std::optional<Tx>& error);

    QLabel* label() const { return m_label; }
    QPushButton* retryButton() const { return m_retry; }

signals:
    void retryRequested();

private:
    QLabel* m_label = nullptr;
    QPushButton* m_retry = nullptr;
};
