#pragma once

#include "shop/sales/receipt_look.h"

#include <QStringList>
#include <QWidget>

class QPainter;

// A small mock receipt drawn from the shop card's unsaved values, so the look can be judged
// before it is saved. A picture on screen only; the printed receipt reads the saved profile.
// As wide as the paper asks (190 or 240 px) and as tall as its content.
class ReceiptPreview : public QWidget {
    Q_OBJECT
public:
    explicit ReceiptPreview(QWidget* parent = nullptr);

    void setLook(const ReceiptLook& look);
    const ReceiptLook& look() const { return m_look; }

    // The texts drawn at the last layout, top to bottom (for checks and tests).
    const QStringList& drawnTexts() const { return m_texts; }
    // Where the total bar stands and the colours of its amount and fill.
    QRectF totalBar() const { return m_totalBar; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Lays the receipt out and, with a painter, draws it; answers the height it needs.
    int layout(QPainter* painter);

    ReceiptLook m_look;
    QStringList m_texts;
    QRectF m_totalBar;
    int m_height = 0;
};
