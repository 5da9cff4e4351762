// The time from the moment the front end hands the engine's answer to
// insert_text until the text is in the field, as the field's own
// application reports it. Runs on the headless desktop:
//   scripts/desktop-env -- build/tests/insertion/insertion_benchmarks
#include "fixture.h"
#include "field_context/foreground_target.h"
#include "insertion/insertion.h"
#include "platform/linux/linux_desktop.h"

#include <benchmark/benchmark.h>

#include <future>
#include <thread>

using namespace tovrelin;
using namespace tovrelin::insertion;
using Clock = std::chrono::steady_clock;

namespace {

struct Bench {
    test::FieldApp app;
    std::shared_ptr<platform::Desktop> desktop = platform::linux_desktop::make_desktop();
    RememberedTargetSlot remembered;
    InsertionContext context { *desktop, remembered, [](std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); } };
};

Bench& bench()
{
    static Bench instance;
    return instance;
}

void run(benchmark::State& state, std::string const& field, std::string const& text)
{
    auto& b = bench();
    if (!b.app.started() || !test::focus_seen(b.app, *b.desktop, field)) {
        state.SkipWithError("no fixture window");
        return;
    }
    auto target = field_context::capture_foreground_target(*b.desktop, field_context::FocusedElementCapture::Record);
    double answered_total = 0;
    for (auto _ : state) {
        b.app.set_text(field, "");
        auto started = Clock::now();
        auto insertion = std::async(std::launch::async, [&] {
            auto result = insert_text_into_target(b.context, { text, RestoreClipboard::Yes, std::nullopt }, target);
            return std::pair(result ? result->code : InsertionCode::InsertionUnavailable, Clock::now());
        });
        // Polled through the fixture's own report every millisecond.
        while (test::text_of(b.app, field) != text && Clock::now() - started < std::chrono::seconds(5))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        auto landed = Clock::now();
        auto [code, answered] = insertion.get();
        if (code != InsertionCode::Inserted && code != InsertionCode::Pasted)
            state.SkipWithError(std::string(insertion_code_name(code)).c_str());
        state.SetIterationTime(std::chrono::duration<double>(landed - started).count());
        answered_total += std::chrono::duration<double>(answered - started).count();
    }
    state.counters["answered_ms"] = benchmark::Counter(answered_total * 1000.0 / static_cast<double>(state.iterations()));
}

void typed_one_line(benchmark::State& state) { run(state, "line", "Bonjour à tous, ceci est une dictée."); }
// The clipboard is empty before: the restore empties it again.
void pasted_two_lines(benchmark::State& state) { run(state, "area", "Bonjour à tous,\nceci est une dictée."); }
// Another program holds a text and its html: both are saved and put back.
void pasted_two_lines_over_a_copy(benchmark::State& state)
{
    test::ChildProcess owner({ TOVRELIN_CLIPBOARD_OWNER, "--target", "UTF8_STRING", "déjà copié", "--target", "text/html", "<b>déjà</b> copié" });
    if (owner.read_line() != "ready") {
        state.SkipWithError("no clipboard owner");
        return;
    }
    run(state, "area", "Bonjour à tous,\nceci est une dictée.");
}

BENCHMARK(typed_one_line)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(pasted_two_lines)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(pasted_two_lines_over_a_copy)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

}

BENCHMARK_MAIN();
