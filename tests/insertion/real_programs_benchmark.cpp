// insert_text over the matrix of real programs: the time from the call to
// its answer and to the text seen in the program, for 20, 100 and 300
// characters, and the count of insertions reported unconfirmed while the
// text had landed. Runs on the headless desktop:
//   scripts/desktop-env -- build/tests/insertion/real_programs_benchmark [--runs N] [program...]
#include "field_context/foreground_target.h"
#include "insertion/insertion.h"
#include "platform/linux/linux_desktop.h"
#include "real_programs.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <future>
#include <map>
#include <thread>

using namespace tovrelin;
using namespace tovrelin::insertion;
using Clock = std::chrono::steady_clock;

namespace {

// Fractional milliseconds, so sub-millisecond answers are not rounded away.
double ms_between(Clock::time_point from, Clock::time_point to) { return std::chrono::duration<double, std::milli>(to - from).count(); }

// Collects one program's figures at one length across all runs. seen holds a time only for runs
// where the text appeared. codes is ordered by name, so the printed counts come out
// alphabetically.
struct Figures {
    std::vector<double> answered;
    std::vector<double> seen;
    std::map<std::string, int> codes;
    int unconfirmed_but_landed = 0;
    int never_seen = 0;
};

// Takes a copy so the caller's order is kept. For an even count it returns the upper middle:
// {1,2,3,4} gives values[2] = 3. An empty set gives 0.
double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double worst(std::vector<double> const& values) { return values.empty() ? 0 : *std::max_element(values.begin(), values.end()); }

// "é" takes two bytes in UTF-8, so length + 1 bytes make length characters: 20 gives 21 bytes. The
// run number makes each run's text differ, so the ends-with check cannot match an earlier run.
std::string text_of_length(std::size_t length, int run)
{
    // One accented word, then plain words: the cut never splits a character.
    std::string text = "Dictée " + std::to_string(run) + " : ";
    while (text.size() < length + 1)
        text += "texte clair ";
    return text.substr(0, length + 1);
}

}

int main(int argc, char** argv)
{
    // Any argument other than "--runs N" filters by program name. A non-numeric N gives 0 runs,
    // and a trailing "--runs" is taken as a name.
    int runs = 5;
    std::vector<std::string> wanted;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc)
            runs = std::atoi(argv[++i]);
        else
            wanted.emplace_back(argv[i]);
    }
    auto desktop = platform::linux_desktop::make_desktop();
    // The observer reads on a connection of its own, so that its reads never
    // wait behind the insertion's.
    auto observer = platform::linux_desktop::make_desktop();
    // The remembered target slot and the real sleep are shared by every insertion of the whole
    // benchmark.
    RememberedTargetSlot remembered;
    InsertionContext context { *desktop, remembered, [](std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); } };

    std::printf("%-18s %6s %5s  %12s %12s  %12s %12s  %s\n", "program", "length", "runs", "answer med", "answer worst", "seen med", "seen worst", "codes (unconfirmed while landed)");
    for (auto const& program : test::real_programs()) {
        if (!wanted.empty() && std::find(wanted.begin(), wanted.end(), program.name) == wanted.end())
            continue;
        // One launch serves all lengths and runs of a program; one that never becomes ready is
        // reported and skipped.
        test::RunningProgram running(program);
        if (!running.ready(*desktop, std::chrono::seconds(60))) {
            std::printf("%-18s never showed a focused field\n", program.name);
            continue;
        }
        for (std::size_t length : { 20u, 100u, 300u }) {
            Figures figures;
            for (int run = 0; run < runs; ++run) {
                std::string text = text_of_length(length, run);
                // The target is captured before the clock starts, so the capture time is not
                // counted.
                auto target = field_context::capture_foreground_target(*desktop, field_context::FocusedElementCapture::Record);
                auto started = Clock::now();
                // The insertion runs on its own thread while this thread polls through the
                // observer. The answer time is taken on that thread right after the result, and a
                // missing result counts as InsertionUnavailable.
                auto insertion = std::async(std::launch::async, [&] {
                    auto result = insert_text_into_target(context, { text, RestoreClipboard::Yes, std::nullopt }, target);
                    return std::pair(result ? result->code : InsertionCode::InsertionUnavailable, Clock::now());
                });
                // A terminal is never polled and always counts as never seen. Other programs are
                // polled for up to 10 s through the focused field, the dialog included, so seen_at
                // carries up to 2 ms of poll granularity.
                bool seen = program.read_back != test::ReadBack::File && running.field_shows_at_end(*observer, text, std::chrono::seconds(10));
                auto seen_at = Clock::now();
                // get waits for the insertion, so a seen time can be earlier than the answered
                // one.
                auto [code, answered] = insertion.get();
                figures.answered.push_back(ms_between(started, answered));
                if (seen)
                    figures.seen.push_back(ms_between(started, seen_at));
                else
                    ++figures.never_seen;
                ++figures.codes[std::string(insertion_code_name(code))];
                // Counts runs reported PasteUnconfirmed even though the observer saw the text
                // land.
                if (seen && code == InsertionCode::PasteUnconfirmed)
                    ++figures.unconfirmed_but_landed;
                // A new line for the next run where the field takes one.
                if (!program.single_line && program.read_back == test::ReadBack::FieldText)
                    (void)desktop->keyboard->press_key(platform::NamedKey::Enter);
            }
            // Example row tail: "Pasted×3 PasteUnconfirmed×2 (1)".
            std::string codes;
            for (auto const& [name, count] : figures.codes)
                codes += name + "×" + std::to_string(count) + " ";
            codes += "(" + std::to_string(figures.unconfirmed_but_landed) + ")";
            std::printf("%-18s %6zu %5d  %9.0f ms %9.0f ms  %9.0f ms %9.0f ms  %s\n", program.name, length, runs, median(figures.answered), worst(figures.answered),
                median(figures.seen), worst(figures.seen), codes.c_str());
            // Flushes each row as it is printed, so a piped run shows progress while later
            // programs are still running.
            std::fflush(stdout);
        }
    }
    return 0;
}
