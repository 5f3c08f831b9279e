#include "core/theme/theme_icons.h"

#include <QFile>
#include <QTemporaryDir>

QString ThemeIcons::arrowPath(Arrow arrow, const QColor& color)
{
    static QTemporaryDir folder;
    if (!folder.isValid())
        return {};
    const QRgb rgb = color.rgba();
    const QString name = QStringLiteral("%1-%2.svg")
                             .arg(arrow == Arrow::Down ? QStringLiteral("down") : QStringLiteral("up"))
                             .arg(rgb, 8, 16, QLatin1Char('0'));
    const QString path = folder.filePath(name);
    if (!QFile::exists(path)) {
        // A plain chevron, 12 x 12.
        const QString points = arrow == Arrow::Down ? QStringLiteral("2.5,4.5 6,8 9.5,4.5") : QStringLiteral("2.5,7.5 6,4 9.5,7.5");
        const QString svg = QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"12\" height=\"12\" viewBox=\"0 0 12 12\">"
                                           "<polyline points=\"%1\" fill=\"none\" stroke=\"rgb(%2,%3,%4)\" stroke-opacity=\"%5\" "
                                           "stroke-width=\"1.6\" stroke-linecap=\"round\" stroke-linejoin=\"round\"/></svg>")
                                .arg(points)
                                .arg(qRed(rgb))
                                .arg(qGreen(rgb))
                                .arg(qBlue(rgb))
                                .arg(qAlpha(rgb) / 255.0, 0, 'f', 3);
        QFile file(path + QStringLiteral(".part"));
        if (!file.open(QIODevice::WriteOnly) || file.write(svg.toUtf8()) < 0)
            return {};
        file.close();
        if (!file.rename(path) && !QFile::exists(path))
            return {};
    }
    return path;
}
