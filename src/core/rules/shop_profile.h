#pragma once

#include "core/rules/business_type.h"
#include "ground/row.h"

#include <QString>

#include <optional>

// The current shop's profile: the one shop_profile row of the member's shop. Immutable; the
// default profile (no shop id) stands in until the first load.
class ShopProfile {
public:
    std::optional<QString> shopId;
    QString shopName = QStringLiteral("My Shop");
    QString tagline;
    std::optional<QString> phone;
    std::optional<QString> address;
    std::optional<QString> logoPath;
    BusinessType businessType = BusinessType::general;
    std::optional<QString> businessTypeCustomLabel;
    QString receiptPrimaryColor = QStringLiteral("001F3F");  // RRGGBB
    QString receiptAccentColor = QStringLiteral("D4AF37");
    double defaultWholesalePercent = 10.0;
    std::optional<QString> receiptFooterMessage;
    std::optional<QString> taxId;
    std::optional<QString> socialLine;
    bool receiptShowWatermark = true;
    bool receiptShowBorder = true;
    bool receiptShowTagline = true;
    int receiptPaperWidth = 80;                          // millimetres
    QString receiptFontScale = QStringLiteral("normal");  // "compact", "normal" or "large"
    int defaultAlertQty = 5;
    QString currencySymbol = QStringLiteral("MMK");
    QString currencyPosition = QStringLiteral("suffix");  // "prefix" or "suffix"
    int monthStartDay = 1;                               // 1..28

    // Reads a shop_profile row. Blank names, colours, scale and symbol fall back to the defaults;
    // optional texts are trimmed (empty stays empty); numbers are truncated, the month start day
    // clamped to 1..28. A text where a number or a bool is due throws ArgumentError.
    static ShopProfile fromRow(const Row& row);

    // Values to lay over a profile; an absent value keeps the profile's own. The shop id is
    // always kept.
    struct Changes {
        std::optional<QString> shopName;
        std::optional<QString> tagline;
        std::optional<QString> phone;
        std::optional<QString> address;
        std::optional<QString> logoPath;
        std::optional<BusinessType> businessType;
        std::optional<QString> businessTypeCustomLabel;
        std::optional<QString> receiptPrimaryColor;
        std::optional<QString> receiptAccentColor;
        std::optional<double> defaultWholesalePercent;
        std::optional<QString> receiptFooterMessage;
        std::optional<QString> taxId;
        std::optional<QString> socialLine;
        std::optional<bool> receiptShowWatermark;
        std::optional<bool> receiptShowBorder;
        std::optional<bool> receiptShowTagline;
        std::optional<int> receiptPaperWidth;
        std::optional<QString> receiptFontScale;
        std::optional<int> defaultAlertQty;
        std::optional<QString> currencySymbol;
        std::optional<QString> currencyPosition;
        std::optional<int> monthStartDay;
    };
    ShopProfile copyWith(const Changes& changes) const;

    bool operator==(const ShopProfile& other) const = default;
};
