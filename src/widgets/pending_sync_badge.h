#pragma once

#include "ground/row.h"

#include <QWidget>

// The small "Not synced" pill beside a list row whose write still waits in the outbox on this
// device. It shows nothing for a row that is not pending. The tooltip explains what it means.
class PendingSyncBadge : public QWidget {
    Q_OBJECT
public:
    explicit PendingSyncBadge(const Row& row = {}, QWidget* parent = nullptr);

    void setRow(const Row& row);
    // True exactly when the row's _pending value is the boolean true.
    static bool isPending(const Row& row);
    bool pending() const { return m_pending; }
    QString text() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void retranslate();
    QFont labelFont() const;

    bool m_pending = false;
};
