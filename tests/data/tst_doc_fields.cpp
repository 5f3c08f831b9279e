// Reading a few fields of a stored row document must give exactly what a full decode gives,
// whatever the document holds: escapes, nested values, numbers in every form, repeated keys,
// and text that is no JSON object at all.

#include "support/test_support.h"

#include "data/doc_fields.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace {

// The fields the comparisons read: texts, numbers, a flag, a null and one no document holds.
QStringList docFieldsTestNames()
{
    return {QStringLiteral("name"), QStringLiteral("id"), QStringLiteral("price"),
            QStringLiteral("ok"), QStringLiteral("gone"), QStringLiteral("missing")};
}

}  // namespace

class TestDocFields : public QObject {
    Q_OBJECT

private slots:
    void sameAsFullDecode_data()
    {
        QTest::addColumn<QByteArray>("doc");
        QTest::newRow("plain fields") << QByteArray("{\"id\":\"a1\",\"name\":\"Tea\",\"price\":1200,\"ok\":true,\"gone\":null}");
        QTest::newRow("spaces everywhere") << QByteArray(" {\n \"id\" : \"a1\" ,\t\"price\" : -12.5e2 , \"ok\" : false } ");
        QTest::newRow("escaped texts") << QByteArray("{\"name\":\"say \\\"hi\\\"\\\\ \\u1000\\ud83d\\ude00\",\"id\":\"x\\\\\"}");
        QTest::newRow("quote and backslash runs") << QByteArray("{\"a\":\"\\\\\\\\\",\"name\":\"\\\\\\\"\",\"id\":\"\\\\\"}");
        QTest::newRow("nested values skipped and read") << QByteArray("{\"meta\":{\"name\":\"inner\",\"list\":[1,\"]\",{\"}\":2}]},\"name\":\"outer\",\"price\":[1,2]}");
        QTest::newRow("a repeated key gives its last value") << QByteArray("{\"name\":\"first\",\"id\":1,\"name\":\"last\"}");
        QTest::newRow("numbers") << QByteArray("{\"price\":12345678901234567890,\"id\":-0,\"ok\":1e-3,\"name\":9007199254740993}");
        QTest::newRow("Myanmar text") << QByteArray("{\"name\":\"\xe1\x80\x95\xe1\x80\xad\",\"id\":\"\xe1\x80\x81\"}");
        QTest::newRow("empty object") << QByteArray("{}");
        QTest::newRow("an array") << QByteArray("[{\"name\":\"x\"}]");
        QTest::newRow("cut short") << QByteArray("{\"name\":\"x\",\"id\":");
        QTest::newRow("not JSON") << QByteArray("name=x");
        // Texts are searched sixteen bytes at a time: quotes and backslashes on either side of
        // those steps, and texts whose lengths straddle them.
        for (int at : {0, 14, 15, 16, 17, 31, 32, 33}) {
            const QByteArray before(at, 'x');
            QTest::newRow(qPrintable(QStringLiteral("escaped quote after %1 bytes").arg(at)))
                << QByteArray("{\"note\":\"" + before + "\\\"q\",\"name\":\"" + before + "\\\\\",\"id\":\"" + before + "\"}");
        }
        QTest::newRow("long texts") << QByteArray("{\"name\":\"" + QByteArray(100, 'n') + "\",\"" + QByteArray(40, 'k') + "\":1,\"id\":\"" + QByteArray(47, 'i') + "\"}");
        QTest::newRow("whole numbers at the edge of 18 digits")
            << QByteArray("{\"name\":999999999999999999,\"id\":-999999999999999999,\"price\":1000000000000000000,\"ok\":-9223372036854775808,\"gone\":9223372036854775808}");
        QTest::newRow("numbers that are not whole") << QByteArray("{\"name\":-0.0,\"id\":10E2,\"price\":-1.5e-3}");
        // Numbers JSON does not allow make the whole document unreadable, as they do to the full decode.
        for (const char* token : {"007", "-01", "-", "1.", "1e", "1.5e+", "0x10"})
            QTest::newRow(qPrintable(QStringLiteral("malformed number %1").arg(QLatin1String(token))))
                << QByteArray("{\"name\":\"x\",\"price\":" + QByteArray(token) + "}");
        QTest::newRow("escaped key") << QByteArray("{\"na\\u006de\":\"x\",\"name\":\"y\"}");
    }

    void sameAsFullDecode()
    {
        QFETCH(QByteArray, doc);
        const QStringList names = docFieldsTestNames();
        const DocFields fields(names);
        QList<QJsonValue> values;
        fields.read(doc.constData(), doc.size(), values);
        const QJsonObject full = QJsonDocument::fromJson(doc).object();
        QCOMPARE(values.size(), names.size());
        for (int i = 0; i < names.size(); ++i) {
            const QJsonValue expected = full.value(names.at(i));
            QVERIFY2(values.at(i) == expected && values.at(i).type() == expected.type(),
                     qPrintable(names.at(i) + QStringLiteral(": ") + QJsonDocument(QJsonObject{{"v", values.at(i)}}).toJson()));
        }
    }

    // Located in place, the fields give what read() gives: a text field's bytes read by
    // QString::fromUtf8, any other field its decoded value; where locate() gives up, read()
    // decodes the document whole.
    void locateAgreesWithRead_data() { sameAsFullDecode_data(); }
    void locateAgreesWithRead()
    {
        QFETCH(QByteArray, doc);
        const QStringList names = docFieldsTestNames();
        const DocFields fields(names);
        QList<QJsonValue> values;
        fields.read(doc.constData(), doc.size(), values);
        QList<DocFields::Field> located;
        if (!fields.locate(doc.constData(), doc.size(), located))
            return;  // read() took the full decode, checked above
        QCOMPARE(located.size(), names.size());
        for (int i = 0; i < names.size(); ++i) {
            const DocFields::Field& field = located.at(i);
            QJsonValue value(QJsonValue::Undefined);
            if (field.kind == DocFields::Field::Kind::text)
                value = QString::fromUtf8(doc.constData() + field.begin, field.end - field.begin);
            else if (field.kind == DocFields::Field::Kind::value)
                value = field.value;
            QVERIFY2(value == values.at(i) && value.type() == values.at(i).type(), qPrintable(names.at(i)));
        }
    }

    // The picked object is the full decode less the other fields, value for value and type for
    // type: with a few names, with more names than the reader keeps at hand, and with a name
    // JSON must escape (decoded whole).
    void pickSameAsFullDecode_data() { sameAsFullDecode_data(); }
    void pickSameAsFullDecode()
    {
        QFETCH(QByteArray, doc);
        QStringList many = docFieldsTestNames();
        for (int i = 0; i < 20; ++i)
            many << QStringLiteral("extra%1").arg(i);
        const QList<QStringList> nameLists{docFieldsTestNames(), many,
                                           docFieldsTestNames() << QStringLiteral("say \"hi\"")};
        const QJsonObject full = QJsonDocument::fromJson(doc).object();
        for (const QStringList& names : nameLists) {
            const QJsonObject picked = DocFields(names).pick(doc.constData(), doc.size());
            QJsonObject expected = full;
            for (const QString& key : full.keys()) {
                if (!names.contains(key))
                    expected.remove(key);
            }
            QCOMPARE(picked.keys(), expected.keys());
            QCOMPARE(QJsonDocument(picked).toJson(), QJsonDocument(expected).toJson());
            for (const QString& key : expected.keys()) {
                QVERIFY2(picked.value(key) == expected.value(key) && picked.value(key).type() == expected.value(key).type(),
                         qPrintable(key + QStringLiteral(": ") + QJsonDocument(picked).toJson()));
            }
        }
    }
};

TOLVANE_TEST_MAIN(TestDocFields)
#include "tst_doc_fields.moc"
