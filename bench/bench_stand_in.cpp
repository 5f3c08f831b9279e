/*
 * Gives a benchmark program a running backend with one user, one shop and a signed-in client. run
 * creates the application, then lets with start the backend and call back into it, where the data
 * is set up before the benchmarks run. The report comes last, after the backend is gone, so it can
 * only use figures saved elsewhere.
 */
#include "bench_stand_in.h"

#include "dev_backend.h"
#include "platform/backend/backend_client.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdio>

int BenchStandIn::run(int argc, char** argv, const std::function<void(BenchStandIn&)>& setUp,
                      const std::function<void()>& report)
{
    // A GUI application (offscreen unless told otherwise): benchmarks that paint text, such as a
    // report's PDF, need the font database, which a core application does not have.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const bool started = with([&](BenchStandIn& standIn) {
        if (setUp)
            setUp(standIn);
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    });
    // Without a backend neither the setup nor a benchmark has run, so there is nothing to report.
    if (!started)
        return 1;
    if (report)
        report();
    return 0;
}

bool BenchStandIn::with(const std::function<void(BenchStandIn&)>& use)
{
    DevBackend backend(DevBackend::Options{});
    if (!backend.start()) {
        std::fprintf(stderr, "stand-in backend did not start: %s\n", qPrintable(backend.errorText()));
        return false;
    }
    const QString user = backend.createUser(QStringLiteral("bench@example.com"), QStringLiteral("bench-password-1"));
    const QString shop = backend.createShop(QStringLiteral("Bench shop"), user);
    BackendClient client(backend.url(), backend.key());
    client.setAccessToken(backend.accessTokenFor(user));
    BenchStandIn standIn{backend, user, shop, client};
    BackendClient::setShared(&client);
    use(standIn);
    // client is a local, so the shared pointer is cleared before it goes out of scope.
    BackendClient::setShared(nullptr);
    return true;
}
