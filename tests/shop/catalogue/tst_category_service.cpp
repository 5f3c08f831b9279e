// Making sure of a category by name against the stand-in backend: an active category of the
// same name in any letter case is taken, an inactive one does not count, a new one is created
// through the offline writes (queued with a device-made id when offline), and the shared
// change counter follows the writes.

#include "dev_backend.h"

#include "data/connectivity_service.h"
#include "data/db.h"
#include "data/local_db.h"
#include "data/local_query.h"
#include "data/sqlite_db.h"
#include "ground/failures.h"
#include "platform/backend/auth_client.h"
#include "platform/backend/backend_client.h"
#include "platform/secure/memory_secure_store.h"
#include "shop/catalogue/category_service.h"
#include "support/test_support.h"

#include <QJsonArray>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>

#include <memory>

// Drives CategoryService through its public calls and judges the outcome from three sides: the
// backend's rows, its log of requests and the difference in the change counter. One backend, one
// signed-in session and one local database are set up at the start and serve all the tests, so
// rows made by one test are still there for the next. What init() puts back before each run is the
// connectivity state and the request log, not the data, which is why each test works with category
// names of its own.
class TstCategoryService : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    // The order of these members matters: they are destroyed in reverse, so the auth client goes
    // before the session store and the backend client it was given pointers to, and the server
    // goes after its clients.
    std::unique_ptr<DevBackend> m_server;
    std::unique_ptr<BackendClient> m_client;
    MemorySecureStore m_sessions;
    std::unique_ptr<AuthClient> m_auth;
    QString m_shop;

    // The shop's categories by name: id and active flag.
    QHash<QString, QJsonObject> categories()
    {
        QHash<QString, QJsonObject> byName;
        // The key keeps its letter case, so "Cakes" and "cakes" are two entries; of two rows with
        // exactly the same name the later one wins.
        for (const QJsonValue v : m_server->rows(QStringLiteral("categories"), m_shop))
            byName.insert(v.toObject().value(QStringLiteral("name")).toString(), v.toObject());
        return byName;
    }
    // The upserts that reached the function: a call naming a parameter the published function
    // lacks finds none and runs nothing (the write then goes again without it).
    int upserts() const
    {
        int n = 0;
        // The comparison adds 1 or 0. A call answered 404 and then repeated with success counts as
        // one upsert, not two.
        for (const DevBackend::RecordedRequest& r : m_server->requests())
            n += r.path == u"/rest/v1/rpc/upsert_category_v1" && r.status != 404;
        return n;
    }
    int reads() const { return m_server->requestCount(QStringLiteral("/rest/v1/categories")); }

private slots:
    void initTestCase()
    {
        useFreshPreferences(m_dir);
        m_server = std::make_unique<DevBackend>(DevBackend::Options{});
        QVERIFY2(m_server->start(), qPrintable(m_server->errorText()));
        const QString admin = m_server->createUser(QStringLiteral("owner@example.com"), QStringLiteral("secret-pass"));
        m_shop = m_server->createShop(QStringLiteral("Corner Shop"), admin);
        // One active and one inactive category, the two cases the lookup has to tell apart.
        m_server->insertRows(m_shop, QStringLiteral("categories"),
                             QJsonArray{QJsonObject{{"name", "Bread"}, {"is_active", true}},
                                        QJsonObject{{"name", "Cakes"}, {"is_active", false}}});
        m_client = std::make_unique<BackendClient>(m_server->url(), m_server->key());
        BackendClient::setShared(m_client.get());
        m_auth = std::make_unique<AuthClient>(m_client.get(), &m_sessions, QStringLiteral("sb-test-auth-token"));
        m_auth->setAutoRefresh(false);
        AuthClient::setShared(m_auth.get());
        runTask(m_auth->signInWithPassword(QStringLiteral("owner@example.com"), QStringLiteral("secret-pass")));
        LocalDb::instance().setPath(m_dir.filePath(QStringLiteral("local.db")));
        LocalDb::instance().init();
        // Ties the local database to the shop the backend has just made, so both sides speak of
        // the same one.
        LocalDb::instance().setMeta(QStringLiteral("shop_id"), m_shop);
        Db::setLocalRunner(localQueryRunner());
    }

    // Clears the shared pointers while the clients still exist; the members themselves are
    // destroyed only later, with the test object.
    void cleanupTestCase()
    {
        AuthClient::setShared(nullptr);
        BackendClient::setShared(nullptr);
    }

    // Qt Test runs this before each test function and each data row. The offline tests leave the
    // device offline when they end, so going back online happens here, and the emptied log lets
    // reads() and upserts() count from zero.
    void init()
    {
        ConnectivityService::setWorkOffline(false);
        ConnectivityService::reportSuccess();
        m_server->clearRequests();
    }

    void ensureCategory_data()
    {
        QTest::addColumn<QJsonValue>("name");
        QTest::addColumn<QString>("existingId");   // empty: none
        QTest::addColumn<QString>("matches");      // the existing category answered; empty: a new one
        QTest::addColumn<QString>("created");      // the name a new category gets
        QTest::newRow("same name, other case, spaces around") << QJsonValue("  bREAD ") << "" << "Bread" << "";
        QTest::newRow("only an inactive one") << QJsonValue("cakes") << "" << "" << "cakes";
        QTest::newRow("a new name, trimmed") << QJsonValue("  Snacks  ") << "" << "" << "Snacks";
        // No category has this id, which shows that a given id is answered as it stands, without a
        // lookup.
        QTest::newRow("existing id, even without a name") << QJsonValue("") << "cat-77" << "" << "";
    }
    void ensureCategory()
    {
        QFETCH(QJsonValue, name);
        QFETCH(QString, existingId);
        QFETCH(QString, matches);
        QFETCH(QString, created);
        // The counter keeps growing across tests, so only the difference from this value means
        // anything.
        const int changedBefore = CategoryService::changed().value();
        const CategoryService service;
        const std::optional<QString> given = existingId.isEmpty() ? std::nullopt : std::optional<QString>(existingId);
        const QString id = runTask(service.ensureCategory(name, given));
        if (given) {
            QCOMPARE(id, existingId);
            QCOMPARE(reads() + upserts(), 0);  // nothing read or written
        } else if (!matches.isEmpty()) {
            QCOMPARE(id, categories().value(matches).value(QStringLiteral("id")).toVariant().toString());
            QCOMPARE(upserts(), 0);
        } else {
            QCOMPARE(upserts(), 1);
            // For "cakes" this finds the new active row and not the seeded "Cakes", since the map
            // tells letter case apart.
            const QJsonObject row = categories().value(created);
            QVERIFY2(!row.isEmpty(), qPrintable(created));
            QVERIFY(row.value(QStringLiteral("is_active")).toBool());
            QCOMPARE(id, row.value(QStringLiteral("id")).toVariant().toString());
        }
        // Only a created category moves the counter: "  Snacks  " adds 1, while "  bREAD " and a
        // given id add 0.
        QCOMPARE(CategoryService::changed().value() - changedBefore, created.isEmpty() ? 0 : 1);
    }

    void aNameIsNeeded_data()
    {
        QTest::addColumn<QJsonValue>("name");
        QTest::newRow("empty") << QJsonValue("");
        QTest::newRow("blanks") << QJsonValue("   ");
        QTest::newRow("none") << QJsonValue(QJsonValue::Null);
    }
    void aNameIsNeeded()
    {
        QFETCH(QJsonValue, name);
        const std::exception_ptr error = failureOf([&] { runTask(CategoryService().ensureCategory(name)); });
        // Must come before the rethrow: rethrowing a null exception pointer is undefined
        // behaviour.
        QVERIFY(error);
        try {
            std::rethrow_exception(error);
        } catch (const ArgumentError& e) {
            QCOMPARE(e.message(), QStringLiteral("A category needs a name"));
        } catch (...) {
            QFAIL("not an argument error");
        }
        // The name is refused before any request goes out.
        QCOMPARE(reads() + upserts(), 0);
    }

    void offlineCreationIsQueuedWithADeviceId()
    {
        ConnectivityService::setWorkOffline(true);
        const int changedBefore = CategoryService::changed().value();
        QString id;
        const std::exception_ptr error = failureOf([&] { id = runTask(CategoryService().ensureCategory(QJsonValue("Frozen"))); });
        QVERIFY2(!error, qPrintable(failureText(error)));
        QVERIFY2(id.startsWith(QStringLiteral("local:")), qPrintable(id));
        QCOMPARE(upserts(), 0);
        // A queued creation counts as a change at once, without waiting for the backend.
        QCOMPARE(CategoryService::changed().value() - changedBefore, 1);
        // The device now knows the category: asking again answers the same id.
        QCOMPARE(runTask(CategoryService().ensureCategory(QJsonValue("FROZEN"))), id);
    }

    // Offline each creation ends without waiting: the screen still paints between them, so an
    // import's many new categories never hold it still.
    void offlineCategoriesAreMadeWithTheEventLoopRunning()
    {
        ConnectivityService::setWorkOffline(true);
        SqliteDb& db = LocalDb::instance()._database();
        const auto held = [&db] { return std::get<qint64>(db.scalar(QStringLiteral("SELECT COUNT(*) FROM categories"))); };
        // Earlier tests may have left categories in this table, so the checks count from here.
        const qint64 before = held();
        QStringList names;
        for (int i = 0; i < 6; ++i)
            names << QStringLiteral("Imported kind %1").arg(i);
        QList<qint64> seen;
        QTimer tick;
        // A zero interval fires whenever the event loop gets a turn, so each tick samples how many
        // categories exist at that moment.
        tick.setInterval(0);
        connect(&tick, &QTimer::timeout, this, [&] { seen << held() - before; });
        tick.start();
        QCOMPARE(runTask(CategoryService().ensureCategories(names)), 6);
        tick.stop();
        QCOMPARE(held() - before, 6);
        // At least one tick must have seen 1 to 5 of the six. Were they all made in one go, the
        // ticks could see only 0 or 6 and this would fail.
        QVERIFY2(std::any_of(seen.cbegin(), seen.cend(), [](qint64 made) { return made > 0 && made < 6; }),
                 qPrintable(QStringLiteral("made between two turns of the event loop: %1").arg(seen.size())));
    }

    void readFailureReachesTheCaller()
    {
        DevBackend::Fault f;
        f.status = 500;
        f.message = QStringLiteral("boom");
        m_server->injectFault(QStringLiteral("/rest/v1/categories"), f);
        const int changedBefore = CategoryService::changed().value();
        QVERIFY(failureOf([&] { runTask(CategoryService().ensureCategory(QJsonValue("Tea"))); }));
        // A failed read must not pass for "no such category", or a lookup error would end in
        // creating a duplicate.
        QCOMPARE(upserts(), 0);
        QCOMPARE(CategoryService::changed().value(), changedBefore);
    }
};

TOLVANE_TEST_MAIN(TstCategoryService)
#include "tst_category_service.moc"
