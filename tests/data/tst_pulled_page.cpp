// A pulled page is split into its rows in one pass: every row must decode to exactly what a full
// decode of the page gives, each "updated_at" must read as SQLite's JSON functions read it
// (the first member of that name, when it is a text), and anything but a well-formed list of
// rows in valid UTF-8 must be refused, so the caller's full decode words the fault.

#include "support/test_support.h"

#include "data/pulled_page.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

// Holds PulledPage::read to the result of Qt's own JSON parser, with one table of pages that must
// be accepted and one of pages that must be refused. For an accepted page, rowsAsDecoded decodes
// the whole page once with QJsonDocument, then decodes the text PulledPage kept for a row by
// itself and compares the two, along with the row's stamp. For a refused page, the return value
// and the emptied row list are checked. A new case is one more line in a _data method.
class TestPulledPage : public QObject {
    Q_OBJECT

private slots:
    void rowsAsDecoded_data()
    {
        QTest::addColumn<QByteArray>("page");
        QTest::addColumn<QStringList>("stamps");
        QTest::newRow("no rows") << QByteArray(" [ ] ") << QStringList{};
        QTest::newRow("compact rows")
            << QByteArray("[{\"id\":\"i1\",\"updated_at\":\"2024-05-01T10:00:00.123456+00:00\",\"sale_price\":1.50},{\"id\":\"i2\"}]")
            << QStringList{"2024-05-01T10:00:00.123456+00:00", ""};
        // The escaped quote does not end the name, so the spaces around the "c" belong to the text
        // and must survive while those outside it go. rowsAsDecoded searches raw bytes for white
        // space, so a new case must not put " :" or ": " inside a text.
        QTest::newRow("white space between and inside rows")
            << QByteArray("\n[ {\"id\" : \"i1\",\r\n \"tags\": [ 1 , 2e3, true ,null ], \"meta\" : { \"a\" : { } },"
                          "\"name\":\"a b\\\" c \",\t\"updated_at\" : \"t1\" } ,\n {} ]\n")
            << QStringList{"t1", ""};
        QTest::newRow("stamp not a text") << QByteArray("[{\"updated_at\":5},{\"updated_at\":null},{\"updated_at\":{\"x\":\"y\"}}]")
                                          << QStringList{"", "", ""};
        QTest::newRow("nested updated_at is not the row's")
            << QByteArray("[{\"meta\":{\"updated_at\":\"inner\"},\"list\":[{\"updated_at\":\"deep\"}]}]") << QStringList{""};
        QTest::newRow("first updated_at counts") << QByteArray("[{\"updated_at\":\"first\",\"updated_at\":\"second\"}]")
                                                 << QStringList{"first"};
        QTest::newRow("escaped stamp and key") << QByteArray("[{\"updated\\u005fat\":\"2024\\u002d05-01\",\"id\":\"x\"}]")
                                               << QStringList{"2024-05-01"};
        // The stamp is a single escaped backslash: the quote right after it does end the text.
        QTest::newRow("escapes of every kind")
            << QByteArray("[{\"s\":\"\\\"\\\\\\/\\b\\f\\n\\r\\t\\u1000\\ud83d\\ude00\\u0000\",\"updated_at\":\"\\\\\"}]") << QStringList{"\\"};
        QTest::newRow("numbers") << QByteArray("[{\"a\":0,\"b\":-0,\"c\":12.5e-3,\"d\":1E+2,\"e\":12345678901234567890,\"f\":-7}]")
                                 << QStringList{""};
        // A C++ \x escape swallows every hex digit after it, so a letter from a to f directly
        // behind such a byte would need a split literal.
        QTest::newRow("Myanmar and four-byte texts")
            << QByteArray("[{\"name_mm\":\"\xe1\x80\x80\xe1\x80\xac \xe1\x80\x95\xe1\x80\xad\",\"e\":\"\xf0\x9f\x98\x80\",\"updated_at\":\"\xe1\x80\x81\"}]")
            << QStringList{QString::fromUtf8("\xe1\x80\x81")};
        // The first text has 32 plain bytes before its escape. The second has 7, so its two-byte
        // escape lies across the eighth byte, counted from the start of the text.
        QTest::newRow("texts longer than a word") << QByteArray("[{\"a\":\"0123456789abcdef0123456789abcdef\\\"x\",\"b\":\"0123456\\\\\"}]")
                                                  << QStringList{""};
    }
    void rowsAsDecoded()
    {
        QFETCH(QByteArray, page);
        QFETCH(QStringList, stamps);
        PulledPage pulled;
        QVERIFY(pulled.read(page));
        const QJsonArray rows = QJsonDocument::fromJson(page).array();
        // Checked first, so that at(i) below stays within both lists.
        QCOMPARE(pulled.size(), rows.size());
        for (qsizetype i = 0; i < rows.size(); ++i) {
            const QByteArrayView text = pulled.rows().at(i).text;
            QJsonParseError error;
            const QJsonDocument row = QJsonDocument::fromJson(text.toByteArray(), &error);
            // Without this check a broken row text would decode to an empty object and pass for
            // the row {}.
            QCOMPARE(error.error, QJsonParseError::NoError);
            QCOMPARE(row.object(), rows.at(i).toObject());
            // Kept compact: nothing outside a text is white space.
            QVERIFY2(!text.contains(" :") && !text.contains(": ") && !text.contains('\n') && !text.contains('\t'),
                     text.data());
            QCOMPARE(PulledPage::stampText(pulled.rows().at(i)), stamps.at(i));
        }
    }

    void refused_data()
    {
        QTest::addColumn<QByteArray>("page");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("blank") << QByteArray("  \n");
        QTest::newRow("null") << QByteArray("null");
        QTest::newRow("an object") << QByteArray("{\"id\":\"i1\"}");
        QTest::newRow("a number in the list") << QByteArray("[{\"id\":\"i1\"},7]");
        QTest::newRow("a list in the list") << QByteArray("[[{\"id\":\"i1\"}]]");
        QTest::newRow("cut short") << QByteArray("[{\"id\":\"i1\"},");
        QTest::newRow("cut inside a text") << QByteArray("[{\"id\":\"i1");
        QTest::newRow("trailing comma") << QByteArray("[{\"id\":\"i1\",}]");
        QTest::newRow("garbage after the list") << QByteArray("[{\"id\":\"i1\"}] x");
        // The length is given because a plain literal would end at the zero byte and leave a
        // well-formed page. The list takes 13 bytes; the zero, the x and the literal's own
        // terminator make 16.
        QTest::newRow("NUL after the list") << QByteArray("[{\"id\":\"i1\"}]\0x", 16);
        QTest::newRow("single quotes") << QByteArray("[{'id':'i1'}]");
        QTest::newRow("bare key") << QByteArray("[{id:1}]");
        QTest::newRow("leading zero") << QByteArray("[{\"a\":01}]");
        QTest::newRow("bare fraction") << QByteArray("[{\"a\":.5}]");
        QTest::newRow("open fraction") << QByteArray("[{\"a\":1.}]");
        QTest::newRow("plus sign") << QByteArray("[{\"a\":+1}]");
        QTest::newRow("NaN") << QByteArray("[{\"a\":NaN}]");
        QTest::newRow("misspelt literal") << QByteArray("[{\"a\":tru}]");
        QTest::newRow("unknown escape") << QByteArray("[{\"a\":\"\\x41\"}]");
        QTest::newRow("short unicode escape") << QByteArray("[{\"a\":\"\\u12\"}]");
        QTest::newRow("raw control character") << QByteArray("[{\"a\":\"x\ty\"}]");
        QTest::newRow("broken UTF-8") << QByteArray("[{\"id\":\"\xff\"}]");
        QTest::newRow("stray continuation byte") << QByteArray("[{\"id\":\"a\x80\"}]");
        // The lead byte \xe1 announces three bytes, but the closing quote comes after two.
        QTest::newRow("cut sequence") << QByteArray("[{\"id\":\"\xe1\x80\"}]");
        // These two bytes would spell "/", which UTF-8 allows in one byte alone.
        QTest::newRow("overlong form") << QByteArray("[{\"id\":\"\xc0\xaf\"}]");
        QTest::newRow("encoded surrogate") << QByteArray("[{\"id\":\"\xed\xa0\x80\"}]");
        QTest::newRow("past U+10FFFF") << QByteArray("[{\"id\":\"\xf4\x90\x80\x80\"}]");
        QTest::newRow("UTF-8 outside a text") << QByteArray("[{\"id\":1}]\xe1\x80\x80");
        // The brackets balance, so depth is the sole reason to refuse. Qt's parser stops at 1024
        // levels, hence the full decode fails here too.
        QTest::newRow("nested too deep") << QByteArray("[{\"a\":" + QByteArray(1200, '[') + QByteArray(1200, ']') + "}]");
    }
    void refused()
    {
        QFETCH(QByteArray, page);
        PulledPage pulled;
        // A good page is read first, so the size of 0 below proves that a refused read drops the
        // earlier rows.
        QVERIFY(pulled.read(QByteArray("[{\"id\":\"before\"}]")));
        QVERIFY(!pulled.read(page));
        QCOMPARE(pulled.size(), 0);
    }
};

TOLVANE_TEST_MAIN(TestPulledPage)
#include "tst_pulled_page.moc"
