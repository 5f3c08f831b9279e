/*
 * Holds the built-in looks as one table that pairs a display name with complete theme settings. A
 * small helper turns each row's packed colour numbers into colour objects, and the accessor builds
 * the list once and then hands out the same one. A light row and the dark row after it share a
 * name, so a name alone does not identify a look.
 */
#include "core/theme/app_theme_preset.h"

namespace {

// The colours come in the order page, card, accent; all three are plain numbers, so a swapped pair
// would still compile.
AppThemePreset preset(const char* name, AppBrightness brightness, QRgb bg, QRgb card, QRgb accent)
{
    // fromRgba keeps the top byte as alpha: 0xFFF4F1EA gives alpha 255, red 244, green 241, blue
    // 234. A row written without the leading FF would be fully transparent.
    return {QString::fromUtf8(name),
            AppThemeSettings(brightness, QColor::fromRgba(bg), QColor::fromRgba(card), QColor::fromRgba(accent))};
}

} // namespace

const QList<AppThemePreset>& appThemePresets()
{
    using B = AppBrightness;
    // Built on the first call and kept until the program ends, so callers may hold the reference.
    static const QList<AppThemePreset> presets{
        preset("Classic ledger", B::light, 0xFFF4F1EA, 0xFFFFFFFF, 0xFF1F3A5F),
        preset("Classic ledger", B::dark, 0xFF10202F, 0xFF1B2E42, 0xFFD4AF37),
        preset("Soft sage", B::light, 0xFFF3F5F1, 0xFFFFFFFF, 0xFF4A6B5A),
        preset("Soft sage", B::dark, 0xFF1B2420, 0xFF243530, 0xFF7FBE9E),
        preset("Slate blue-grey", B::light, 0xFFEEF1F5, 0xFFFFFFFF, 0xFF3B5972),
        preset("Slate blue-grey", B::dark, 0xFF16202B, 0xFF1F2C3A, 0xFF6FA1C4),
        preset("Warm terracotta", B::light, 0xFFF6F1E9, 0xFFFFFFFF, 0xFFA85C42),
        preset("Warm terracotta", B::dark, 0xFF241B16, 0xFF322520, 0xFFD98A6A),
        preset("Muted plum", B::light, 0xFFF5F0F1, 0xFFFFFFFF, 0xFF6B3F54),
        preset("Muted plum", B::dark, 0xFF1F1620, 0xFF2B1F2C, 0xFFC77FA0),
        preset("Charcoal & bronze", B::light, 0xFFF3F1EC, 0xFFFFFFFF, 0xFF9C6B30),
        preset("Charcoal & bronze", B::dark, 0xFF1C1814, 0xFF2A241D, 0xFFD99B4E),
        preset("Ocean teal", B::light, 0xFFEDF4F3, 0xFFFFFFFF, 0xFF25626E),
        preset("Ocean teal", B::dark, 0xFF0F2226, 0xFF163136, 0xFF5FB8C4),
        preset("Soft lavender-grey", B::light, 0xFFF2F1F5, 0xFFFFFFFF, 0xFF5B5470),
        preset("Soft lavender-grey", B::dark, 0xFF1C1A24, 0xFF272432, 0xFFA79BC4),
        preset("Ruby & sand", B::light, 0xFFFFCC99, 0xFFFFFFFF, 0xFF990000),
        preset("Ruby & sand", B::dark, 0xFF4A0000, 0xFF990000, 0xFFFFCC99),
        preset("Black & orange yellow", B::light, 0xFFFDBF2D, 0xFFFFFFFF, 0xFF000000),
        preset("Black & orange yellow", B::dark, 0xFF000000, 0xFF1A1A1A, 0xFFFDBF2D),
    };
    return presets;
}
