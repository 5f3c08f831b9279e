/*
 * Runs the item photo code against real files in temporary directories and a loopback HTTP server,
 * from choosing a source and decoding it up to the thumbnail, the avatar and the full screen
 * viewer. The server and the disk cache directory are shared by the whole class, while the memory
 * cache and the language are reset before each test. Since the disk cache outlives a single test,
 * an address fetched once may later be answered without a request, and the tests that count
 * requests compare with a number taken at their start. Loading finishes later than the call that
 * starts it, so results are awaited with the QTRY macros.
 */
#include "support/loopback_http_server.h"
#include "support/test_support.h"

#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"
#include "l10n/app_language.h"
#include "widgets/full_screen_photo_viewer.h"
#include "widgets/item_photo_avatar.h"
#include "widgets/item_photo_image.h"
#include "widgets/item_photo_thumb.h"
#include "widgets/photo_zoom_view.h"

#include <QBuffer>
#include <QFile>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QSignalSpy>
#include <QToolButton>

#include <memory>

namespace {

// A 300 x 150 red picture with a green square of 150 in the middle: a square cut of it is all
// green, while squeezing it into a square would bring red in at the sides.
QByteArray widePicture(const char* format = "PNG")
{
    QImage image(300, 150, QImage::Format_RGB32);
    image.fill(Qt::red);
    // The temporary painter ends with this statement, so nothing is painting on the image when it
    // is saved below. Columns 75 to 224 turn green, 75 red ones stay on each side.
    QPainter(&image).fillRect(75, 0, 150, 150, Qt::green);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // A buffer has no file name whose suffix could pick the format, so it is passed explicitly.
    image.save(&buffer, format);
    return bytes;
}

// Returns an empty path if the file cannot be opened. The QFile closes when the function returns,
// so the bytes are written out before a caller hands the path to a loader.
QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(bytes);
    return path;
}

LoopbackHttpServer::Response pictureResponse(int delayMs = 0)
{
    LoopbackHttpServer::Response response;
    response.contentType = "image/png";
    response.body = widePicture();
    response.delayMs = delayMs;
    return response;
}

// Counts only paths under /storage/, so any other request leaves the number alone. The server
// serves the whole class, so callers compare with an earlier count, not with zero.
int photoRequests(const LoopbackHttpServer& server)
{
    int n = 0;
    for (const auto& request : server.requests())
        n += request.path.startsWith("/storage/") ? 1 : 0;
    return n;
}

// The layout belongs to the page, and widgets added to it become the page's children. That is why
// the tests create them with new and never delete them.
std::unique_ptr<QWidget> makePage()
{
    auto page = std::make_unique<QWidget>();
    page->setProperty("page", true);
    page->setAttribute(Qt::WA_StyledBackground);
    new QHBoxLayout(page.get());
    page->resize(480, 360);
    return page;
}

} // namespace

class TestItemPhoto : public QObject {
    Q_OBJECT
private slots:
    // Runs once before the tests; the cache directory is set before any photo is loaded. The path
    // gone.png gets no response here, which the "address not found" row of thumbFallbacks relies
    // on.
    void initTestCase()
    {
        QVERIFY(m_cache.isValid());
        ItemPhotoImage::setDiskCacheDirectory(m_cache.path());
        AppTheme::from(AppThemeSettings::darkDefault()).applyTo(*qApp, AppFontSize::medium);
        appThemeNotifier().set(AppThemeSettings::darkDefault());
        m_server.respond("/storage/v1/object/public/item-photos/items/a.png", pictureResponse());
        m_server.respond("/storage/v1/object/public/item-photos/items/slow.png", pictureResponse(300));
    }
    // Runs before each test and each data row. Without the cleared memory cache a picture decoded
    // by an earlier test could hide a wrong source; the language is put back because
    // viewerWithoutPhotoSaysSo changes it.
    void init()
    {
        appLanguageNotifier().set(AppLanguage::en);
        ItemPhotoImage::clearMemoryCache();
    }

    void providerPrefersLocalFile_data()
    {
        QTest::addColumn<QString>("local");
        QTest::addColumn<QString>("url");
        QTest::addColumn<int>("kind"); // -1: no source
        QTest::addColumn<QString>("location");
        QTest::newRow("both: the file") << "/p/a.jpg" << "https://x/a.jpg" << 0 << "/p/a.jpg";
        QTest::newRow("address only") << "" << "https://x/a.jpg" << 1 << "https://x/a.jpg";
        QTest::newRow("file only") << "/p/a.jpg" << "" << 0 << "/p/a.jpg";
        QTest::newRow("neither") << "" << "" << -1 << "";
    }
    void providerPrefersLocalFile()
    {
        QFETCH(QString, local);
        QFETCH(QString, url);
        QFETCH(int, kind);
        QFETCH(QString, location);
        ItemPhotoRef ref;
        // An empty column leaves the optional unset instead of setting it to an empty string.
        if (!local.isEmpty())
            ref.localPath = local;
        if (!url.isEmpty())
            ref.url = url;
        const auto source = itemPhotoProvider(ref, 108);
        // A kind of 0 or more means a source is expected. The "neither" row ends after this check,
        // as there is nothing to dereference.
        QCOMPARE(source.has_value(), kind >= 0);
        if (!source)
            return;
        QCOMPARE(int(source->kind), kind);
        QCOMPARE(source->location, location);
        QCOMPARE(source->decodeSize, 108);
    }

    void decodeCutsToTheSquare_data()
    {
        QTest::addColumn<QByteArray>("format");
        QTest::newRow("png") << QByteArray("PNG");
        QTest::newRow("jpeg") << QByteArray("JPG");
    }
    // Covering a square of 108 scales 300 x 150 by 0.72 to 216 x 108, and 54 columns are cut from
    // each side, exactly the red ones (75 x 0.72 = 54). Squeezed instead, the green would span
    // only columns 27 to 80, and the points at 4 and 103 would be red.
    void decodeCutsToTheSquare()
    {
        QFETCH(QByteArray, format);
        const QImage image = ItemPhotoImage::decode(widePicture(format.constData()), 108);
        QCOMPARE(image.size(), QSize(108, 108));
        // Covered and cut, not squeezed: the edges are the green middle, not the red sides.
        for (const QPoint p : {QPoint(4, 54), QPoint(103, 54), QPoint(54, 54)}) {
            const QColor c = image.pixelColor(p);
            // Limits instead of exact colours, because JPEG does not keep them exactly.
            QVERIFY2(c.green() > 200 && c.red() < 60, qPrintable(c.name()));
        }
        // A decode size of 0 keeps the whole picture, neither scaled nor cut.
        QCOMPARE(ItemPhotoImage::decode(widePicture(format.constData()), 0).size(), QSize(300, 150));
        QVERIFY(ItemPhotoImage::decode("not a picture", 108).isNull());
    }

    void thumbLoadsLocalFileFirst()
    {
        QTemporaryDir dir;
        const QString path = writeFile(dir, QStringLiteral("a.png"), widePicture());
        const int before = photoRequests(m_server);
        auto page = makePage();
        ItemPhotoRef ref{path, m_server.url(QStringLiteral("/storage/v1/object/public/item-photos/items/a.png"))};
        auto* thumb = new ItemPhotoThumb(ref, 36);
        // The spy is attached before the page is shown, so a quick load cannot report unseen.
        QSignalSpy settled(thumb, &ItemPhotoThumb::settled);
        page->layout()->addWidget(thumb);
        page->show();
        QTRY_COMPARE(thumb->state(), ItemPhotoThumb::State::loaded);
        QCOMPARE(thumb->image().size(), QSize(108, 108)); // three times the side
        QCOMPARE(settled.count(), 1);
        QCOMPARE(settled.at(0).at(0).toBool(), true);
        // Gives a stray request time to reach the server; without the wait the count below could
        // pass too early.
        QTest::qWait(50);
        QCOMPARE(photoRequests(m_server), before); // the address was not fetched
    }

    // The first count holds only while the disk cache has no copy of a.png, so no test that runs
    // earlier may fetch this address.
    void thumbFallsBackToAddressThroughDiskCache()
    {
        const QString url = m_server.url(QStringLiteral("/storage/v1/object/public/item-photos/items/a.png"));
        const int before = photoRequests(m_server);
        auto page = makePage();
        auto* thumb = new ItemPhotoThumb(ItemPhotoRef{std::nullopt, url}, 36);
        page->layout()->addWidget(thumb);
        page->show();
        QTRY_COMPARE(thumb->state(), ItemPhotoThumb::State::loaded);
        QCOMPARE(photoRequests(m_server), before + 1);
        // A new thumbnail after the memory cache is gone reads the disk cache, not the network.
        ItemPhotoImage::clearMemoryCache();
        auto* again = new ItemPhotoThumb(ItemPhotoRef{std::nullopt, url}, 36);
        page->layout()->addWidget(again);
        QTRY_COMPARE(again->state(), ItemPhotoThumb::State::loaded);
        QCOMPARE(photoRequests(m_server), before + 1);
        // The cached file must lie under the directory set in initTestCase.
        QVERIFY(!QDir(m_cache.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot));
    }

    void thumbFallbacks_data()
    {
        QTest::addColumn<QString>("local");
        QTest::addColumn<QString>("url");
        QTest::newRow("no photo") << "" << "";
        QTest::newRow("deleted local file") << "missing.png" << "";
        QTest::newRow("address not found") << "" << "/storage/v1/object/public/item-photos/items/gone.png";
        QTest::newRow("not a web address") << "" << "file:///etc/hosts";
        QTest::newRow("not a picture") << "notes.png" << "";
    }
    void thumbFallbacks()
    {
        QFETCH(QString, local);
        QFETCH(QString, url);
        QTemporaryDir dir;
        writeFile(dir, QStringLiteral("notes.png"), "plain text");
        ItemPhotoRef ref;
        if (!local.isEmpty())
            ref.localPath = dir.filePath(local);
        // A leading slash marks a path on the loopback server. Any other text, such as the file
        // address, is passed on unchanged.
        if (!url.isEmpty())
            ref.url = url.startsWith(QLatin1Char('/')) ? m_server.url(url) : url;
        auto page = makePage();
        auto* thumb = new ItemPhotoThumb(ref, 36);
        QSignalSpy settled(thumb, &ItemPhotoThumb::settled);
        page->layout()->addWidget(thumb);
        page->show();
        // A photo that cannot be loaded has to report once before its state is checked. With no
        // photo at all the fallback must be there at once.
        if (ref.hasPhoto())
            QTRY_COMPARE(settled.count(), 1);
        QCOMPARE(thumb->state(), ItemPhotoThumb::State::fallback);
        // The fallback: card colour with the box icon.
        const QImage shot = thumb->grab().toImage();
        // Half way down the side of 36 and close to the left edge, so the pixel shows the card
        // colour and not the icon.
        QCOMPARE(shot.pixelColor(2, 18).rgb(), cardBg().rgb());
    }

    void avatarFailsThenRetriesWithAnotherPhoto()
    {
        QTemporaryDir dir;
        auto page = makePage();
        auto* avatar = new ItemPhotoAvatar(ItemPhotoRef{dir.filePath(QStringLiteral("deleted.jpg")), std::nullopt},
                                           successColor(), 30);
        QSignalSpy settled(avatar, &ItemPhotoAvatar::settled);
        page->layout()->addWidget(avatar);
        page->show();
        // The avatar is given 30 and measures twice that on each side.
        QCOMPARE(avatar->size(), QSize(60, 60));
        QTRY_VERIFY(avatar->failed());
        QVERIFY(avatar->showsIcon());
        // Another item's photo clears the failure and loads.
        const QString path = writeFile(dir, QStringLiteral("b.png"), widePicture());
        avatar->setPhoto(ItemPhotoRef{path, std::nullopt});
        // Checked without waiting: setPhoto itself must drop the old failure, before the new
        // picture has loaded.
        QVERIFY(!avatar->failed());
        QTRY_VERIFY(avatar->hasImage());
        QVERIFY(!avatar->showsIcon());
        QCOMPARE(settled.last().at(0).toBool(), true);
    }

    void avatarTapOpensViewer_data()
    {
        QTest::addColumn<QString>("local");
        QTest::addColumn<bool>("opens");
        QTest::addColumn<int>("state");
        QTest::newRow("loaded photo") << "a.png" << true << int(FullScreenPhotoViewer::State::shown);
        QTest::newRow("deleted file still opens") << "deleted.png" << true << int(FullScreenPhotoViewer::State::failed);
        // The state of -1 is never compared, since the test returns when no viewer is found.
        QTest::newRow("no photo does nothing") << "" << false << -1;
    }
    void avatarTapOpensViewer()
    {
        QFETCH(QString, local);
        QFETCH(bool, opens);
        QFETCH(int, state);
        QTemporaryDir dir;
        writeFile(dir, QStringLiteral("a.png"), widePicture());
        auto page = makePage();
        auto* avatar = new ItemPhotoAvatar(local.isEmpty() ? ItemPhotoRef::none()
                                                           : ItemPhotoRef{dir.filePath(local), std::nullopt},
                                           accentColor(), 30);
        page->layout()->addWidget(avatar);
        page->show();
        QSignalSpy opened(avatar, &ItemPhotoAvatar::viewerOpened);
        // The click follows show directly, without waiting for the photo, so the viewer must open
        // whatever the avatar's load has come to.
        QTest::mouseClick(avatar, Qt::LeftButton);
        QCOMPARE(opened.count(), opens ? 1 : 0);
        auto* viewer = page->findChild<FullScreenPhotoViewer*>();
        QCOMPARE(viewer != nullptr, opens);
        if (!viewer)
            return;
        QCOMPARE(viewer->geometry(), page->rect());
        QTRY_COMPARE(int(viewer->state()), state);
        if (viewer->state() == FullScreenPhotoViewer::State::failed)
            QCOMPARE(viewer->failureText(), QStringLiteral("Failed to load image"));
        else
            QCOMPARE(viewer->view()->image().size(), QSize(300, 150)); // full resolution
        // The guard turns null when the viewer is deleted, which shows that the back button
        // destroys it and does not merely hide it.
        QPointer<FullScreenPhotoViewer> guard(viewer);
        QTest::mouseClick(viewer->backButton(), Qt::LeftButton);
        QTRY_VERIFY(!guard);
    }

    void viewerLoadsAddressWithProgressAndZooms()
    {
        auto page = makePage();
        page->show();
        const QString url = m_server.url(QStringLiteral("/storage/v1/object/public/item-photos/items/slow.png"));
        FullScreenPhotoViewer* viewer = FullScreenPhotoViewer::open(page.get(), ItemPhotoRef{std::nullopt, url});
        // The delay of 300 ms on slow.png leaves time to see the loading state. A picture already
        // in a cache would not give that assurance, so no other test uses this address.
        QCOMPARE(viewer->state(), FullScreenPhotoViewer::State::loading);
        QTRY_COMPARE(viewer->state(), FullScreenPhotoViewer::State::shown);
        PhotoZoomView* view = viewer->view();
        QCOMPARE(view->zoom(), 1.0);
        // More presses than the range needs, so the comparison also proves that the zoom stops at
        // its limit. The same holds for the 30 steps down.
        for (int i = 0; i < 20; ++i)
            QTest::keyClick(view, Qt::Key_Plus);
        QCOMPARE(view->zoom(), PhotoZoomView::kMaxZoom);
        for (int i = 0; i < 30; ++i)
            QTest::keyClick(view, Qt::Key_Minus);
        QCOMPARE(view->zoom(), PhotoZoomView::kMinZoom);
        QTest::keyClick(view, Qt::Key_0);
        QCOMPARE(view->zoom(), 1.0);
        // The wheel zooms about the pointer and stops at 5x.
        for (int i = 0; i < 15; ++i) {
            // An angle of 120 is one notch of a common mouse wheel. The zoom starts from 1.0 here
            // because of the 0 key above.
            QWheelEvent wheel(QPointF(100, 100), view->mapToGlobal(QPointF(100, 100)), QPoint(), QPoint(0, 120),
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(view, &wheel);
        }
        QCOMPARE(view->zoom(), PhotoZoomView::kMaxZoom);
        QPointer<FullScreenPhotoViewer> guard(viewer);
        QSignalSpy closed(viewer, &FullScreenPhotoViewer::closed);
        QTest::keyClick(view, Qt::Key_Escape);
        // The signal must come during the key press itself; the deletion may follow later, so it
        // is awaited.
        QCOMPARE(closed.count(), 1);
        QTRY_VERIFY(!guard);
    }

    void viewerWithoutPhotoSaysSo()
    {
        auto page = makePage();
        page->show();
        FullScreenPhotoViewer* viewer = FullScreenPhotoViewer::open(page.get(), ItemPhotoRef::none());
        // With nothing to load the viewer fails inside open, so no wait is needed.
        QCOMPARE(viewer->state(), FullScreenPhotoViewer::State::failed);
        // Switching while the viewer is open proves that the message follows the language.
        appLanguageNotifier().set(AppLanguage::my);
        QCOMPARE(viewer->failureText(), QString::fromUtf8("ပုံဖွင့်၍ မရပါ"));
        (void)saveScreenshot(page.get(), QStringLiteral("photo_viewer_failed_my"));
        viewer->close();
    }

private:
    QTemporaryDir m_cache;
    LoopbackHttpServer m_server;
};

// The class with Q_OBJECT is declared in a .cpp file, so its moc output has to be included after
// it.
TOLVANE_TEST_MAIN(TestItemPhoto)
#include "tst_item_photo.moc"
