/*
 * Loads a PDF from memory and reads text and pictures out of its pages, numbered from 0.
 */
#include "pdf_pages.h"

#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPdfSelection>

PdfPages::PdfPages(const QByteArray& pdf) : m_bytes(pdf), m_buffer(&m_bytes)
{
    // The document reads from the buffer and the buffer from m_bytes, so they are declared in that
    // order and destroyed in reverse.
    m_buffer.open(QIODevice::ReadOnly);
    m_doc.load(&m_buffer);
}

QByteArray PdfPages::readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

QString PdfPages::text(int page)
{
    return m_doc.getAllText(page).text();
}

QString PdfPages::flatText(int page)
{
    QString out;
    for (const QChar c : text(page))
        if (!c.isSpace())
            out += c;
    return out;
}

QStringList PdfPages::savePngs(const QString& name)
{
    QStringList paths;
    const int pages = count();
    // One page gives {0, 0}; the second 0 is skipped so it is saved once.
    for (int page : {0, pages - 1}) {
        if (page < 0 || (page == 0 && !paths.isEmpty()))
            continue;
        const QSizeF points = m_doc.pagePointSize(page);
        const QImage image = m_doc.render(page, (points * 1.5).toSize());
        const QString path = QDir(testOutputDir()).filePath(QStringLiteral("%1_page%2.png").arg(name).arg(page + 1));
        image.save(path);
        paths << path;
    }
    return paths;
}

QImage PdfPages::render(int page, double dpi)
{
    if (page < 0 || page >= m_doc.pageCount())
        return {};
    // A point is 1/72 inch: a page of 595 x 842 points at 144 dpi becomes 1190 x 1684 pixels.
    return m_doc.render(page, (m_doc.pagePointSize(page) * dpi / 72).toSize()).convertToFormat(QImage::Format_RGB32);
}
