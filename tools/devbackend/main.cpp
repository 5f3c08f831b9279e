/*
 * Starts a local backend from the command line and runs it until the event loop ends. Options are
 * checked first, then copied into DevBackend::Options; the backend starts, the demo shop is seeded
 * or its kept accounts are read back, and only then does the listening line print. A bad command
 * line ends with exit code 2 and a failed start with 1, both with a message on stderr. Accounts,
 * one-time codes and the address go to stdout.
 */
#include "dev_backend.h"
#include "dev_seed.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cstdio>
#include <optional>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("devbackend"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Local stand-in backend for trying Tolvane and for integration tests."));
    parser.addHelpOption();
    const QCommandLineOption portOpt(QStringLiteral("port"), QStringLiteral("Port on 127.0.0.1 (0 picks a free one)."),
                                     QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption dataOpt(QStringLiteral("data"), QStringLiteral("Data folder (kept across restarts)."), QStringLiteral("DIR"));
    const QCommandLineOption keyOpt(QStringLiteral("key"), QStringLiteral("The API key clients must send."), QStringLiteral("KEY"));
    const QCommandLineOption seedOpt(QStringLiteral("seed"), QStringLiteral("Seed a fresh data folder (\"demo\")."), QStringLiteral("NAME"));
    const QCommandLineOption emailOpt(QStringLiteral("admin-email"), QStringLiteral("E-mail of the demo admin."), QStringLiteral("E"));
    const QCommandLineOption passOpt(QStringLiteral("admin-password"), QStringLiteral("Password of the demo admin."), QStringLiteral("P"));
    const QCommandLineOption testOpt(QStringLiteral("test-endpoints"), QStringLiteral("Serve the /__test/ helpers."));
    const QCommandLineOption migratedOpt(QStringLiteral("migrated-writes"),
                                         QStringLiteral("Serve the offline write functions as a migrated backend has them "
                                                        "(the optional p_shop_id and p_made_by)."));
    parser.addOptions({portOpt, dataOpt, keyOpt, seedOpt, emailOpt, passOpt, testOpt, migratedOpt});
    // process() ends the program itself on --help or an unknown option, so nothing below runs in
    // those cases.
    parser.process(app);

    if (!parser.isSet(dataOpt) || !parser.isSet(keyOpt)) {
        std::fprintf(stderr, "devbackend: --data DIR and --key KEY are required\n");
        return 2;
    }
    bool portOk = false;
    // toUInt clears portOk for empty, negative or non-numeric text. The upper bound matters
    // because the port is cast to quint16 below: 65536 would wrap to 0, which asks for any free
    // port instead of failing.
    const uint port = parser.value(portOpt).toUInt(&portOk);
    if (!portOk || port > 65535) {
        std::fprintf(stderr, "devbackend: bad --port\n");
        return 2;
    }
    const QString seed = parser.value(seedOpt);
    // An empty name means no seeding; any other name but "demo" is refused before the data folder
    // is touched.
    if (!seed.isEmpty() && seed != u"demo") {
        std::fprintf(stderr, "devbackend: the only seed is \"demo\"\n");
        return 2;
    }

    DevBackend::Options options;
    options.port = quint16(port);
    options.dataDir = parser.value(dataOpt);
    options.key = parser.value(keyOpt);
    options.testEndpoints = parser.isSet(testOpt);
    options.migratedWrites = parser.isSet(migratedOpt);
    // Must be read before the backend starts: once devbackend.db is there, the folder counts as
    // used and the seeding is skipped.
    const bool fresh = !QFileInfo::exists(QDir(options.dataDir).filePath(QStringLiteral("devbackend.db")));

    DevBackend backend(options);
    if (!backend.start()) {
        std::fprintf(stderr, "devbackend: %s\n", qPrintable(backend.errorText()));
        return 1;
    }
    if (seed == u"demo") {
        // The accounts print on every start, not only the seeding one: whoever tries the app
        // needs them each time.
        std::optional<DevSeed::Result> accounts;
        if (fresh) {
            accounts = DevSeed::demo(backend, parser.value(emailOpt), parser.value(passOpt));
            if (!DevSeed::saveAccounts(options.dataDir, *accounts))
                std::fprintf(stderr, "devbackend: could not keep the demo accounts in the data folder\n");
        } else {
            // A used folder is never seeded again. This is the one branch that can leave accounts
            // empty, which leads to the message about removing the folder.
            accounts = DevSeed::loadAccounts(options.dataDir);
        }
        if (accounts) {
            std::printf("demo shop %s\n", qPrintable(accounts->shopId));
            std::printf("admin: %s / %s\n", qPrintable(accounts->admin.email), qPrintable(accounts->admin.password));
            std::printf("staff: %s / %s\n", qPrintable(accounts->staff.email), qPrintable(accounts->staff.password));
        } else {
            std::printf("data folder already holds data, seeded before its accounts were kept: remove %s to seed "
                        "the demo shop afresh\n",
                        qPrintable(QDir::toNativeSeparators(options.dataDir)));
        }
    }
    // Nothing is e-mailed: the one-time codes show here.
    backend.setAuthMailListener([](const QString& email, const DevBackend::AuthMail& mail) {
        std::printf("code %s for %s: %s\n", qPrintable(mail.kind), qPrintable(email), qPrintable(mail.code));
        // Output to a pipe or file is block-buffered, so without the flush a code could stay
        // unseen while the event loop runs on.
        std::fflush(stdout);
    });
    std::printf("listening on %s\n", qPrintable(backend.url()));
    // Flushed before exec() blocks, so a program that reads this output through a pipe gets the
    // address at once.
    std::fflush(stdout);
    return app.exec();
}
