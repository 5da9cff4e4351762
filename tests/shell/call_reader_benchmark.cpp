// Figures for reading call bodies: a 100,000-key object (the body that froze
// the windows for 10-14 s), a body at the size cap, a text-file write of
// 64 MiB of text (plain, and with every character escaped), a body nested
// past the limit, and the old reader on the same wide object for comparison.
// A body's read holds the calls behind it for as long as it takes. Run by
// hand: build/tests/shell/shell_benchmarks
#include "app/json.h"
#include "shell/call_reader.h"

#include <benchmark/benchmark.h>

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
