/*
 * Fills a scroll area with the requested number of placeholder rows, a negative count giving none,
 * and keeps them at the top with a stretch below.
 */
#include "widgets/skeleton_list_page.h"

#include "widgets/skeleton_list_tile.h"

#include <QVBoxLayout>

SkeletonListPage::SkeletonListPage(int rowCount, bool padded, bool threeLine, QWidget* parent)
    : QScrollArea(parent), m_rowCount(qMax(0, rowCount))
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(content);
    const int pad = padded ? 16 : 0;
    column->setContentsMargins(pad, pad, pad, pad);
    // The tiles bring their own gap, so the layout adds none.
    column->setSpacing(0);
    for (int i = 0; i < m_rowCount; ++i)
        column->addWidget(new SkeletonListTile(threeLine, content));
    column->addStretch(1);
    setWidget(content);
    viewport()->setAutoFillBackground(false);
}
