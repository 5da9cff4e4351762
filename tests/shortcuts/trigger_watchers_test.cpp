/*
 * Unit tests for MouseTrigger and EscapeCancel against FakeInputWatch and RecordingApp. Each test
 * builds a Harness and drives a watcher through set_mouse_trigger or set_escape_cancel. It then
 * checks the journal's start and stop order and the payload texts the app received, calling the
 * captured sinks directly to stand for input. Parameterised suites cover button clamping and three
 * start failures: a refused answer, no answer, and a thread that cannot start.
 */
#include "shortcuts/trigger_watchers.h"
#include "trigger_doubles.h"

#include <gtest/gtest.h>

using namespace tovrelin;
using namespace tovrelin::shortcuts;
using namespace tovrelin::test;
using Calls = std::vector<std::string>;

namespace {

// Member order matters: input, app and status are built before mouse and escape, which are
// constructed from them, and by the language's rules they are destroyed after them.
struct Harness {
    FakeInputWatch input;
    RecordingApp app;
    ShortcutStatusRecord status;
    MouseTrigger mouse { input, app };
    EscapeCancel escape { input, app, status };
};

// given is the button passed to set_mouse_trigger and stored is the one the watcher then reports
// on; for example 0, 1 and -5 all become 2, and 40 becomes 31.
struct ButtonCase {
    std::int32_t given;
    std::uint32_t stored;
};

// Makes gtest print each case by its given value.
void PrintTo(ButtonCase const& value, std::ostream* out)
{
    *out << value.given;
}

class MouseButtonClamp : public testing::TestWithParam<ButtonCase> {};

TEST_P(MouseButtonClamp, StoresTheButtonTheWatcherReportsOn)
{
    Harness h;
    ASSERT_TRUE(h.mouse.set_mouse_trigger(true, GetParam().given));
    ASSERT_EQ(h.input.mouse_sinks.size(), 1u);
    auto& sink = *h.input.mouse_sinks[0];
    // stored + 1 is another button, so its press must yield nothing; only the stored button's
    // press and release give the two payloads.
    sink.button_changed(GetParam().stored + 1, true);
    sink.button_changed(GetParam().stored, true);
    sink.button_changed(GetParam().stored, false);
    EXPECT_EQ(h.app.payload_texts(), (std::vector<std::string> { R"(mouse-trigger {"phase":"pressed"})", R"(mouse-trigger {"phase":"released"})" }));
}

INSTANTIATE_TEST_SUITE_P(Buttons, MouseButtonClamp, testing::Values(ButtonCase { 0, 2 }, ButtonCase { 1, 2 }, ButtonCase { -5, 2 }, ButtonCase { 3, 3 }, ButtonCase { 4, 4 }, ButtonCase { 40, 31 }));

TEST(MouseTrigger, DisablingStoresTheButtonStopsTheWatcherAndStartsNothing)
{
    Harness h;
    ASSERT_TRUE(h.mouse.set_mouse_trigger(true, 3));
    // Disabling with button 4 stops watcher 1 and starts nothing, so there is no "start 2".
    ASSERT_TRUE(h.mouse.set_mouse_trigger(false, 4));
    EXPECT_EQ(h.input.journal.calls, (Calls { "start 1", "stop 1" }));
    // The first watcher's sink now reports on the new button.
    h.input.mouse_sinks[0]->button_changed(3, true);
    h.input.mouse_sinks[0]->button_changed(4, true);
    EXPECT_EQ(h.app.payload_texts(), (std::vector<std::string> { R"(mouse-trigger {"phase":"pressed"})" }));
    // Enabling again with the same button still stops the running watcher and starts a new one:
    // stop 2, then start 3.
    ASSERT_TRUE(h.mouse.set_mouse_trigger(true, 4));
    ASSERT_TRUE(h.mouse.set_mouse_trigger(true, 4));
    EXPECT_EQ(h.input.journal.calls, (Calls { "start 1", "stop 1", "start 2", "stop 2", "start 3" }));
}

struct MouseFailure {
    char const* name;
    ScriptedStart answer;
    AppError expected;
};

void PrintTo(MouseFailure const& value, std::ostream* out)
{
    *out << value.name;
}

class MouseTriggerFailure : public testing::TestWithParam<MouseFailure> {};

// A watcher that cannot work is answered as an error, and none keeps running.
TEST_P(MouseTriggerFailure, IsAnsweredAndLeavesNoWatcher)
{
    Harness h;
    // The script holds one answer, so only the first start takes it; later starts default to
    // Started.
    h.input.script = { GetParam().answer };
    auto answer = h.mouse.set_mouse_trigger(true, 2);
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), GetParam().expected);
    // Disabling after the failure must succeed, and no "dropped" entry may appear: any thread that
    // was created has been stopped rather than discarded.
    ASSERT_TRUE(h.mouse.set_mouse_trigger(false, 2));
    for (auto const& call : h.input.journal.calls)
        EXPECT_FALSE(call.starts_with("dropped"));
    // A start that returns an error text creates no thread, so no wait is recorded; every other
    // answer is waited on exactly once.
    EXPECT_EQ(h.input.journal.start_waits.size(), GetParam().answer ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, MouseTriggerFailure,
    testing::Values(
        MouseFailure { "NoXInput", refused(0, "XInput 2.2 est absent du serveur X"),
            app_error_with_detail("mouseTriggerStartFailed", "Impossible d’installer le crochet souris.", "XInput 2.2 est absent du serveur X") },
        MouseFailure { "NoAnswer", no_answer(), app_error("mouseTriggerStartFailed", "Le déclencheur souris Linux ne répond pas.") },
        MouseFailure { "ThreadCannotStart", ScriptedStart(std::string("Resource temporarily unavailable")),
            app_error_with_detail("mouseTriggerStartFailed", "Impossible de démarrer le déclencheur souris.", "Resource temporarily unavailable") }),
    [](auto const& test_case) { return std::string(test_case.param.name); });

TEST(EscapeCancel, EachActiveCallReplacesTheWatcherAndInactiveStopsIt)
{
    Harness h;
    ASSERT_TRUE(h.escape.set_escape_cancel(true));
    ASSERT_TRUE(h.escape.set_escape_cancel(true));
    ASSERT_TRUE(h.escape.set_escape_cancel(false));
    ASSERT_TRUE(h.escape.set_escape_cancel(false));
    EXPECT_EQ(h.input.journal.calls, (Calls { "start 1", "stop 1", "start 2", "stop 2" }));
    // Index 1 is the second, live watcher's sink; one Escape there gives exactly one
    // "command-escape null" payload.
    h.input.escape_sinks[1]->escape_pressed();
    EXPECT_EQ(h.app.payload_texts(), (std::vector<std::string> { "command-escape null" }));
}

struct EscapeFailure {
    char const* name;
    ScriptedStart answer;
    char const* recorded;
};

void PrintTo(EscapeFailure const& value, std::ostream* out)
{
    *out << value.name;
}

class EscapeCancelFailure : public testing::TestWithParam<EscapeFailure> {};

// The call succeeds; the failure is reported in the shortcut status.
TEST_P(EscapeCancelFailure, IsRecordedNotAnswered)
{
    Harness h;
    h.input.script = { GetParam().answer };
    EXPECT_TRUE(h.escape.set_escape_cancel(true));
    // Refused and no answer record the same text; only a thread that cannot start carries its own
    // error text into last_error.
    EXPECT_EQ((**h.status.lock()).last_error, GetParam().recorded);
    ASSERT_TRUE(h.escape.set_escape_cancel(false));
    for (auto const& call : h.input.journal.calls)
        EXPECT_FALSE(call.starts_with("dropped"));
}

INSTANTIATE_TEST_SUITE_P(Cases, EscapeCancelFailure,
    testing::Values(
        EscapeFailure { "ThreadCannotStart", ScriptedStart(std::string("Resource temporarily unavailable")), "Le fil d’annulation Échap n’a pas démarré : Resource temporarily unavailable" },
        EscapeFailure { "NoXInput", refused(0, "XInput 2.2 est absent du serveur X"), "Le crochet Échap du Command Mode n’a pas pu être installé." },
        EscapeFailure { "NoAnswer", no_answer(), "Le crochet Échap du Command Mode n’a pas pu être installé." }),
    [](auto const& test_case) { return std::string(test_case.param.name); });

}
