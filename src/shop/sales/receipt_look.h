#pragma once

#include <QColor>
#include <QString>

// What the receipt preview draws: the shop card's unsaved values, read at every redraw.
struct ReceiptLook {
    QString shopName;
    QString tagline;
    QString phone;
    QString address;
    QString taxId;
    QString footer;
    QString socialLine;
    QString primaryHex = QStringLiteral("001F3F");
    QString accentHex = QStringLiteral("D4AF37");
    bool showWatermark = true;
    bool showBorder = true;
    bool showTagline = true;
    int paperWidth = 80;
    QString fontScale = QStringLiteral("normal");
    QString currencySymbol;  // the currency input as typed
    QString currencyPosition = QStringLiteral("suffix");

    // The text scale: 0.85 for "compact", 1.15 for "large", 1.0 otherwise.
    double scale() const;
    // 190 px for 58 mm paper, 240 px for any other width.
    int widthPx() const;
    // An amount as the preview shows it: grouped digits (Burmese while that setting is on) with the
    // typed symbol (trimmed; "MMK" when blank) directly before it for "prefix", else after a space.
    QString money(qint64 amount) const;
    // The two colours; a value that is not six hex digits shows the default colour.
    QColor primary() const;
    QColor accent() const;
};
