#pragma once

#include <QStringList>

class QWidget;

// Finds text cut by its own widget: every shown label under root whose text needs more room than
// the label has (a wrapped label taller than its height at its width, a one-line label wider or
// taller than its contents), and every shown calendar grid whose last row or column ends outside
// its viewport. Answers one line per fault ("objectName/text: need WxH, have WxH").
namespace TextFit {
QStringList clipped(QWidget* root);
}
