#pragma once

#include <QFont>
#include <QString>

// Where a field that carries its label inside its top edge draws the label, and where the line
// of its text starts, so that the two never meet whatever script either is in: Myanmar marks
// reach far above and below Latin letters. The label is 12 px and semi-bold; the text line is as
// tall as the field's font needs for Myanmar, whatever the field shows now, so that a field does
// not change height while typing.
class FieldLabelMetrics {
public:
    static constexpr int kLabelPixelSize = 12;
    // The label's line starts this far below the field's top edge.
    static constexpr int kLabelTop = 5;
    // Clear rows between the label's line and the text's line.
    static constexpr int kGap = 2;

    FieldLabelMetrics(const QFont& fieldFont, const QString& label);

    const QFont& labelFont() const { return m_labelFont; }
    int labelBaseline() const { return m_labelBaseline; }
    // The first row of the text's line, and the rows it needs.
    int textTop() const { return m_textTop; }
    int textLineHeight() const { return m_textLine; }

private:
    QFont m_labelFont;
    int m_labelBaseline = 0;
    int m_textTop = 0;
    int m_textLine = 0;
};
