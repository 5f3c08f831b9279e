#include "widgets/field_label_metrics.h"

#include "core/theme/app_fonts.h"

#include <QFontMetrics>

FieldLabelMetrics::FieldLabelMetrics(const QFont& fieldFont, const QString& label) : m_labelFont(fieldFont)
{
    m_labelFont.setPixelSize(kLabelPixelSize);
    m_labelFont.setWeight(QFont::DemiBold);
    m_labelFont.setLetterSpacing(QFont::PercentageSpacing, 100);  // a field may space its own text out
    // A Latin label keeps its own short line; a Myanmar one takes the room its marks need.
    const QFontMetrics own(m_labelFont);
    const bool myanmar = AppFonts::hasMyanmar(label);
    const int ascent = myanmar ? AppFonts::lineAscent(m_labelFont) : own.ascent();
    const int descent = myanmar ? AppFonts::lineDescent(m_labelFont) : own.descent();
    m_labelBaseline = kLabelTop + ascent;
    m_textTop = label.isEmpty() ? 0 : m_labelBaseline + descent + kGap;
    m_textLine = AppFonts::lineHeight(fieldFont);
}
