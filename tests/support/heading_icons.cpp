#include "support/heading_icons.h"

#include "core/theme/color_math.h"
#include "widgets/line_icon_view.h"

#include <QImage>
#include <QCoreApplication>
#include <QLabel>
#include <QScrollArea>
#include <QTest>
#include <QWidget>

namespace {

bool isPictograph(char32_t c) { return (c >= 0x2600 && c <= 0x27BF) || (c >= 0x1F000 && c <= 0x1FAFF); }

// The strongest contrast between a pixel of the icon and the colour of its corner.
double iconContrast(LineIconView* icon)
{
    // Scrolled into view, then measured once the scroll has settled and the icon lies wholly
    // inside the window's picture (a page still laying out may move it after the first scroll).
    for (int attempt = 0; attempt < 40; ++attempt) {
        for (QWidget* w = icon->parentWidget(); w; w = w->parentWidget())
            if (auto* scroll = qobject_cast<QScrollArea*>(w))
                scroll->ensureWidgetVisible(icon);
        QTest::qWait(attempt == 0 ? 0 : 50);
        const QImage shot = icon->window()->grab().toImage();
        const QRect rect(icon->mapTo(icon->window(), QPoint(0, 0)), icon->size());
        if (shot.rect().contains(QRect(rect.topLeft() * shot.devicePixelRatio(), rect.size() * shot.devicePixelRatio())))
            return markContrast(shot, rect);
    }
    return 1.0;
}

} // namespace

double markContrast(const QImage& shot, const QRect& rect)
{
    const QColor ground = shot.pixelColor(rect.topLeft());
    double best = 1.0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            best = std::max(best, ColorMath::contrast(ground, shot.pixelColor(x, y)));
    return best;
}

QStringList headingIconFaults(QWidget* page, const QStringList& titles)
{
    QStringList faults;
    for (const QString& title : titles) {
        // Asked afresh for each title: a page may rebuild its parts while the icons are measured.
        const QList<QLabel*> labels = page->findChildren<QLabel*>();
        QLabel* heading = nullptr;
        for (QLabel* label : labels)
            if (label->text().contains(title) && label->isVisibleTo(page))
                heading = label;
        if (!heading) {
            faults << title + QStringLiteral(": no heading");
            continue;
        }
        for (char32_t c : heading->text().toUcs4())
            if (isPictograph(c))
                faults << title + QStringLiteral(": pictograph U+%1 in the text").arg(uint(c), 4, 16, QLatin1Char('0'));
        auto* icon = heading->parentWidget() ? heading->parentWidget()->findChild<LineIconView*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
        if (!icon || !icon->isVisibleTo(page)) {
            faults << title + QStringLiteral(": no icon beside it");
            continue;
        }
        const double contrast = iconContrast(icon);
        if (contrast < 3.0)
            faults << title + QStringLiteral(": icon contrast %1").arg(contrast, 0, 'f', 2);
    }
    return faults;
}
