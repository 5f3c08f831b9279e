#include "core/theme/app_fonts.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>

#include <cmath>
#include <optional>

QStringList AppFonts::myanmarFamilies()
{
#ifdef Q_OS_WIN
    return {QStringLiteral("Myanmar Text"), QStringLiteral("Noto Sans Myanmar"), QStringLiteral("Padauk")};
#else
    return {QStringLiteral("Noto Sans Myanmar"), QStringLiteral("Padauk"), QStringLiteral("Myanmar Text")};
#endif
}

QString AppFonts::latinFamily()
{
    // The system's UI font is often named by an alias ("Sans Serif" on Linux) that is no
    // installed family: in a family list Qt skips it, and the Myanmar family would become the
    // first one, giving English text its tall line height. Take the family it resolves to.
    const QFont system = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    const QStringList installed = QFontDatabase::families();
    const auto usable = [&](const QString& family) {
        return !family.isEmpty() && installed.contains(family, Qt::CaseInsensitive) &&
               !myanmarFamilies().contains(family, Qt::CaseInsensitive) &&
               !family.contains(QLatin1String("Myanmar"), Qt::CaseInsensitive);
    };
    // QFontDatabase lists the alias too; the family it resolves to is the real one.
    const QString resolved = QFontInfo(system).family();
    if (usable(resolved))
        return resolved;
    for (const char* fallback : {"Segoe UI", "Noto Sans", "DejaVu Sans", "Liberation Sans", "Arial"}) {
        const QString family = QString::fromLatin1(fallback);
        if (usable(family))
            return family;
    }
    return system.family();
}

QStringList AppFonts::familyList()
{
    QStringList families{latinFamily()};
    const QStringList installed = QFontDatabase::families();
    QStringList myanmar;
    for (const QString& family : myanmarFamilies()) {
        if (installed.contains(family, Qt::CaseInsensitive))
            myanmar << family;
    }
    families << (myanmar.isEmpty() ? myanmarFamilies() : myanmar);
    return families;
}

bool AppFonts::hasMyanmar(const QString& text)
{
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if ((u >= 0x1000 && u <= 0x109F) || (u >= 0xAA60 && u <= 0xAA7F) || (u >= 0xA9E0 && u <= 0xA9FF))
            return true;
    }
    return false;
}

void AppFonts::setSpacingFor(QFont& font, double spacing, const QString& text)
{
    font.setLetterSpacing(QFont::AbsoluteSpacing, hasMyanmar(text) ? 0.0 : spacing);
}

QFont AppFonts::uiFont(double textScale)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setFamilies(familyList());
    font.setPixelSize(scaledPixels(kBasePixelSize, textScale));
    return font;
}

int AppFonts::scaledPixels(double pixels, double textScale)
{
    return qMax(1, static_cast<int>(std::lround(pixels * textScale)));
}

namespace {

// The font's metrics in the Myanmar family it falls back to, when one is installed.
std::optional<QFontMetrics> myanmarMetrics(const QFont& font)
{
    const QStringList installed = QFontDatabase::families();
    for (const QString& family : AppFonts::myanmarFamilies()) {
        if (installed.contains(family, Qt::CaseInsensitive)) {
            QFont myanmar = font;
            myanmar.setFamilies({family});
            return QFontMetrics(myanmar);
        }
    }
    return std::nullopt;
}

}  // namespace

int AppFonts::lineAscent(const QFont& font)
{
    const int own = QFontMetrics(font).ascent();
    const auto myanmar = myanmarMetrics(font);
    return myanmar ? qMax(own, myanmar->ascent()) : own;
}

int AppFonts::lineDescent(const QFont& font)
{
    const int own = QFontMetrics(font).descent();
    const auto myanmar = myanmarMetrics(font);
    return myanmar ? qMax(own, myanmar->descent()) : own;
}

QFont AppFonts::scaled(QFont font, double factor)
{
    if (font.pixelSize() > 0)
        font.setPixelSize(qMax(1, static_cast<int>(std::lround(font.pixelSize() * factor))));
    else if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * factor);
    return font;
}
