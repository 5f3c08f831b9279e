#pragma once

#include <QString>
#include <QStringList>

class QImage;
class QRect;
class QWidget;

// The strongest contrast between any pixel of rect in shot and the colour at its top-left corner
// (what a mark drawn there sits on).
double markContrast(const QImage& shot, const QRect& rect);

// Checks the headings of a shown page: each heading named in titles is a label whose text holds
// no pictograph (the fonts the app ships with have none, so one shows as an empty box) and stands
// beside a drawn line icon that reads against what is behind it (3:1 or more). The faults found,
// one a line; empty when all is well.
QStringList headingIconFaults(QWidget* page, const QStringList& titles);
