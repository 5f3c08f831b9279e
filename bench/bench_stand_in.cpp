#include "bench_stand_in.h"

#include "dev_backend.h"
#include "platform/backend/backend_client.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <cstdio>

int BenchStandIn::run(int argc, char** argv, const std::function<void(BenchStandIn&)>& setUp,
                      const std::function<void()>& report)
{
    QCoreApplication app(argc, argv);
    DevBackend backend(DevBackend::Options{});
    if (!backend.start()) {
        std::fprintf(stderr, "stand-in backend did not start: %s\n", qPrintable(backend.errorText()));
        return 1;
    }
    const QString user = backend.createUser(QStringLiteral("bench@example.com"), QStringLiteral("bench-password-1"));
    const QString shop = backend.createShop(QStringLiteral("Bench shop"), user);
    BackendClient client(backend.url(), backend.key());
    client.setAccessToken(backend.accessTokenFor(user));
    BenchStandIn standIn{backend, user, shop, client};
    if (setUp)
        setUp(standIn);

    BackendClient::setShared(&client);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    BackendClient::setShared(nullptr);
    if (report)
        report();
    return 0;
}
