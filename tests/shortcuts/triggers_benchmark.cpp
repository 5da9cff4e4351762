// Latency from an XTEST input event to the emitted trigger event, and the CPU
// the three trigger threads use while idle. Run inside scripts/desktop-env.
#include <benchmark/benchmark.h>

#include "app/command_registry.h"
#include "app/feature.h"
#include "support/recording_app.h"
#include "platform/linux/x11_keys.h"
#include "platform/linux/x11_triggers.h"
#include "shortcuts/shortcuts_feature.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <condition_variable>
#include <cstdio>
#include <dirent.h>
#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>
#include <thread>
#include <unistd.h>

using namespace tovrelin;

namespace {

// Builds the shortcuts feature over the real X11 hotkey and input-watch backends, with XTEST input
// counted as coming from the user so the faked events below are heard. It also opens its own
// display connection for sending them.
struct Triggers {
    Triggers()
        : feature(environment, registry, shortcuts::TriggerBackends { platform::linux_x11::make_x11_global_hotkeys(), platform::linux_x11::make_x11_input_watch(platform::linux_x11::XtestInput::FromUser) })
        , display(XOpenDisplay(nullptr))
    {
    }

    // Looks up the command, decodes the JSON payload with the registry's readers and runs its body
    // against this fixture's state and app. Returns false when decoding fails or when the command
    // fails, printing the error only in the second case.
    bool call(std::string_view name, Json payload)
    {
        auto const* command = find_command(name);
        auto args = decode_arguments(*command, Payload(std::move(payload)), registry.record_readers());
        if (!args)
            return false;
        CommandContext context { *args, state, app, "main" };
        auto result = registry.body(*command)(context);
        if (!result)
            std::cerr << name << ": " << result.error().debug() << "\n";
        return bool(result);
    }

    void key(KeySym sym, bool down)
    {
        // Each fake event is flushed at once, so the measured time starts when the request leaves
        // for the server.
        XTestFakeKeyEvent(display, XKeysymToKeycode(display, sym), down, CurrentTime);
        XFlush(display);
    }
    void button(unsigned x_button, bool down)
    {
        XTestFakeButtonEvent(display, x_button, down, CurrentTime);
        XFlush(display);
    }

    // Declaration order sets construction order, and feature's initializer uses environment and
    // registry, so these must stay declared before it.
    HalvenorState state;
    test::RecordingApp app;
    Runtime runtime;
    CommandRegistry registry;
    FeatureEnvironment environment { AppPaths {}, state, app, runtime };
    shortcuts::ShortcutsFeature feature;
    Display* display;
};

Triggers& triggers()
{
    // One shared instance is built on first use, so main's start_all and every benchmark drive the
    // same running trigger threads.
    static Triggers s_triggers;
    return s_triggers;
}

bool register_shortcuts(Triggers& t, char const* mode)
{
    // Only dictation gets a combination; every other slot is empty, and mode picks toggle or hold.
    Json shortcuts = { { "dictation", { "Ctrl+Alt+J" } }, { "copy", Json::array() }, { "paste", Json::array() }, { "scratchpad", Json::array() },
        { "voiceCommand", Json::array() }, { "transforms", Json::array() }, { "mode", mode } };
    return t.call("register_shortcuts", shortcuts);
}

// Hold mode for the idle figures: it also watches raw key releases.
bool start_all(Triggers& t)
{
    // The && chain stops at the first failure, so nothing later starts. Button 3 matches the one
    // BM_SideButtonToMouseTrigger presses.
    return register_shortcuts(t, "hold") && t.call("set_mouse_trigger", { { "enabled", true }, { "button", 3 } }) && t.call("set_escape_cancel", { { "active", true } });
}

// Measures from the moment the input event is flushed to the server until
// the event has been emitted; `down` and `up` play the input.
template<typename Down, typename Up>
void measure(benchmark::State& state, Down&& down, Up&& up, bool event_on_up)
{
    Triggers& t = triggers();
    for (auto _ : state) {
        // The count before the input is the baseline; the skip message treats a false return from
        // wait_beyond as no new event within two seconds.
        auto seen = t.app.count();
        auto start = std::chrono::steady_clock::now();
        down();
        if (!t.app.wait_beyond(seen, std::chrono::seconds(2))) {
            state.SkipWithError("no event within 2 s");
            break;
        }
        // Only the time from down to event is reported. Waiting for the release event when
        // event_on_up is set keeps a late release from being taken as the next iteration's event.
        auto elapsed = std::chrono::steady_clock::now() - start;
        seen = t.app.count();
        up();
        if (event_on_up)
            t.app.wait_beyond(seen, std::chrono::seconds(2));
        // With UseManualTime, this value replaces the measured wall time of the loop body.
        state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
    }
}

void BM_HotkeyPressToGlobalShortcut(benchmark::State& state)
{
    Triggers& t = triggers();
    // Toggle mode: every press of J with Ctrl and Alt held is one event.
    if (!register_shortcuts(t, "toggle")) {
        state.SkipWithError("registration failed");
        return;
    }
    // Ctrl and Alt stay held for the whole run, so each iteration only presses and releases J.
    t.key(XK_Control_L, true);
    t.key(XK_Alt_L, true);
    measure(
        state, [&] { t.key(XK_j, true); }, [&] { t.key(XK_j, false); }, false);
    t.key(XK_Alt_L, false);
    t.key(XK_Control_L, false);
}

void BM_SideButtonToMouseTrigger(benchmark::State& state)
{
    Triggers& t = triggers();
    // Trigger button 3 is mapped to the X button number before it can be faked.
    unsigned x_button = platform::linux_x11::x_button_of_trigger_button(3);
    measure(
        state, [&] { t.button(x_button, true); }, [&] { t.button(x_button, false); }, true);
}

void BM_EscapeToCommandEscape(benchmark::State& state)
{
    Triggers& t = triggers();
    measure(
        state, [&] { t.key(XK_Escape, true); }, [&] { t.key(XK_Escape, false); }, false);
}

// Timings come from SetIterationTime and are shown in microseconds.
BENCHMARK(BM_HotkeyPressToGlobalShortcut)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SideButtonToMouseTrigger)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EscapeToCommandEscape)->UseManualTime()->Unit(benchmark::kMicrosecond);

struct ThreadTimes {
    long ticks = 0;
    long voluntary_switches = 0;
};

// CPU ticks and voluntary context switches of each tovrelin-* thread.
std::map<std::string, ThreadTimes> trigger_thread_times()
{
    std::map<std::string, ThreadTimes> times;
    // Walks every thread of this process and keeps only those whose comm begins with "tovrelin-",
    // keyed by that name.
    DIR* tasks = opendir("/proc/self/task");
    while (dirent* entry = readdir(tasks)) {
        if (entry->d_name[0] == '.')
            continue;
        std::string dir = std::string("/proc/self/task/") + entry->d_name;
        std::ifstream comm_file(dir + "/comm");
        std::string name;
        std::getline(comm_file, name);
        if (name.rfind("tovrelin-", 0) != 0)
            continue;
        std::ifstream stat_file(dir + "/stat");
        std::string stat((std::istreambuf_iterator<char>(stat_file)), {});
        // Fields after the command name start after the last ')', since the name may contain
        // parentheses. Counting the field after it as 3, fields 14 and 15 are utime and stime in
        // clock ticks.
        std::istringstream fields(stat.substr(stat.rfind(')') + 2));
        std::string field;
        long utime = 0, stime = 0;
        for (int i = 3; fields >> field; ++i) {
            if (i == 14)
                utime = std::stol(field);
            if (i == 15) {
                stime = std::stol(field);
                break;
            }
        }
        std::ifstream status_file(dir + "/status");
        std::string line;
        long voluntary = 0;
        while (std::getline(status_file, line)) {
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
                voluntary = std::stol(line.substr(line.find(':') + 1));
        }
        times[name] = { utime + stime, voluntary };
    }
    closedir(tasks);
    return times;
}

void report_idle_cpu(int seconds)
{
    auto before = trigger_thread_times();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    auto after = trigger_thread_times();
    // Ticks are converted with _SC_CLK_TCK; at 100 ticks per second, each tick is 10 ms.
    double tick_ms = 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
    std::printf("Idle CPU of the trigger threads over %d s:\n", seconds);
    for (auto const& [name, end] : after) {
        // A thread missing from the first sample reads as zero through operator[], so its whole
        // total is counted.
        auto start = before[name];
        std::printf("  %-16s cpu %.1f ms, voluntary wake-ups %ld\n", name.c_str(), static_cast<double>(end.ticks - start.ticks) * tick_ms, end.voluntary_switches - start.voluntary_switches);
    }
}

}

int main(int argc, char** argv)
{
    int idle_seconds = 10;
    // --idle_seconds=N replaces the ten-second idle measurement; substr(15) skips the 15-character
    // prefix, and 0 skips the measurement.
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg.rfind("--idle_seconds=", 0) == 0)
            idle_seconds = std::stoi(arg.substr(15));
    }
    // The threads start once here, before benchmark::Initialize, so the idle figures cover all
    // three threads that start_all started.
    if (!triggers().display || !start_all(triggers())) {
        std::cerr << "the trigger threads could not start (is this inside scripts/desktop-env?)\n";
        return 1;
    }
    if (idle_seconds > 0)
        report_idle_cpu(idle_seconds);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
