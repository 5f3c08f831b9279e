// File names made from shop data, the app's own temporary folder (the user's own, kept to its
// owner with everything written there), and the generation numbers that keep an older load from
// overwriting a newer one.

#include "support/test_support.h"

#include "data/load_generation.h"
#include "data/safe_file_name.h"
#include "documents/report_share.h"
#include "support/output_doubles.h"
#include "views/receipt_share.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPdfWriter>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

// Checks how SafeFileName turns free text into file names and keeps a folder of its own, and how
// LoadGeneration tells the newest load from older ones. Cleaned names feed tempPath, which places
// them in tempDir; the receipt and report writers are then run for real and judged by the files
// they leave there. The mask below joins every permission bit of group and others, so a file or
// folder is private to its owner when its permissions and the mask have no bit in common.
const QFile::Permissions kGroupOrOthers = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
                                          | QFile::WriteOther | QFile::ExeOther;

// A one-page PDF, as a receipt's picture is made from.
QByteArray onePagePdf()
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    // At 72 dots per inch one drawing unit equals one point, so the text position (10, 20) falls
    // inside the page of 164 by 200 points.
    writer.setResolution(72);
    writer.setPageSize(QPageSize(QSizeF(164, 200), QPageSize::Point));
    QPainter painter(&writer);
    painter.drawText(QPointF(10, 20), QStringLiteral("TOTAL 1,000"));
    // Ending the painter completes the PDF in the buffer, so it has to come before the bytes are
    // returned.
    painter.end();
    return bytes;
}

}  // namespace

class TstSafeFileName : public QObject {
    Q_OBJECT

private slots:
    void clean_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("name");
        QTest::newRow("receipt number") << "R-20260301-0007" << "R-20260301-0007";
        // Dots go along with the slashes, so no step to a parent folder is left in the name.
        QTest::newRow("separators and dots go") << "../../etc/passwd" << "etcpasswd";
        QTest::newRow("Windows separators and reserved signs") << "a\\b:c*d?e\"f<g>h|i" << "abcdefghi";
        // Myanmar vowel signs and tone marks are combining marks in Unicode, not letters. A filter
        // that kept only letters and digits would strip them and garble the name.
        QTest::newRow("Myanmar name keeps its vowel signs")
            << QStringLiteral("ဒေါ်မြင့် ဆိုင်") << QStringLiteral("ဒေါ်မြင့် ဆိုင်");
        QTest::newRow("Myanmar digits stay") << QStringLiteral("ဘောက်ချာ ၁၂၃") << QStringLiteral("ဘောက်ချာ ၁၂၃");
        // Tabs and line breaks are removed, not turned into spaces: "a", "b" and "c" close up.
        QTest::newRow("control characters and tabs go") << "a\tb\nc\x01" << "abc";
        QTest::newRow("spaces around are trimmed") << "  Shop name  " << "Shop name";
        // An empty result is allowed here; tempPath is the one that puts a fallback name in its
        // place.
        QTest::newRow("nothing left") << "***" << "";
        QTest::newRow("cut to 80") << QString(100, QLatin1Char('x')) << QString(80, QLatin1Char('x'));
    }
    void clean()
    {
        QFETCH(QString, text);
        QFETCH(QString, name);
        QCOMPARE(SafeFileName::clean(text), name);
    }

    void cutKeepsWholeCharacters()
    {
        // 79 letters, then a letter outside the basic plane: counted as one, never split.
        const QString wide = QString::fromUcs4(U"\U00010400");
        const QString text = QString(79, QLatin1Char('a')) + wide + wide;
        const QString cut = SafeFileName::clean(text);
        // The limit of 80 counts characters, not QChars: 79 letters and one wide letter make 80
        // characters but 81 QChars. Cutting at 80 QChars would leave half of a surrogate pair at
        // the end.
        QCOMPARE(cut, QString(79, QLatin1Char('a')) + wide);
    }

    void ownTemporaryFiles()
    {
        // The name is cleaned before the extension is added: "receipt_R/../1" loses "/../" and
        // becomes "receipt_R1", then "receipt_R1.pdf".
        const QString path = SafeFileName::tempPath(QStringLiteral("receipt_R/../1"), QStringLiteral("pdf"));
        QCOMPARE(QFileInfo(path).fileName(), QStringLiteral("receipt_R1.pdf"));
        // The file must lie directly in the app's folder, whatever separators the name came with.
        QCOMPARE(QFileInfo(path).absolutePath(), QFileInfo(SafeFileName::tempDir()).absoluteFilePath());
        // "///" cleans to nothing, so the fallback "file" is used and the result is not a bare
        // ".png".
        QCOMPARE(QFileInfo(SafeFileName::tempPath(QStringLiteral("///"), QStringLiteral("png"))).fileName(),
                 QStringLiteral("file.png"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QVERIFY(SafeFileName::isOwnTempFile(path));
        QTemporaryDir other;
        const QString outside = other.filePath(QStringLiteral("keep.pdf"));
        QFile keep(outside);
        QVERIFY(keep.open(QIODevice::WriteOnly));
        keep.close();
        // The outside file really exists, so the refusal comes from where it lies and not from
        // there being nothing to delete.
        QVERIFY(!SafeFileName::removeOwnTempFile(outside));
        QVERIFY(QFile::exists(outside));
        QVERIFY(SafeFileName::removeOwnTempFile(path));
        QVERIFY(!QFile::exists(path));
    }

    // The folder lies among the user's own files, not in the computer's shared temporary folder,
    // and only its owner may enter it, even after it was opened up; what the app writes there
    // (receipt pictures and PDFs, shared reports) only its owner may read.
    void ownFolderKeepsToItsOwner_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("receipt picture") << "png";
        QTest::newRow("receipt PDF") << "pdf";
        QTest::newRow("shared report") << "report";
    }
    void ownFolderKeepsToItsOwner()
    {
#ifdef Q_OS_WIN
        QSKIP("Windows keeps who may read a file in access lists, not in modes");
#endif
        QFETCH(QString, kind);
        const QString dir = SafeFileName::tempDir();
        const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
        QVERIFY2(QFileInfo(dir).absoluteFilePath().startsWith(QFileInfo(cache).absoluteFilePath() + QLatin1Char('/')),
                 qPrintable(dir));
        // Opens the folder to group and others on purpose. The next call of tempDir() must close
        // it again, so the narrowing happens on later calls too and not just when the folder is
        // made.
        QVERIFY(QFile::setPermissions(dir, QFile::permissions(dir) | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther
                                               | QFile::ExeOther));
        QCOMPARE(QFile::permissions(SafeFileName::tempDir()) & kGroupOrOthers, QFile::Permissions());
        // The owner's three bits must survive the narrowing, or the app could no longer write
        // there itself.
        QVERIFY(QFile::permissions(dir).testFlags(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

        QString written;
        if (kind == QLatin1String("png")) {
            // value(0) gives a default entry when no picture was written, so the test then fails
            // at the exists check and does not read past the end of the list.
            written = ReceiptShare::writeImages(onePagePdf(), QStringLiteral("receipt_R260301-0001")).value(0).path;
        } else if (kind == QLatin1String("pdf")) {
            written = ReceiptShare::writePdf(onePagePdf(), QStringLiteral("receipt_R260301-0001"));
        } else {
            QTemporaryDir saved;
            // The double takes the place of the real share service and is unset before the folder
            // it was given is removed at the end of this block.
            ShareService::setShared(std::make_unique<FolderShareService>(saved.path()));
            runTask(ReportShare::sharePdf(nullptr, onePagePdf(), QStringLiteral("statement_Ma_Hla.pdf")));
            ShareService::setShared(nullptr);
            // The share result is not used, so the path is worked out again from the same file
            // name. This is the app's own temporary copy, not the one in the folder given to the
            // double.
            written = ReportShare::tempPathFor(QStringLiteral("statement_Ma_Hla.pdf"));
        }
        QVERIFY2(QFileInfo::exists(written), qPrintable(written));
        QVERIFY(SafeFileName::isOwnTempFile(written));
        QCOMPARE(QFile::permissions(written) & kGroupOrOthers, QFile::Permissions());
        QVERIFY(QFile::permissions(written).testFlags(QFile::ReadOwner | QFile::WriteOwner));
        // The app's folder is not a QTemporaryDir and does not clear itself, so the file is
        // removed by hand.
        QFile::remove(written);
    }

    // next() hands out a number and makes it the current one, which turns the number before it
    // stale. invalidate() makes even the newest number stale without starting another load.
    void generations()
    {
        LoadGeneration loads;
        const quint64 first = loads.next();
        QVERIFY(loads.isCurrent(first));
        const quint64 second = loads.next();
        QVERIFY(!loads.isCurrent(first));  // the older load ends late: it sets nothing
        QVERIFY(loads.isCurrent(second));
        loads.invalidate();
        QVERIFY(!loads.isCurrent(second));
    }
};

TOLVANE_TEST_MAIN(TstSafeFileName)
#include "tst_safe_file_name.moc"
