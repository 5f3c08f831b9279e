/*
 * Makes the label's font bold and larger, once, at construction.
 */
#include "widgets/page_title_label.h"

PageTitleLabel::PageTitleLabel(QWidget* parent) : QLabel(parent)
{
    QFont title = font();
    title.setBold(true);
    // pointSizeF() is -1 for a font sized in pixels; 10 points become 13.
    if (title.pointSizeF() > 0)
        title.setPointSizeF(title.pointSizeF() * 1.3);
    else
        title.setPixelSize(22);
    setFont(title);
}
