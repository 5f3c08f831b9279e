#pragma once

#include <QString>

#include <functional>

class BackendClient;
class DevBackend;

// The main() of a benchmark that runs against the local stand-in backend: starts the application
// object and the stand-in, makes the bench member and shop, hands them to setUp (which seeds rows
// and keeps what its benchmarks need), shares a client signed in as the member while the
// benchmarks run, then calls report (to print figures beside their aims), and answers the
// process exit code.
class BenchStandIn {
public:
    DevBackend& backend;
    QString user;
    QString shop;
    BackendClient& client;

    static int run(int argc, char** argv, const std::function<void(BenchStandIn&)>& setUp,
                   const std::function<void()>& report = {});

    // Within a running application: starts the stand-in, makes the bench member and shop, shares
    // a client signed in as the member while use runs, then stops it all. False when the stand-in
    // did not start (said on stderr) and use did not run.
    static bool with(const std::function<void(BenchStandIn&)>& use);
};
