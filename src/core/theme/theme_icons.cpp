/*
 * Draws small stroked SVG pictures and answers with the path of each, writing a file only when its
 * name and colour are first asked for. The public methods just choose a name, a set of points and
 * a stroke width, while strokePicture() does the writing and returns an empty path on failure.
 */
#include "core/theme/theme_icons.h"

#include <QFile>
#include <QTemporaryDir>

namespace {

// Writes the picture (an SVG of 12 x 12 with one stroked polyline) once under name and colour;
// its path, or empty when the folder cannot be written.
QString strokePicture(const QString& name, const QString& points, const QColor& color, double width)
{
    static QTemporaryDir folder;
    if (!folder.isValid())
        return {};
    const QRgb rgb = color.rgba();
    // The colour goes in as eight hex digits, alpha first, so an opaque red tick is
    // "check-ffff0000.svg". Points and width are not part of the name, so one name must keep one
    // shape.
    const QString path = folder.filePath(QStringLiteral("%1-%2.svg").arg(name).arg(rgb, 8, 16, QLatin1Char('0')));
    if (!QFile::exists(path)) {
        // SVG takes the alpha as a fraction: 128 becomes 128 / 255, written 0.502.
        const QString svg = QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"12\" height=\"12\" viewBox=\"0 0 12 12\">"
                                           "<polyline points=\"%1\" fill=\"none\" stroke=\"rgb(%2,%3,%4)\" stroke-opacity=\"%5\" "
                                           "stroke-width=\"%6\" stroke-linecap=\"round\" stroke-linejoin=\"round\"/></svg>")
                                .arg(points)
                                .arg(qRed(rgb))
                                .arg(qGreen(rgb))
                                .arg(qBlue(rgb))
                                .arg(qAlpha(rgb) / 255.0, 0, 'f', 3)
                                .arg(width);
        // Written under a side name and renamed when done, so a file found at the final path was
        // completed.
        QFile file(path + QStringLiteral(".part"));
        if (!file.open(QIODevice::WriteOnly) || file.write(svg.toUtf8()) < 0)
            return {};
        file.close();
        // QFile::rename() never overwrites, so a picture already standing there is used instead.
        if (!file.rename(path) && !QFile::exists(path))
            return {};
    }
    return path;
}

} // namespace

QString ThemeIcons::arrowPath(Arrow arrow, const QColor& color)
{
    // A plain chevron.
    return arrow == Arrow::Down ? strokePicture(QStringLiteral("down"), QStringLiteral("2.5,4.5 6,8 9.5,4.5"), color, 1.6)
                                : strokePicture(QStringLiteral("up"), QStringLiteral("2.5,7.5 6,4 9.5,7.5"), color, 1.6);
}

QString ThemeIcons::checkPath(const QColor& color)
{
    return strokePicture(QStringLiteral("check"), QStringLiteral("2.5,6.3 5,8.8 9.5,3.5"), color, 1.8);
}
