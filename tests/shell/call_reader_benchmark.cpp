// Figures for reading call bodies: a 100,000-key object (the body that froze
// the windows for 10-14 s), a body at the size cap, a text-file write of
// 64 MiB of text (plain, and with every character escaped), a body nested
// past the limit, and the old reader on the same wide object for comparison.
// Then the wait of a tiny call made just after a 30 MB body, from the same
// window (which waits for the body's read, to keep its order) and from
// another, and the same behind one reading thread, as calls were read
// before. Run by hand: build/tests/shell/shell_benchmarks
#include "app/json.h"
#include "app/work_queue.h"
#include "shell/call_reader.h"
#include "shell/call_readers.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <future>
#include <string>
#include <vector>

using namespace tovrelin;
using namespace tovrelin::shell;

namespace {

std::vector<std::uint8_t> wide_body(int keys)
{
    std::string text = "{\"rid\":1,\"key\":\"wide\",\"value\":{";
    for (int i = 0; i < keys; ++i)
        text += (i ? ",\"key" : "\"key") + std::to_string(i) + "\":" + std::to_string(i);
    text += "}}";
    return { text.begin(), text.end() };
}

void BM_ReadWideBody(benchmark::State& state)
{
    std::vector<std::uint8_t> const body = wide_body(int(state.range(0)));
    for (auto _ : state) {
        auto payload = read_call_payload(BodyKind::Json, body, false);
        benchmark::DoNotOptimize(payload);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(body.size()));
}
BENCHMARK(BM_ReadWideBody)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The library's own reader into the ordered type, as bodies were read before.
void BM_OrderedParseWideBody(benchmark::State& state)
{
    std::vector<std::uint8_t> const body = wide_body(int(state.range(0)));
    for (auto _ : state) {
        Json parsed = Json::parse(body.begin(), body.end(), nullptr, false);
        benchmark::DoNotOptimize(parsed);
    }
}
BENCHMARK(BM_OrderedParseWideBody)->Arg(1000)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_ReadBodyAtTheCap(benchmark::State& state)
{
    // Strings of 1 KiB in an array: the shape of a large store.
    std::string text = "[";
    std::string const item = "\"" + std::string(1022, 'a') + "\"";
    while (text.size() + item.size() + 2 < max_call_body_bytes)
        text += (text.size() > 1 ? "," : "") + item;
    text += "]";
    std::vector<std::uint8_t> const body(text.begin(), text.end());
    for (auto _ : state) {
        auto payload = read_call_payload(BodyKind::Json, body, false);
        benchmark::DoNotOptimize(payload);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(body.size()));
}
BENCHMARK(BM_ReadBodyAtTheCap)->Unit(benchmark::kMillisecond);

// The largest text-file write: 64 MiB of text as one JSON string, as the
// page sends it; with range 1 every character is a line feed, written "\\n".
void BM_ReadLargestTextFileWrite(benchmark::State& state)
{
    std::size_t const characters = 64 * 1024 * 1024;
    std::string text = "{\"rid\":1,\"key\":\"k\",\"value\":{\"path\":\"/home/u/backup.json\",\"contents\":\"";
    text.reserve(text.size() + 2 * characters + 16);
    for (std::size_t i = 0; i < characters; ++i)
        text += state.range(0) == 1 ? "\\n" : "a";
    text += "\"}}";
    std::vector<std::uint8_t> const body(text.begin(), text.end());
    for (auto _ : state) {
        auto payload = read_call_payload(BodyKind::Json, body, false, "write_text_file");
        if (!payload)
            state.SkipWithError(payload.error().text.c_str());
        benchmark::DoNotOptimize(payload);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(body.size()));
}
BENCHMARK(BM_ReadLargestTextFileWrite)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

// A text-file write of a 30 MB string without escapes.
void BM_ReadThirtyMegabyteString(benchmark::State& state)
{
    std::string text = "{\"path\":\"/home/u/notes.txt\",\"contents\":\"" + std::string(30'000'000, 'a') + "\"}";
    std::vector<std::uint8_t> const body(text.begin(), text.end());
    for (auto _ : state) {
        auto payload = read_call_payload(BodyKind::Json, body, false, "write_text_file");
        benchmark::DoNotOptimize(payload);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(body.size()));
}
BENCHMARK(BM_ReadThirtyMegabyteString)->Unit(benchmark::kMillisecond);

// Range 0: the tiny call from the same window; 1: from another window; 2:
// from another window with one reading thread. The time is from the tiny
// call's arrival to its hand-back for routing.
void BM_TinyCallBehindThirtyMegabytes(benchmark::State& state)
{
    std::string const text = "{\"path\":\"/home/u/notes.txt\",\"contents\":\"" + std::string(30'000'000, 'a') + "\"}";
    std::vector<std::uint8_t> const large(text.begin(), text.end());
    std::string const small = R"({"event":"tiny","payload":null})";
    WorkQueue routing("bench-routing", 1);
    CallReaders readers(state.range(0) == 2 ? 1 : 3, [&](std::function<void()> work) { routing.post(std::move(work)); });
    std::string const window = state.range(0) == 0 ? "main" : "overlay";
    for (auto _ : state) {
        std::promise<void> large_back;
        std::promise<std::chrono::steady_clock::duration> tiny_back;
        std::vector<std::uint8_t> body = large;
        routing.post([&] {
            readers.read(
                "main", [&, body = std::move(body)]() mutable -> std::function<void()> {
                    auto payload = read_call_payload(BodyKind::Json, std::move(body), false, "write_text_file");
                    benchmark::DoNotOptimize(payload);
                    return [&] { large_back.set_value(); }; }, [] {});
            auto const arrived = std::chrono::steady_clock::now();
            readers.read(
                window, [&, arrived]() -> std::function<void()> {
                    auto payload = read_call_payload(BodyKind::Json, std::vector<std::uint8_t>(small.begin(), small.end()), false, "emit");
                    benchmark::DoNotOptimize(payload);
                    return [&, arrived] { tiny_back.set_value(std::chrono::steady_clock::now() - arrived); }; }, [] {});
        });
        auto const waited = tiny_back.get_future().get();
        large_back.get_future().wait();
        state.SetIterationTime(std::chrono::duration<double>(waited).count());
    }
    readers.stop();
    routing.stop();
}
BENCHMARK(BM_TinyCallBehindThirtyMegabytes)->Arg(0)->Arg(1)->Arg(2)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_RefuseDeepBody(benchmark::State& state)
{
    std::string const text = std::string(50000, '[') + std::string(50000, ']');
    std::vector<std::uint8_t> const body(text.begin(), text.end());
    for (auto _ : state) {
        auto payload = read_call_payload(BodyKind::Json, body, false);
        benchmark::DoNotOptimize(payload);
    }
}
BENCHMARK(BM_RefuseDeepBody)->Unit(benchmark::kMicrosecond);

// Copying the wide payload: what a plug-in call used to do on the GTK thread.
void BM_CopyWidePayload(benchmark::State& state)
{
    auto payload = read_call_payload(BodyKind::Json, wide_body(100000), false);
    Json const& value = std::get<Json>(*payload);
    for (auto _ : state) {
        Json copy = value;
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_CopyWidePayload)->Unit(benchmark::kMillisecond);

}

BENCHMARK_MAIN();
