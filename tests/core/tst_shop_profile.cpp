#include "core/rules/business_type_config.h"
#include "core/rules/shop_profile.h"
#include "core/services/custom_field_service.h"
#include "core/services/shop_profile_service.h"
#include "data/connectivity_service.h"
#include "ground/f.h"
#include "ground/failures.h"
#include "platform/backend/auth_client.h"
#include "platform/backend/backend_client.h"
#include "platform/secure/memory_secure_store.h"
#include "support/stand_in_session.h"
#include "support/test_support.h"

#include "dev_backend.h"

#include <QJsonArray>
#include <QJsonObject>

#include <memory>

namespace {

// An unset optional becomes an invalid QVariant, not an empty string, so the tables can tell a
// null phone from a blank one.
QVariant opt(const std::optional<QString>& v) { return v ? QVariant(*v) : QVariant(); }

// One field of a profile by its column name, for the tables below.
QVariant fieldOf(const ShopProfile& p, const QString& column)
{
    // A column used in fromRow_data() must have an entry here. Optional fields go through opt(),
    // and the business type is compared by its database key rather than its enum value.
    const QHash<QString, std::function<QVariant(const ShopProfile&)>> fields{
        {"shop_id", [](const ShopProfile& x) { return opt(x.shopId); }},
        {"shop_name", [](const ShopProfile& x) { return QVariant(x.shopName); }},
        {"tagline", [](const ShopProfile& x) { return QVariant(x.tagline); }},
        {"phone", [](const ShopProfile& x) { return opt(x.phone); }},
        {"address", [](const ShopProfile& x) { return opt(x.address); }},
        {"business_type", [](const ShopProfile& x) { return QVariant(BusinessTypeConfig::of(x.businessType).dbKey); }},
        {"business_type_custom_label", [](const ShopProfile& x) { return opt(x.businessTypeCustomLabel); }},
        {"receipt_primary_color", [](const ShopProfile& x) { return QVariant(x.receiptPrimaryColor); }},
        {"default_wholesale_percent", [](const ShopProfile& x) { return QVariant(x.defaultWholesalePercent); }},
        {"receipt_show_border", [](const ShopProfile& x) { return QVariant(x.receiptShowBorder); }},
        {"receipt_paper_width", [](const ShopProfile& x) { return QVariant(x.receiptPaperWidth); }},
        {"receipt_font_scale", [](const ShopProfile& x) { return QVariant(x.receiptFontScale); }},
        {"default_alert_qty", [](const ShopProfile& x) { return QVariant(x.defaultAlertQty); }},
        {"currency_symbol", [](const ShopProfile& x) { return QVariant(x.currencySymbol); }},
        {"currency_position", [](const ShopProfile& x) { return QVariant(x.currencyPosition); }},
        {"month_start_day", [](const ShopProfile& x) { return QVariant(x.monthStartDay); }},
    };
    // For a column not in the hash, value() returns an empty std::function, and calling that
    // throws std::bad_function_call.
    return fields.value(column)(p);
}

DevBackend::Fault dropped() { return StandInSession::dropped(); }
// The code is passed twice, so a test gives only the status and one code.
DevBackend::Fault refused(int status, const QString& code) { return StandInSession::refused(status, code, code); }

}  // namespace

// Qt Test runs the slots in the order they are declared, with init() before each one and before
// each data row. Moving a slot can change what a later one finds: saveNormalisesAndReachesF()
// expects the "prefix" position that loadSetsProfileAndCurrency() stored.
class TstShopProfile : public QObject {
    Q_OBJECT

    QTemporaryDir prefsDir;
    // Owns the session. backend and client below point into it and are no longer valid after
    // cleanupTestCase() resets it.
    std::unique_ptr<StandInSession> standIn;
    DevBackend* backend = nullptr;
    BackendClient* client = nullptr;
    QString admin;
    QString otherAdmin;
    QString shopId;
    QString otherShopId;
    // Shop ids in the order the service's listener received them. A test that counts them must
    // first drop those caused by its own setup.
    QStringList toldShops;

    void signIn(const QString& userId)
    {
        standIn->signIn(userId);
    }

    // Reads the row from the backend rather than from the service, so a save is checked by what
    // was really stored and not by what the notifier says.
    QJsonObject storedRow() { return backend->rows(QStringLiteral("shop_profile"), shopId).first().toObject(); }

    // Copies the profile into a full set of edits, so a test changes just the fields it names and
    // the rest are saved as they were. A null phone, address or label becomes an empty string
    // here; saving a blank phone writes null again, so the round trip keeps it. taxId is not
    // copied.
    ShopProfileService::Edits editsOf(const ShopProfile& p)
    {
        ShopProfileService::Edits e;
        e.shopName = p.shopName;
        e.tagline = p.tagline;
        e.phone = p.phone.value_or(QString());
        e.address = p.address.value_or(QString());
        e.businessType = p.businessType;
        e.businessTypeCustomLabel = p.businessTypeCustomLabel.value_or(QString());
        e.receiptPrimaryColor = p.receiptPrimaryColor;
        e.receiptAccentColor = p.receiptAccentColor;
        e.defaultWholesalePercent = p.defaultWholesalePercent;
        e.receiptShowWatermark = p.receiptShowWatermark;
        e.receiptShowBorder = p.receiptShowBorder;
        e.receiptShowTagline = p.receiptShowTagline;
        e.receiptPaperWidth = p.receiptPaperWidth;
        e.receiptFontScale = p.receiptFontScale;
        e.defaultAlertQty = p.defaultAlertQty;
        e.currencySymbol = p.currencySymbol;
        e.currencyPosition = p.currencyPosition;
        e.monthStartDay = p.monthStartDay;
        return e;
    }

private slots:
    void initTestCase()
    {
        useFreshPreferences(prefsDir);
        standIn = std::make_unique<StandInSession>();
        backend = &standIn->backend();
        // If this check fails, Qt Test runs none of the test slots, so they can rely on a started
        // backend.
        QVERIFY2(standIn->start(), qPrintable(backend->errorText()));
        client = &standIn->client();
        admin = backend->createUser(QStringLiteral("owner@example.com"), QStringLiteral("secret-pass-1"));
        otherAdmin = backend->createUser(QStringLiteral("other@example.com"), QStringLiteral("secret-pass-2"));
        shopId = backend->createShop(QStringLiteral("Corner Shop"), admin);
        otherShopId = backend->createShop(QStringLiteral("Other Shop"), otherAdmin);
        // The listener captures this, so it has to be removed before the test object goes away;
        // cleanupTestCase() does that.
        ShopProfileService::setShopListener([this](const QString& id) { toldShops << id; });
    }

    // Undoes what a test may leave behind: faults that were never used up, recorded requests, an
    // offline state, and the other admin signed in by saveThatChangesNoRowFails(). The profile in
    // the notifier is not reset. The shop list is cleared last, so a shop told of during sign-in
    // would not count.
    void init()
    {
        backend->clearFaults();
        backend->clearRequests();
        ConnectivityService::setWorkOffline(false);
        ConnectivityService::reportSuccess();
        signIn(admin);
        toldShops.clear();
    }

    void cleanupTestCase()
    {
        // Replaced with an empty listener while the session is still alive, before the objects the
        // tests used are torn down.
        ShopProfileService::setShopListener({});
        standIn.reset();
    }

    // ---- reading a row ----

    void fromRow_data()
    {
        QTest::addColumn<QJsonObject>("row");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QVariant>("expected");
        // The expected value's type matters as well as its content: a text literal becomes a
        // QString, 28 an int, 10.0 a double, and a bare QVariant() stands for null.
        const auto row = [](const char* name, QJsonObject r, const char* column, QVariant expected) {
            QTest::newRow(name) << r << QString::fromLatin1(column) << expected;
        };
        // The day is held within 1 to 28, the days that every month has: 31 comes down to 28,
        // while 0 and -4 go up to 1. A missing value also gives 1.
        row("month 31 gives 28", {{"month_start_day", 31}}, "month_start_day", 28);
        row("month 0 gives 1", {{"month_start_day", 0}}, "month_start_day", 1);
        row("negative month gives 1", {{"month_start_day", -4}}, "month_start_day", 1);
        row("missing month gives 1", {}, "month_start_day", 1);
        // Fractions are cut off, not rounded: 15.7 gives 15 where rounding would give 16. The
        // paper width and alert quantity rows below follow the same rule.
        row("month 15.7 truncates", {{"month_start_day", 15.7}}, "month_start_day", 15);
        // The position is matched with case, so "PREFIX" is not recognised and falls back to
        // suffix.
        row("prefix in capitals is a suffix", {{"currency_position", "PREFIX"}}, "currency_position", "suffix");
        row("prefix", {{"currency_position", "prefix"}}, "currency_position", "prefix");
        row("blank shop name", {{"shop_name", "   "}}, "shop_name", "My Shop");
        // Trimming only decides whether the name is blank; a name that is not blank keeps its
        // outer spaces. The tagline differs, as its trimmed text is what is kept.
        row("shop name keeps its spaces", {{"shop_name", "  Ko Ko  "}}, "shop_name", "  Ko Ko  ");
        row("null tagline is empty", {{"tagline", QJsonValue::Null}}, "tagline", "");
        row("tagline trimmed", {{"tagline", " Fresh daily "}}, "tagline", "Fresh daily");
        // Reading keeps blank and null apart for the phone, whereas a save turns a blank phone
        // into null.
        row("phone of spaces is empty, not null", {{"phone", "   "}}, "phone", "");
        row("null phone stays null", {{"phone", QJsonValue::Null}}, "phone", QVariant());
        row("paper width 57.9 gives 57", {{"receipt_paper_width", 57.9}}, "receipt_paper_width", 57);
        row("missing wholesale percent", {}, "default_wholesale_percent", 10.0);
        // A null flag takes the default, on, and must not be read as false; the next row shows
        // that an explicit false still turns it off.
        row("null border flag is on", {{"receipt_show_border", QJsonValue::Null}}, "receipt_show_border", true);
        row("border flag off", {{"receipt_show_border", false}}, "receipt_show_border", false);
        row("blank currency symbol", {{"currency_symbol", " "}}, "currency_symbol", "MMK");
        // Reading leaves the space in " Ks", though a save trims the symbol.
        row("currency symbol as stored", {{"currency_symbol", " Ks"}}, "currency_symbol", " Ks");
        // Business types are matched with case too: "pharmacy" is a known key, but "Pharmacy"
        // falls back to general.
        row("unknown business type", {{"business_type", "Pharmacy"}}, "business_type", "general");
        row("business type", {{"business_type", "moto_dealer"}}, "business_type", "moto_dealer");
        row("blank font scale", {{"receipt_font_scale", ""}}, "receipt_font_scale", "normal");
        row("alert quantity truncates", {{"default_alert_qty", 7.9}}, "default_alert_qty", 7);
        row("blank colour", {{"receipt_primary_color", " "}}, "receipt_primary_color", "001F3F");
        row("shop id", {{"shop_id", "s-1"}}, "shop_id", "s-1");
    }
    void fromRow()
    {
        QFETCH(QJsonObject, row);
        QFETCH(QString, column);
        QFETCH(QVariant, expected);
        QCOMPARE(fieldOf(ShopProfile::fromRow(row), column), expected);
    }

    // A missing or null value gets a default, but a value of the wrong JSON kind is an error. The
    // text "5" is not converted to the number 5, so bad data does not pass as a default.
    void fromRowRefusesWrongKinds_data()
    {
        QTest::addColumn<QJsonObject>("row");
        QTest::newRow("text month") << QJsonObject{{"month_start_day", "5"}};
        QTest::newRow("text flag") << QJsonObject{{"receipt_show_border", "true"}};
        QTest::newRow("text percent") << QJsonObject{{"default_wholesale_percent", "10"}};
    }
    void fromRowRefusesWrongKinds()
    {
        QFETCH(QJsonObject, row);
        QVERIFY(failureOf([&] { ShopProfile::fromRow(row); }));
    }

    void copyWithKeepsShopAndUnsetFields()
    {
        const ShopProfile p = ShopProfile::fromRow({{"shop_id", "s-1"}, {"phone", "09 1"}, {"month_start_day", 5}});
        // Fields left unset in Changes keep the value of the source profile. Only the name and the
        // day are set here, so the phone and shop id must come through unchanged, and an empty
        // Changes must give an equal profile.
        ShopProfile::Changes c;
        c.shopName = QStringLiteral("New");
        c.monthStartDay = 9;
        const ShopProfile q = p.copyWith(c);
        QCOMPARE(q.shopId, std::optional<QString>(QStringLiteral("s-1")));
        QCOMPARE(q.shopName, QStringLiteral("New"));
        QCOMPARE(q.monthStartDay, 9);
        QCOMPARE(q.phone, p.phone);
        QCOMPARE(p.copyWith({}), p);
    }

    // ---- against the stand-in ----

    void loadSetsProfileAndCurrency()
    {
        // The inserted row has no shop_name, yet the loaded profile is expected to carry "Corner
        // Shop", the name given to createShop().
        backend->insertRows(shopId, QStringLiteral("shop_profile"),
                            QJsonArray{QJsonObject{{"shop_id", shopId},
                                                   {"currency_symbol", "Ks"},
                                                   {"currency_position", "prefix"},
                                                   {"month_start_day", 15},
                                                   {"business_type", "pharmacy"}}});
        const ShopProfile p = runTask(ShopProfileService::load());
        QCOMPARE(p.shopId, std::optional<QString>(shopId));
        QCOMPARE(p.shopName, QStringLiteral("Corner Shop"));
        QCOMPARE(ShopProfileService::notifier().value(), p);
        // One load must update the notifier, set the currency used by F, and tell the listener
        // exactly once. With symbol "Ks" and position prefix, 2500 becomes "Ks2,500".
        QCOMPARE(F::mmk(2500), QStringLiteral("Ks2,500"));
        QCOMPARE(toldShops, QStringList{shopId});
        // The period has to start from the loaded day, 15, and not from the default of 1.
        QCOMPARE(ShopProfileService::currentMonthPeriod(), periodOf(QDateTime::currentDateTime(), 15));
        QCOMPARE(ShopProfileService::currentMonthPeriod(2), periodOf(QDateTime::currentDateTime(), 15, 2));
    }

    void loadFailureKeepsWhatIsHeld()
    {
        // A good load first, so there is a known profile to keep. Its call to the listener is then
        // cleared, so that any entry left at the end can only come from the failed load.
        runTask(ShopProfileService::load());
        const ShopProfile before = ShopProfileService::notifier().value();
        toldShops.clear();
        backend->injectFault(QStringLiteral("/rest/v1/shop_profile"), refused(500, QStringLiteral("XX000")));
        // The failed load does not raise an error: it returns the profile already held, and
        // neither the notifier nor the listener hears of a change.
        const ShopProfile p = runTask(ShopProfileService::load());
        QCOMPARE(p, before);
        QCOMPARE(ShopProfileService::notifier().value(), before);
        QVERIFY(toldShops.isEmpty());
    }

    void saveNormalisesAndReachesF()
    {
        runTask(ShopProfileService::load());
        ShopProfileService::Edits e = editsOf(ShopProfileService::notifier().value());
        // Nearly every field gets an input that save() must tidy, so the stored row shows each
        // rule at work: texts are trimmed, a blank name or colour takes its default, and day 40
        // becomes 28.
        e.shopName = QStringLiteral("   ");
        e.tagline = QStringLiteral("  Best in town ");
        e.phone = QStringLiteral("  ");
        e.address = QStringLiteral(" 12 Main Rd ");
        e.businessType = BusinessType::bakery;
        // The custom label belongs to the custom type alone; with bakery chosen, the row must hold
        // null in its place.
        e.businessTypeCustomLabel = QStringLiteral("Ignored");
        e.receiptPrimaryColor = QStringLiteral(" ");
        e.defaultAlertQty = -2;
        e.currencySymbol = QStringLiteral(" $ ");
        // The capital letter keeps this from counting as suffix, so the stored position stays at
        // prefix.
        e.currencyPosition = QStringLiteral("Suffix");
        e.monthStartDay = 40;
        e.taxId = QStringLiteral(" T-9 ");
        runTask(ShopProfileService::save(e));

        const QJsonObject row = storedRow();
        QCOMPARE(row.value("shop_name").toString(), QStringLiteral("My Shop"));
        QCOMPARE(row.value("tagline").toString(), QStringLiteral("Best in town"));
        // isNull() is true only for an explicit JSON null. A missing key gives an undefined value
        // and would fail here, so the save must really write null.
        QVERIFY(row.value("phone").isNull());
        QCOMPARE(row.value("address").toString(), QStringLiteral("12 Main Rd"));
        QCOMPARE(row.value("business_type").toString(), QStringLiteral("bakery"));
        QVERIFY(row.value("business_type_custom_label").isNull());
        QCOMPARE(row.value("receipt_primary_color").toString(), QStringLiteral("001F3F"));
        QCOMPARE(row.value("default_alert_qty").toInt(), 5);
        QCOMPARE(row.value("currency_symbol").toString(), QStringLiteral("$"));
        QCOMPARE(row.value("currency_position").toString(), QStringLiteral("prefix"));
        QCOMPARE(row.value("month_start_day").toInt(), 28);
        QCOMPARE(row.value("tax_id").toString(), QStringLiteral("T-9"));

        const ShopProfile p = ShopProfileService::notifier().value();
        // The held profile must equal what reading the stored row gives, so the service cannot
        // hold a value that the next load would change.
        QCOMPARE(p, ShopProfile::fromRow(row));
        // The trimmed symbol reaches F through the save itself, with no load in between.
        QCOMPARE(F::mmk(1234), QStringLiteral("$1,234"));
        // A reload gives the same profile.
        QCOMPARE(runTask(ShopProfileService::load()), p);
    }

    void saveClearsPhoneAndKeepsCustomLabel()
    {
        runTask(ShopProfileService::load());
        ShopProfileService::Edits e = editsOf(ShopProfileService::notifier().value());
        // The first save stores a phone and a label, so the second has something to clear and
        // something to keep.
        e.phone = QStringLiteral("09 123");
        e.businessType = BusinessType::custom;
        e.businessTypeCustomLabel = QStringLiteral(" Tea house ");
        runTask(ShopProfileService::save(e));
        QCOMPARE(ShopProfileService::notifier().value().businessTypeCustomLabel, std::optional<QString>(QStringLiteral("Tea house")));

        e.phone.clear();
        e.businessTypeCustomLabel = QStringLiteral("  ");  // blank keeps the current label
        runTask(ShopProfileService::save(e));
        QVERIFY(storedRow().value("phone").isNull());
        QVERIFY(!ShopProfileService::notifier().value().phone);
        QCOMPARE(storedRow().value("business_type_custom_label").toString(), QStringLiteral("Tea house"));
    }

    void saveRetriesWithoutMonthStartDay()
    {
        runTask(ShopProfileService::load());
        const int month = ShopProfileService::notifier().value().monthStartDay;
        ShopProfileService::Edits e = editsOf(ShopProfileService::notifier().value());
        // Picks a day that differs from the stored one, otherwise a dropped day could not be told
        // from a saved one: 28 gives 3, and 3 gives 4.
        e.monthStartDay = month == 3 ? 4 : 3;
        e.tagline = QStringLiteral("Retried");
        backend->clearRequests();
        // The first write is refused and the second goes through. Clearing the requests just
        // before keeps the load out of the count of 2.
        backend->injectFault(QStringLiteral("/rest/v1/shop_profile"), refused(400, QStringLiteral("PGRST204")));
        QVERIFY(runTask(ShopProfileService::save(e)).monthStartDayDropped);  // said, not hidden
        QCOMPARE(backend->requestCount(QStringLiteral("/rest/v1/shop_profile")), 2);
        QVERIFY(!backend->requests().last().body.contains("month_start_day"));
        QCOMPARE(storedRow().value("tagline").toString(), QStringLiteral("Retried"));
        // The tagline was saved by the retry while the day kept its old value, and the notifier
        // must show that old day rather than the one asked for.
        QCOMPARE(storedRow().value("month_start_day").toInt(), month);
        QCOMPARE(ShopProfileService::notifier().value().monthStartDay, month);
        QCOMPARE(ShopProfileService::notifier().value().tagline, QStringLiteral("Retried"));
        // A backend that has the column: the whole save, nothing dropped.
        QVERIFY(!runTask(ShopProfileService::save(e)).monthStartDayDropped);
        QCOMPARE(storedRow().value("month_start_day").toInt(), e.monthStartDay);
    }

    void saveFailuresChangeNothing_data()
    {
        QTest::addColumn<QString>("code");
        QTest::newRow("a refusal") << QStringLiteral("23514");
        QTest::newRow("an unknown column twice") << QStringLiteral("42703");
    }
    void saveFailuresChangeNothing()
    {
        QFETCH(QString, code);
        runTask(ShopProfileService::load());
        const ShopProfile before = ShopProfileService::notifier().value();
        // Taken before the save, because the currency must change only once the write has
        // succeeded. The edit asks for a new symbol, so a change made too early would show.
        const F::Currency currency = F::currency();
        ShopProfileService::Edits e = editsOf(before);
        e.currencySymbol = QStringLiteral("THB");
        DevBackend::Fault f = refused(400, code);
        // Two refusals, so that a retry without the day fails as well. If the save stops after the
        // first, init() clears the one left over.
        f.count = 2;
        backend->injectFault(QStringLiteral("/rest/v1/shop_profile"), f);
        QVERIFY(failureOf([&] { runTask(ShopProfileService::save(e)); }));
        QCOMPARE(ShopProfileService::notifier().value(), before);
        QCOMPARE(F::currency(), currency);
    }

    void saveThatChangesNoRowFails()
    {
        // The profile held here belongs to a shop the signed-in member cannot write: the server
        // matches no row and answers an empty list.
        runTask(ShopProfileService::load());
        const ShopProfile before = ShopProfileService::notifier().value();
        // Only the signed-in user changes. There is no new load, so the notifier still holds the
        // first shop's profile and the save is aimed at that shop.
        signIn(otherAdmin);
        ShopProfileService::Edits e = editsOf(before);
        e.shopName = QStringLiteral("Taken over");
        const auto failure = failureOf([&] { runTask(ShopProfileService::save(e)); });
        // An empty answer is not an error from the server, so save() itself has to treat "no row
        // changed" as a failure; otherwise the user would be told of a save that never happened.
        QVERIFY(failure);
        QVERIFY(failureText(failure).contains(QStringLiteral("not saved")));
        QCOMPARE(ShopProfileService::notifier().value(), before);
        // The save must not land on the shop of the member who is signed in either.
        QCOMPARE(backend->rows(QStringLiteral("shop_profile"), otherShopId).first().toObject().value("shop_name").toString(),
                 QStringLiteral("Other Shop"));
    }

    void saveAndUploadNeedALoadedShop()
    {
        // An empty profile has no shop id, which is how the service knows that nothing is loaded.
        // It has to be set here because earlier tests left a profile held.
        ShopProfileService::notifier().set(ShopProfile{});
        const auto saveFailure = failureOf([] { runTask(ShopProfileService::save({})); });
        const auto uploadFailure = failureOf([] { runTask(ShopProfileService::uploadLogo(QStringLiteral("a.png"), "x")); });
        for (const auto& f : {saveFailure, uploadFailure}) {
            QVERIFY(f);
            QCOMPARE(failureText(f), ShopProfileService::kNotLoadedMessage);
        }
        // init() cleared the recorded requests, so zero means that both calls stopped before they
        // reached the table.
        QCOMPARE(backend->requestCount(QStringLiteral("/rest/v1/shop_profile")), 0);
    }

    void uploadLogoReplacesTheOldFile()
    {
        runTask(ShopProfileService::load());
        // The extension is taken from the file name and put in lower case: "Logo.PNG" is stored
        // under a name ending in .png, in a folder named after the shop id.
        runTask(ShopProfileService::uploadLogo(QStringLiteral("Logo.PNG"), QByteArray("png-bytes")));
        const QString first = ShopProfileService::notifier().value().logoPath.value_or(QString());
        QVERIFY2(first.startsWith(QStringLiteral("shop/%1/logo_").arg(shopId)) && first.endsWith(QStringLiteral(".png")), qPrintable(first));
        QCOMPARE(storedRow().value("logo_path").toString(), first);
        QCOMPARE(runTask(client->download(ShopProfileService::kBucket, first)), QByteArray("png-bytes"));
        const auto uploads = backend->requests();
        // Uploading also updates the row, so the recorded requests are mixed; it is enough that
        // one of them sent the file to storage as image/png.
        QVERIFY(std::any_of(uploads.begin(), uploads.end(), [](const DevBackend::RecordedRequest& r) {
            return r.path.startsWith(QStringLiteral("/storage/v1/object/")) && r.headers.value("content-type") == "image/png";
        }));

        QTest::qWait(2);  // a later millisecond, so a new name
        runTask(ShopProfileService::uploadLogo(QStringLiteral("photo.gif"), QByteArray("gif-bytes")));
        const QString second = ShopProfileService::notifier().value().logoPath.value_or(QString());
        // A .gif name is stored with the extension .jpg, so the stored name does not always follow
        // the original file.
        QVERIFY(second.endsWith(QStringLiteral(".jpg")));
        QVERIFY(second != first);
        // The first logo can no longer be downloaded: replacing a logo removes the old file, so
        // only the path in the row may be relied on.
        QVERIFY(failureOf([&] { runTask(client->download(ShopProfileService::kBucket, first)); }));

        backend->clearRequests();
        // Empty content is passed over quietly: no failure, no request, and the current logo stays
        // in place.
        runTask(ShopProfileService::uploadLogo(QStringLiteral("empty.png"), QByteArray()));
        QCOMPARE(backend->requests().size(), 0);
        QCOMPARE(ShopProfileService::notifier().value().logoPath, std::optional<QString>(second));
    }

    void publicLogoUrl()
    {
        // A missing or blank path means there is no logo and gives no URL. Any other path goes to
        // the client unchanged, with no profile needed.
        QVERIFY(!ShopProfileService::publicLogoUrl(std::nullopt));
        QVERIFY(!ShopProfileService::publicLogoUrl(QStringLiteral("   ")));
        QCOMPARE(ShopProfileService::publicLogoUrl(QStringLiteral("shop/a/logo_1.png")),
                 std::optional<QString>(client->publicUrl(ShopProfileService::kBucket, QStringLiteral("shop/a/logo_1.png"))));
    }

    void customFieldsInSortOrder()
    {
        backend->insertRows(shopId, QStringLiteral("business_type_field_defs"),
                            QJsonArray{
                                QJsonObject{{"business_type", "pharmacy"}, {"field_key", "low"}, {"sort_order", 1}, {"is_active", true}},
                                QJsonObject{{"business_type", "pharmacy"}, {"field_key", "none"}, {"sort_order", QJsonValue::Null}, {"is_active", true}},
                                QJsonObject{{"business_type", "pharmacy"}, {"field_key", "high"}, {"sort_order", 2}, {"is_active", true},
                                            {"is_required", true}, {"options", QJsonArray{"a", "b"}}},
                                QJsonObject{{"business_type", "pharmacy"}, {"field_key", "off"}, {"sort_order", 3}, {"is_active", false}},
                                QJsonObject{{"business_type", "bakery"}, {"field_key", "other"}, {"sort_order", 9}, {"is_active", true}},
                            });
        const QList<CustomFieldDef> defs = runTask(CustomFieldService::load(BusinessType::pharmacy));
        QStringList keys;
        for (const CustomFieldDef& d : defs)
            keys << d.fieldKey;
        // Highest sort_order first, with null last: high has 2, low has 1, none has null. The
        // inactive "off" is left out, and so is the bakery field, which with 9 would otherwise
        // come first.
        QCOMPARE(keys, (QStringList{"high", "low", "none"}));
        QVERIFY(defs.first().isRequired);
        QCOMPARE(defs.first().options, (QStringList{"a", "b"}));
        QCOMPARE(CustomFieldService::notifier().value(), defs);
        QVERIFY(runTask(CustomFieldService::load(BusinessType::motoParts)).isEmpty());

        // Loaded again because the motoParts load left an empty list; without this, the check
        // after the dropped connection would pass even if nothing had been cleared.
        runTask(CustomFieldService::load(BusinessType::pharmacy));
        backend->injectFault(QStringLiteral("/rest/v1/business_type_field_defs"), dropped());
        QVERIFY(runTask(CustomFieldService::load(BusinessType::pharmacy)).isEmpty());
        // Unlike the shop profile, a failed load here empties the held list, so fields from an
        // earlier load do not stay behind.
        QVERIFY(CustomFieldService::notifier().value().isEmpty());
    }
};

// The Q_OBJECT class is declared in this source file, so the generated moc code has to be included
// after it or the test will not link.
TOLVANE_TEST_MAIN(TstShopProfile)
#include "tst_shop_profile.moc"
