#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QPdfDocument>
#include <QString>

// A PDF made by the app, read back with Qt PDF: its pages, the text of a page, and its first and
// last pages saved as PNG beside the screenshots ("<name>_page<n>.png") to be looked at.
class PdfPages {
public:
    explicit PdfPages(const QByteArray& pdf);
    static QByteArray readFile(const QString& path);

    int count() const { return m_doc.pageCount(); }
    QString text(int page);
    // The page's text without any white space. Qt PDF (PDFium) takes a page whose text covers
    // little of its width (pictures hold the Myanmar names) for vertical writing and splits its
    // text into single letters; compare against texts with their spaces removed there.
    QString flatText(int page);
    QSizeF pageSize(int page) const { return m_doc.pagePointSize(page); }
    // The page drawn at dpi pixels an inch, as RGB32; a null image when there is no such page.
    QImage render(int page, double dpi);
    // Saves the first and the last page at 1.5 pixels a point; answers the paths.
    QStringList savePngs(const QString& name);
    const QByteArray& bytes() const { return m_bytes; }

private:
    QByteArray m_bytes;
    QBuffer m_buffer;
    QPdfDocument m_doc;
};
