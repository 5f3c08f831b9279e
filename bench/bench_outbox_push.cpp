// The push of a long queue against the local stand-in backend over a loopback socket: 50,000
// offline supplier creations waiting (a large offline import), each answered with the server's id,
// which replaces the device-made one in the writes still waiting. Prints how much longer the last
// 10,000 writes took than the first 10,000, with the machine's load. Aim: R <= 1.3 (a write costs
// the same however long the queue behind it). TOLVANE_BENCH_PUSH_WRITES sets another queue length
// (the slices are a fifth of it).

#include "bench_machine_load.h"
#include "bench_outbox_push.h"
#include "bench_stand_in.h"

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

QString g_shop;
QString g_user;
BenchOutboxPush::Figures g_figures;

void BM_PushOfALongQueue(benchmark::State& state)
{
    for (auto _ : state) {
        const int waiting = BenchOutboxPush::queueLength();
        g_figures = BenchOutboxPush::measure(g_shop, g_user, waiting, waiting / 5);
        if (g_figures.sent != waiting) {
            state.SkipWithError("not every waiting write was sent");
            return;
        }
    }
}
BENCHMARK(BM_PushOfALongQueue)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    return BenchStandIn::run(
        argc, argv, [](BenchStandIn& standIn) {
            g_shop = standIn.shop;
            g_user = standIn.user;
        },
        [] {
            if (g_figures.sent == 0)
                return;
            std::printf("\nload %.2f:\n", BenchMachineLoad::loadAverage());
            BenchOutboxPush::print(g_figures, "");
        });
}
