// Figures of the engine runner with the fake engine; not run by ctest.
//   EngineRunOverhead: spawn, feed a 1 MB WAV recording, read, exit, reap.
//   CancelLatency: from the stop message to the return of a partial run whose
//   engine hangs (the engine killed and reaped).

#include "fake_engine_fixture.h"
#include "whisper/engine_run.h"

#include <benchmark/benchmark.h>

#include <thread>

namespace {

using namespace tovrelin;
using namespace tovrelin::whisper;

void EngineRunOverhead(benchmark::State& state)
{
    testing::FakeEngine engine;
    engine.script("text ok");
    auto wav = testing::wav_of(std::vector<std::int16_t>(500'000, 100)); // 1,000,044 bytes
    for (auto _ : state) {
        auto result = run_final_whisper(testing::FakeEngine::executable(), engine.model(), "fr", wav, { std::chrono::steady_clock::now() + std::chrono::seconds(30), nullptr });
        if (!result)
            state.SkipWithError(result.error().error.debug().c_str());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * wav.size()));
}
BENCHMARK(EngineRunOverhead)->Unit(benchmark::kMillisecond);

void CancelLatency(benchmark::State& state)
{
    testing::FakeEngine engine;
    engine.script("hang");
    auto wav = testing::wav_of(std::vector<std::int16_t>(16000, 100));
    for (auto _ : state) {
        auto [sender, receiver] = StopChannel::make();
        std::chrono::steady_clock::time_point sent;
        std::size_t runs_before = engine.steps_named("read").size();
        std::jthread stopper([&, &sender = sender] {
            while (engine.steps_named("read").size() == runs_before)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            sent = std::chrono::steady_clock::now();
            sender.send();
        });
        auto outcome = run_partial_whisper(testing::FakeEngine::executable(), engine.model(), "auto", wav, receiver);
        auto returned = std::chrono::steady_clock::now();
        stopper.join();
        if (outcome.kind != PartialRunOutcome::Kind::Cancelled)
            state.SkipWithError("not cancelled");
        state.SetIterationTime(std::chrono::duration<double>(returned - sent).count());
    }
}
BENCHMARK(CancelLatency)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

}

BENCHMARK_MAIN();
