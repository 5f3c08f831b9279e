// File names made from shop data, the app's own temporary folder, and the generation numbers
// that keep an older load from overwriting a newer one.

#include "support/test_support.h"

#include "data/load_generation.h"
#include "data/safe_file_name.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

class TstSafeFileName : public QObject {
    Q_OBJECT

private slots:
    void clean_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("name");
        QTest::newRow("receipt number") << "R-20260301-0007" << "R-20260301-0007";
        QTest::newRow("separators and dots go") << "../../etc/passwd" << "etcpasswd";
        QTest::newRow("Windows separators and reserved signs") << "a\\b:c*d?e\"f<g>h|i" << "abcdefghi";
        QTest::newRow("Myanmar name keeps its vowel signs")
            << QStringLiteral("ဒေါ်မြင့် ဆိုင်") << QStringLiteral("ဒေါ်မြင့် ဆိုင်");
        QTest::newRow("Myanmar digits stay") << QStringLiteral("ဘောက်ချာ ၁၂၃") << QStringLiteral("ဘောက်ချာ ၁၂၃");
        QTest::newRow("control characters and tabs go") << "a\tb\nc\x01" << "abc";
        QTest::newRow("spaces around are trimmed") << "  Shop name  " << "Shop name";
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
        QCOMPARE(cut, QString(79, QLatin1Char('a')) + wide);
    }

    void ownTemporaryFiles()
    {
        const QString path = SafeFileName::tempPath(QStringLiteral("receipt_R/../1"), QStringLiteral("pdf"));
        QCOMPARE(QFileInfo(path).fileName(), QStringLiteral("receipt_R1.pdf"));
        QCOMPARE(QFileInfo(path).absolutePath(), QFileInfo(SafeFileName::tempDir()).absoluteFilePath());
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
        QVERIFY(!SafeFileName::removeOwnTempFile(outside));
        QVERIFY(QFile::exists(outside));
        QVERIFY(SafeFileName::removeOwnTempFile(path));
        QVERIFY(!QFile::exists(path));
    }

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
