#pragma once

#include <QLabel>
#include <QStringList>

// A word-wrapped label whose Myanmar text breaks between syllables. The toolkit's own wrapping
// breaks Myanmar between any two letter clusters (ထ|ည့်) and may start a line with "။"; for plain
// text holding Myanmar letters this label fills its lines itself (LineFill) and paints them.
// Text without Myanmar letters, rich text and selectable text are laid out by QLabel as usual.
// Use it wherever a QLabel would get setWordWrap(true); without word wrap it is a plain QLabel.
class WrapLabel : public QLabel {
    Q_OBJECT
public:
    explicit WrapLabel(QWidget* parent = nullptr);
    explicit WrapLabel(const QString& text, QWidget* parent = nullptr);

    // True while this label lays out its text itself.
    bool fillsOwnLines() const;
    // The lines shown at a width of the text area (what is painted when fillsOwnLines()).
    QStringList linesAt(int textWidth) const;
    // The size the text needs within a text area of textWidth.
    QSize textSizeAt(int textWidth) const;

    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Laid {
        int width = -1;
        QStringList lines;
        QSize size;
    };
    const Laid& laidAt(int textWidth) const;
    int horizontalRoom() const;
    int verticalRoom() const;

    mutable QString m_laidText;
    mutable QFont m_laidFont;
    mutable QList<Laid> m_laid;  // the last few widths asked for
};
