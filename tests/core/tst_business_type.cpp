#include "core/rules/business_type.h"
#include "core/rules/business_type_config.h"
#include "core/rules/custom_field_def.h"
#include "l10n/app_language.h"
#include "support/test_support.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

Q_DECLARE_METATYPE(BusinessType)


class TstBusinessType : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { appLanguageNotifier().set(AppLanguage::en); }

    void types_data()
    {
        QTest::addColumn<BusinessType>("type");
        QTest::addColumn<QString>("dbKey");
        QTest::addColumn<QString>("en");
        QTest::addColumn<QString>("my");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QStringList>("starters");
        QTest::newRow("bakery") << BusinessType::bakery << "bakery" << "Bakery / Snacks" << QString::fromUtf8("မုန့်ဆိုင် / သရေစာဆိုင်")
                                << "bakery_dining" << QStringList{"Bread", "Cakes", "Snacks", "Beverages"};
        QTest::newRow("miniMart") << BusinessType::miniMart << "mini_mart" << "Mini Mart" << QString::fromUtf8("မီနီမတ်")
                                  << "local_grocery_store" << QStringList{"Snacks", "Beverages", "Household", "Personal Care"};
        QTest::newRow("pharmacy") << BusinessType::pharmacy << "pharmacy" << "Pharmacy" << QString::fromUtf8("ဆေးဆိုင်") << "medication"
                                  << QStringList{"Tablets", "Syrups", "Injections", "Medical Supplies"};
        QTest::newRow("motoParts") << BusinessType::motoParts << "moto_parts" << "Motorcycle Parts Shop"
                                   << QString::fromUtf8("ဆိုင်ကယ်အပိုပစ္စည်းဆိုင်") << "settings"
                                   << QStringList{"Engine Parts", "Body Parts", "Tires", "Accessories"};
        QTest::newRow("motoDealer") << BusinessType::motoDealer << "moto_dealer" << "Motorcycle Dealer"
                                    << QString::fromUtf8("ဆိုင်ကယ်အရောင်းဆိုင်") << "two_wheeler"
                                    << QStringList{"New Bikes", "Used Bikes", "Accessories"};
        QTest::newRow("onlineShop") << BusinessType::onlineShop << "online_shop" << "Online Shop" << QString::fromUtf8("အွန်လိုင်းစတိုး")
                                    << "shopping_bag" << QStringList{"Electronics", "Fashion", "Accessories"};
        QTest::newRow("general") << BusinessType::general << "general" << "General / Other" << QString::fromUtf8("အခြား") << "storefront"
                                 << QStringList{};
        QTest::newRow("custom") << BusinessType::custom << "custom" << "Custom" << QString::fromUtf8("စိတ်ကြိုက်") << "edit" << QStringList{};
    }
    void types()
    {
        QFETCH(BusinessType, type);
        QFETCH(QString, dbKey);
        QFETCH(QString, en);
        QFETCH(QString, my);
        QFETCH(QString, icon);
        QFETCH(QStringList, starters);
        const BusinessTypeConfig& config = BusinessTypeConfig::of(type);
        QVERIFY(config.type == type);
        QCOMPARE(config.dbKey, dbKey);
        QCOMPARE(config.label, en);
        QCOMPARE(config.icon, icon);
        QCOMPARE(config.starterCategories, starters);
        QVERIFY(businessTypeFromDb(dbKey) == type);
        QVERIFY(businessTypeFromDb(QJsonValue(dbKey)) == type);
        QCOMPARE(businessTypeLabel(type).en, en);
        QCOMPARE(businessTypeLabel(type).my, my);
        appLanguageNotifier().set(AppLanguage::my);
        QCOMPARE(businessTypeLabel(type).text(), my);
    }

    void tableOrder()
    {
        const QList<BusinessType> order = businessTypes();
        QCOMPARE(order.size(), 8);
        QCOMPARE(kBusinessTypes().size(), 8);
        QVERIFY(order.first() == BusinessType::bakery);
        QVERIFY(order.last() == BusinessType::custom);
        QVERIFY(kBusinessTypes().keys() == order);
    }

    void unknownKeys_data()
    {
        QTest::addColumn<QJsonValue>("key");
        QTest::newRow("null") << QJsonValue(QJsonValue::Null);
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined);
        QTest::newRow("empty") << QJsonValue("");
        QTest::newRow("capital P") << QJsonValue("Pharmacy");
        QTest::newRow("blank around") << QJsonValue(" pharmacy ");
        QTest::newRow("label, not key") << QJsonValue("Mini Mart");
        QTest::newRow("number") << QJsonValue(3);
    }
    void unknownKeys()
    {
        QFETCH(QJsonValue, key);
        QVERIFY(businessTypeFromDb(key) == BusinessType::general);
        if (key.isString())
            QVERIFY(businessTypeFromDb(key.toString()) == BusinessType::general);
    }

    void fieldFromRow_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("fieldKey");
        QTest::addColumn<QString>("labelEn");
        QTest::addColumn<QString>("labelMy");
        QTest::addColumn<QString>("fieldType");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<bool>("isRequired");
        QTest::newRow("full select")
            << QByteArray(R"({"business_type":"pharmacy","field_key":"form","label_en":"Form","label_my":"ပုံစံ",
                             "field_type":"select","options":["Tablet","Syrup"],"is_required":true})")
            << "form" << "Form" << QString::fromUtf8("ပုံစံ") << "select" << QStringList{"Tablet", "Syrup"} << true;
        QTest::newRow("nulls") << QByteArray(R"({"field_key":null,"label_en":null,"label_my":null,"field_type":null,"options":null,"is_required":null})")
                               << "" << "" << "" << "text" << QStringList{} << false;
        QTest::newRow("missing") << QByteArray("{}") << "" << "" << "" << "text" << QStringList{} << false;
        QTest::newRow("required as text") << QByteArray(R"({"field_key":"expiry","field_type":"date","is_required":"true"})")
                                          << "expiry" << "" << "" << "date" << QStringList{} << false;
        QTest::newRow("required as 1") << QByteArray(R"({"field_key":"cc","field_type":"number","is_required":1})")
                                       << "cc" << "" << "" << "number" << QStringList{} << false;
        QTest::newRow("options of numbers") << QByteArray(R"({"field_key":"size","options":[100,125.5,"150"],"is_required":false})")
                                            << "size" << "" << "" << "text" << QStringList{"100", "125.5", "150"} << false;
        QTest::newRow("options not a list") << QByteArray(R"({"field_key":"x","options":"a,b"})")
                                            << "x" << "" << "" << "text" << QStringList{} << false;
        QTest::newRow("number key") << QByteArray(R"({"field_key":7})") << "7" << "" << "" << "text" << QStringList{} << false;
    }
    void fieldFromRow()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, fieldKey);
        QFETCH(QString, labelEn);
        QFETCH(QString, labelMy);
        QFETCH(QString, fieldType);
        QFETCH(QStringList, options);
        QFETCH(bool, isRequired);
        const Row row = QJsonDocument::fromJson(json).object();
        QVERIFY(!row.isEmpty() || json == "{}");
        const CustomFieldDef def = CustomFieldDef::fromRow(row);
        QCOMPARE(def.fieldKey, fieldKey);
        QCOMPARE(def.labelEn, labelEn);
        QCOMPARE(def.labelMy, labelMy);
        QCOMPARE(def.fieldType, fieldType);
        QCOMPARE(def.options, options);
        QCOMPARE(def.isRequired, isRequired);
    }

    void fieldLabel_data()
    {
        QTest::addColumn<QString>("labelMy");
        QTest::addColumn<bool>("myanmar");
        QTest::addColumn<QString>("expected");
        QTest::newRow("English") << QString::fromUtf8("ပုံစံ") << false << "Form";
        QTest::newRow("Myanmar") << QString::fromUtf8("ပုံစံ") << true << QString::fromUtf8("ပုံစံ");
        QTest::newRow("Myanmar kept untrimmed") << QString::fromUtf8(" ပုံစံ ") << true << QString::fromUtf8(" ပုံစံ ");
        QTest::newRow("Myanmar blank") << "   " << true << "Form";
        QTest::newRow("Myanmar empty") << "" << true << "Form";
    }
    void fieldLabel()
    {
        QFETCH(QString, labelMy);
        QFETCH(bool, myanmar);
        QFETCH(QString, expected);
        CustomFieldDef def;
        def.labelEn = QStringLiteral("Form");
        def.labelMy = labelMy;
        const AppLanguage language = myanmar ? AppLanguage::my : AppLanguage::en;
        QCOMPARE(def.label(language), expected);
        appLanguageNotifier().set(language);
        QCOMPARE(def.label(), expected);
    }
};

TOLVANE_TEST_MAIN(TstBusinessType)
#include "tst_business_type.moc"
