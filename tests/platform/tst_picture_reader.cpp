// Pictures a user picks, made ready to store: a see-through item photo is put on white (JPEG
// has no transparency), and photos too large for a whole decode within Qt's allocation limit
// (about 32 megapixels) are scaled like any other, for the item photo, the shop logo and the
// avatar.

#include "support/test_support.h"

#include "core/services/item_photo_service.h"
#include "shop/account/avatar_encoding.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>

#include <functional>

namespace {

// Left half `left`, right half `right`.
QImage halves(QSize size, QImage::Format format, QColor left, QColor right)
{
    QImage image(size, format);
    image.fill(right);
    QPainter p(&image);
    // Source mode replaces the pixels under the rectangle. With the default blending, a
    // transparent `left` would leave the `right` colour showing and the picture would have no
    // see-through half.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(QRect(0, 0, size.width() / 2, size.height()), left);
    return image;
}

QByteArray encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    // The QByteArray on the right makes this compare the text of the format name, where two plain
    // char pointers would be compared by address.
    writer.setQuality(format == QByteArray("png") ? 100 : 90);  // png: fastest compression
    if (!writer.write(image))
        qFatal("the test picture could not be written");
    return bytes;
}

using Store = std::function<QByteArray(const QByteArray&)>;

}  // namespace

class TstPictureReader : public QObject {
    Q_OBJECT
    // 7000 x 5000 in colour: 140 MB as a whole decode, above Qt's 128 MB limit.
    QByteArray m_bigJpeg;
    // Both big pictures are encoded once in initTestCase and shared by the rows; each of the two
    // serves two rows.
    QByteArray m_bigPng;
    // The reader limit in megabytes, taken before any picture is stored, so that storedPicture can
    // tell whether a store left it changed.
    int m_limit = 0;

private slots:
    void initTestCase()
    {
        m_limit = QImageReader::allocationLimit();
        // 140,000,000 bytes are 133 whole megabytes of 1,048,576, so Qt's 128 passes. With a limit
        // of 133 or more the big pictures would no longer test the large-photo path, and the run
        // stops here.
        QVERIFY(m_limit < 7000LL * 5000 * 4 / (1024 * 1024));
        const QImage big = halves(QSize(7000, 5000), QImage::Format_RGB888, Qt::red, Qt::blue);
        m_bigJpeg = encoded(big, "jpeg");
        m_bigPng = encoded(big, "png");
    }

    void storedPicture_data()
    {
        QTest::addColumn<QByteArray>("picked");
        // The function under test travels as a column, so one test body serves the item photo, the
        // logo and the avatar.
        QTest::addColumn<Store>("store");
        QTest::addColumn<QSize>("stored");
        QTest::addColumn<QColor>("left");
        QTest::addColumn<QColor>("right");

        const Store itemPhoto = [](const QByteArray& b) { return ItemPhotoService::compressBytes(b); };
        const Store logo = [](const QByteArray& b) { return AvatarEncoding::encode(QStringLiteral("logo.png"), b).bytes; };
        const Store avatar = [](const QByteArray& b) { return AvatarEncoding::encode(QStringLiteral("me.jpg"), b).bytes; };
        // ARGB32 and PNG both keep the alpha channel, so the left half is still transparent when
        // it reaches the store.
        const QByteArray seeThrough =
            encoded(halves(QSize(400, 300), QImage::Format_ARGB32, Qt::transparent, QColor(0, 0, 255)), "png");

        QTest::newRow("item photo, see-through half") << seeThrough << itemPhoto << QSize(400, 300)
                                                      << QColor(Qt::white) << QColor(Qt::blue);
        // The width comes down to 1080 and the height follows: 5000 * 1080 / 7000 = 771.4, stored
        // as 771. The 400 x 300 picture above keeps its size.
        QTest::newRow("item photo, 35 MP JPEG") << m_bigJpeg << itemPhoto << QSize(1080, 771) << QColor(Qt::red)
                                                << QColor(Qt::blue);
        QTest::newRow("item photo, 35 MP PNG") << m_bigPng << itemPhoto << QSize(1080, 771) << QColor(Qt::red)
                                               << QColor(Qt::blue);
        QTest::newRow("shop logo, 35 MP PNG") << m_bigPng << logo << QSize(1080, 771) << QColor(Qt::red)
                                              << QColor(Qt::blue);
        QTest::newRow("avatar, 35 MP JPEG") << m_bigJpeg << avatar << QSize(1080, 771) << QColor(Qt::red)
                                            << QColor(Qt::blue);
    }

    void storedPicture()
    {
        QFETCH(QByteArray, picked);
        QFETCH(Store, store);
        QFETCH(QSize, stored);
        QFETCH(QColor, left);
        QFETCH(QColor, right);
        const QByteArray out = store(picked);
        QBuffer buffer;
        buffer.setData(out);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        // The size is asked for before read(), while the reader still stands at the start of the
        // picture.
        QCOMPARE(reader.size(), stored);
        const QImage image = reader.read();
        QVERIFY(!image.isNull());
        // JPEG is lossy, so each channel may be off by up to 23: a red of 232 still passes for
        // 255, and 231 does not.
        const auto near = [](QColor a, QColor b) {
            return qAbs(a.red() - b.red()) < 24 && qAbs(a.green() - b.green()) < 24 && qAbs(a.blue() - b.blue()) < 24;
        };
        // The samples lie far from the seam, where the two colours may blend: at width 1080 they
        // are at x = 135 and x = 945, with the seam at 540.
        const int y = image.height() / 2;
        QVERIFY2(near(image.pixelColor(image.width() / 8, y), left), qPrintable(image.pixelColor(image.width() / 8, y).name()));
        QVERIFY2(near(image.pixelColor(image.width() * 7 / 8, y), right),
                 qPrintable(image.pixelColor(image.width() * 7 / 8, y).name()));
        // The process's limit stands as it was after the read.
        QCOMPARE(QImageReader::allocationLimit(), m_limit);
    }
};

TOLVANE_TEST_MAIN(TstPictureReader)
#include "tst_picture_reader.moc"
