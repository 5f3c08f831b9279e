/*
 * Fills a backend with a demo shop and keeps its logins in a JSON file. demo creates the users,
 * then the shop, then its rows, parents before the rows that refer to them, and returns the
 * logins; saveAccounts writes that result to a data directory and loadAccounts reads it back.
 * Names, prices and stock come from fixed lists and a fixed seed, so they repeat from run to run,
 * while item identifiers, generated passwords and times differ.
 */
#include "dev_seed.h"

#include "dev_backend.h"
#include "dev_store.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QUuid>

QString DevSeed::randomPassword()
{
    // Leaves out l, o, I, O, 0 and 1, which are easily misread when a password is typed by hand.
    static const char alphabet[] = "abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    QString out;
    // sizeof counts the closing zero byte, so the bound is 57 - 1 = 56 and the index runs from 0
    // to 55. The system generator is used because a fixed seed, as in demo, would give the same
    // passwords on each run.
    for (int i = 0; i < 16; ++i)
        out += QLatin1Char(alphabet[QRandomGenerator::system()->bounded(int(sizeof(alphabet) - 1))]);
    return out;
}

DevSeed::Result DevSeed::demo(DevBackend& backend, const QString& adminEmail, const QString& adminPassword)
{
    Result r;
    r.admin = {adminEmail.isEmpty() ? QStringLiteral("admin@demo.local") : adminEmail,
               adminPassword.isEmpty() ? randomPassword() : adminPassword};
    r.staff = {QStringLiteral("staff@demo.local"), randomPassword()};
    const QString adminId = backend.createUser(r.admin.email, r.admin.password);
    const QString staffId = backend.createUser(r.staff.email, r.staff.password);
    r.shopId = backend.createShop(QStringLiteral("Demo Shop"), adminId);
    backend.addMember(r.shopId, staffId, QStringLiteral("staff"), true);

    // Draws are taken in order, so one more or one fewer per item changes the cost, price and
    // stock of the items after it.
    QRandomGenerator gen(20261214);
    struct Cat {
        const char* name;
        QList<const char*> subs;
        QList<const char*> words;
    };
    const QList<Cat> cats{
        {"Drinks", {"Soft drinks", "Water", "Tea & Coffee"}, {"Cola", "Lemon soda", "Mineral water", "Green tea", "Coffee mix", "Orange juice"}},
        {"Snacks", {"Biscuits", "Chips"}, {"Cream biscuit", "Potato chips", "Peanut brittle", "Rice cracker", "Wafer"}},
        {"Household", {"Cleaning", "Kitchen"}, {"Dish soap", "Laundry powder", "Sponge", "Bin bags", "Matches"}},
        {"Personal care", {"Hair", "Oral care"}, {"Shampoo", "Toothpaste", "Toothbrush", "Soap bar", "Thanaka"}},
        {"Grocery", {"Rice & oil", "Spices"}, {"Jasmine rice", "Peanut oil", "Fish sauce", "Salt", "Chilli powder", "Sugar"}},
    };
    QJsonArray categories;
    QJsonArray subcategories;
    // Category ids start at 1 and match the category_id of their subcategories. Subcategory ids
    // run on across categories while sort_order starts again: Biscuits gets id 4, category 2 and
    // sort_order 0.
    for (int i = 0; i < cats.size(); ++i) {
        categories.append(QJsonObject{{"id", i + 1}, {"name", QLatin1String(cats[i].name)}, {"is_active", true}, {"sort_order", i}});
        for (int j = 0; j < cats[i].subs.size(); ++j)
            subcategories.append(QJsonObject{{"id", subcategories.size() + 1},
                                             {"name", QLatin1String(cats[i].subs[j])},
                                             {"category_id", i + 1},
                                             {"is_active", true},
                                             {"sort_order", j}});
    }
    backend.insertRows(r.shopId, QStringLiteral("categories"), categories);
    backend.insertRows(r.shopId, QStringLiteral("subcategories"), subcategories);

    QJsonArray suppliers;
    const char* supplierNames[] = {"Golden Land Trading", "Yangon Wholesale", "Mandalay Foods", "Shwe Distributors"};
    for (int i = 0; i < 4; ++i)
        suppliers.append(QJsonObject{{"id", i + 1},
                                     {"name", QLatin1String(supplierNames[i])},
                                     {"phone", QStringLiteral("09%1").arg(400000000 + i * 1111111)},
                                     {"debt", i == 0 ? 150000 : 0},
                                     {"is_deleted", false}});
    backend.insertRows(r.shopId, QStringLiteral("suppliers"), suppliers);

    QJsonArray customers;
    const char* customerNames[] = {"Daw Aye Aye", "U Kyaw Min", "Ma Thandar", "Ko Zaw", "Daw Hla Hla", "U Tun Tun"};
    // The remainders mix the cases: customers 1 and 4 are wholesale, and 1, 3 and 5 owe 5000,
    // 15000 and 25000.
    for (int i = 0; i < 6; ++i)
        customers.append(QJsonObject{{"id", i + 1},
                                     {"name", QLatin1String(customerNames[i])},
                                     {"phone", QStringLiteral("09%1").arg(700000000 + i * 2222222)},
                                     {"customer_type", i % 3 == 0 ? "WHOLESALE" : "RETAIL"},
                                     {"debt", i % 2 == 0 ? 5000 * (i + 1) : 0},
                                     {"credit_term_days", 30},
                                     {"is_deleted", false}});
    backend.insertRows(r.shopId, QStringLiteral("customers"), customers);

    QJsonArray items;
    QJsonArray movements;
    const QString now = DevTime::format(DevTime::nowMicros());
    // For n = 7: category 7 % 5 = 2 (Household), word 7 / 5 = 1 (Laundry powder), subcategory 7 %
    // 2 = 1 (Kitchen), supplier 1 + 7 % 4 = 4, name "Laundry powder 8", barcode "8851000007".
    for (int n = 0; n < 200; ++n) {
        const Cat& cat = cats[n % cats.size()];
        // The division moves on one word per round of categories; with n alone, Household with its
        // five words would get "Sponge" each time.
        const char* word = cat.words[(n / cats.size()) % cat.words.size()];
        const int sub = n % cat.subs.size();
        // bounded leaves out its upper end: cost runs from 300 to 6200, and price lies 100 to 1500
        // above it, so no item sells below cost.
        const int cost = 100 * (3 + gen.bounded(60));
        const int price = cost + 100 * (1 + gen.bounded(15));
        const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        QJsonObject item{{"id", id},
                         {"name_mm", QStringLiteral("%1 %2").arg(QLatin1String(word)).arg(n + 1)},
                         {"barcode", QStringLiteral("885%1").arg(1000000 + n)},
                         {"category", QLatin1String(cat.name)},
                         {"sub_category", QLatin1String(cat.subs[sub])},
                         {"purchase_price", cost},
                         {"sale_price", price},
                         {"unit", "pc"},
                         {"alert_qty", 5},
                         {"supplier_id", 1 + n % 4},
                         {"custom_fields", QJsonObject{}},
                         {"is_deleted", false},
                         {"is_active", true}};
        // These 20 items fall in Drinks, as a multiple of 10 is one of 5 too; a box of 12 costs as
        // much as 11 single pieces.
        if (n % 10 == 0) {
            item.insert(QStringLiteral("pack_unit"), QStringLiteral("box"));
            item.insert(QStringLiteral("pack_size"), 12);
            item.insert(QStringLiteral("pack_sale_price"), price * 11);
        }
        items.append(item);
        // Drawn for every item; 0 gives no movement, which leaves the item without opening stock.
        const int stock = gen.bounded(80);
        if (stock > 0)
            movements.append(QJsonObject{{"id", QUuid::createUuid().toString(QUuid::WithoutBraces)},
                                         {"item_id", id},
                                         {"direction", "IN"},
                                         {"reason", "PURCHASE"},
                                         {"qty", stock},
                                         {"unit_price", cost},
                                         {"cost_price", cost},
                                         {"line_total", cost * stock},
                                         {"note", "Opening stock"},
                                         {"is_reversed", false},
                                         {"moved_at", now}});
    }
    backend.insertRows(r.shopId, QStringLiteral("items"), items);
    backend.insertRows(r.shopId, QStringLiteral("stock_movements"), movements);
    return r;
}

namespace {
const char* const kAccountsFile = "demo_accounts.json";
}  // namespace

bool DevSeed::saveAccounts(const QString& dataDir, const Result& result)
{
    QFile file(QDir(dataDir).filePath(QLatin1String(kAccountsFile)));
    // Owner-only before anything is written: the passwords are those of a local stand-in, but
    // they are passwords all the same.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // A failure here leaves the file empty, which loadAccounts takes as no accounts.
    if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return false;
    const auto account = [](const Account& a) {
        return QJsonObject{{"email", a.email}, {"password", a.password}};
    };
    const QJsonObject doc{{"shop_id", result.shopId}, {"admin", account(result.admin)}, {"staff", account(result.staff)}};
    // write may only fill the buffer, so flush is needed to learn here that the data could not be
    // written.
    return file.write(QJsonDocument(doc).toJson()) > 0 && file.flush();
}

std::optional<DevSeed::Result> DevSeed::loadAccounts(const QString& dataDir)
{
    QFile file(QDir(dataDir).filePath(QLatin1String(kAccountsFile)));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QJsonObject doc = QJsonDocument::fromJson(file.readAll()).object();
    const auto account = [&](const char* key) {
        const QJsonObject a = doc.value(QLatin1String(key)).toObject();
        return Account{a.value(QStringLiteral("email")).toString(), a.value(QStringLiteral("password")).toString()};
    };
    Result r{doc.value(QStringLiteral("shop_id")).toString(), account("admin"), account("staff")};
    // Broken JSON ends here too, since it reads as an empty object. Only the admin's login is
    // required; a missing shop id or staff login comes back as empty text.
    if (r.admin.email.isEmpty() || r.admin.password.isEmpty())
        return std::nullopt;
    return r;
}
