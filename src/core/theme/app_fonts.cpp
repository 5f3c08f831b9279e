#include "core/theme/app_fonts.h"

#include <QFontDatabase>

#include <cmath>

QStringList AppFonts::myanmarFamilies()
{
#ifdef Q_OS_WIN
    return {QStringLiteral("Myanmar Text"), QStringLiteral("Noto Sans Myanmar"), QStringLiteral("Padauk")};
#else
    return {QStringLiteral("Noto Sans Myanmar"), QStringLiteral("Padauk"), QStringLiteral("Myanmar Text")};
#endif
}

QStringList AppFonts::familyList()
{
    QStringList families{QFontDatabase::systemFont(QFontDatabase::GeneralFont).family()};
    const QStringList installed = QFontDatabase::families();
    QStringList myanmar;
    for (const QString& family : myanmarFamilies()) {
        if (installed.contains(family, Qt::CaseInsensitive))
            myanmar << family;
    }
    families << (myanmar.isEmpty() ? myanmarFamilies() : myanmar);
    return families;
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
