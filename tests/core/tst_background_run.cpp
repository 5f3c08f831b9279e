// The app's background work and Qt's painting do not queue behind each other: a window painted
// while every worker of the app's pool is busy with a long piece of work paints at once.

#include "ground/background_run.h"
#include "support/test_support.h"

#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <memory>
#include <semaphore>
#include <vector>

namespace {

constexpr int kHeldMs = 4000;

}  // namespace

class TstBackgroundRun : public QObject {
    Q_OBJECT
private slots:
    void paintingGoesOnWhileTheWorkersAreBusy_data()
    {
        QTest::addColumn<QString>("painting");
        QTest::newRow("a blended fill of a big window") << QStringLiteral("fill");
        QTest::newRow("a conversion of a big picture") << QStringLiteral("convert");
    }

    void paintingGoesOnWhileTheWorkersAreBusy()
    {
        QFETCH(QString, painting);
        // As many long pieces of work as either pool has workers: every worker is taken.
        const int busy = std::max(QThread::idealThreadCount(), QThreadPool::globalInstance()->maxThreadCount());
        auto gate = std::make_shared<std::counting_semaphore<>>(0);
        std::vector<QCoro::Task<int>> work;
        for (int i = 0; i < busy; ++i)
            work.push_back(BackgroundRun::of([gate] {
                gate->try_acquire_for(std::chrono::milliseconds(kHeldMs));
                return 1;
            }));
        QTest::qWait(100);  // the workers have taken their work

        QElapsedTimer painted;
        painted.start();
        QImage window(1600, 1200, QImage::Format_ARGB32_Premultiplied);
        window.fill(Qt::white);
        if (painting == u"fill") {
            QPainter painter(&window);
            painter.fillRect(window.rect(), QColor(0, 0, 0, 138));
        } else {
            const QImage converted = window.convertToFormat(QImage::Format_RGB888);
            QVERIFY(!converted.isNull());
        }
        const qint64 tookMs = painted.elapsed();

        gate->release(busy);
        for (QCoro::Task<int>& task : work)
            QCOMPARE(QCoro::waitFor(std::move(task)), 1);
        QVERIFY2(tookMs < kHeldMs / 2, qPrintable(QStringLiteral("painting took %1 ms").arg(tookMs)));
    }
};

TOLVANE_TEST_MAIN(TstBackgroundRun)
#include "tst_background_run.moc"
