/*
 * Drives ShortcutRegistrar against FakeHotkeys, whose journal numbers each started thread ("start
 * 1", "stop 1") and whose script decides how the next starts answer. After each call it reads the
 * shared ShortcutStatusRecord. The tests check that a new set is checked before any thread is
 * touched, and that the old thread is stopped before the new one starts. They also check that a
 * failed start brings the last working set back and records the error. The last tests check the
 * status summary text and the events HotkeyPressMachine sends for presses and releases in hold and
 * toggle mode.
 */
#include "shortcuts/shortcut_registrar.h"
#include "shortcuts/press_machine.h"
#include "trigger_doubles.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace tovrelin;
using namespace tovrelin::shortcuts;
using namespace tovrelin::test;
using Calls = std::vector<std::string>;

namespace {

// Only dictation and the mode are filled in. The mode is kept as given, so tests can pass
// untrimmed text.
ShortcutSettings settings_with(std::vector<std::string> dictation, std::string mode = "toggle")
{
    ShortcutSettings s;
    s.dictation = std::move(dictation);
    s.mode = std::move(mode);
    return s;
}

struct Harness {
    FakeHotkeys hotkeys;
    ShortcutStatusRecord status;
    RecordingApp app;
    // The registrar is given the three members above, so it is declared after them and built last.
    ShortcutRegistrar registrar { hotkeys, status, app };

    // lock gives a guard, and the double dereference copies the status out while the guard lives.
    ShortcutStatus current() { return **status.lock(); }
};

TEST(ShortcutRegistrar, ConfirmedRegistrationRecordsTheStatusAndReplacesThePreviousThreadFirst)
{
    Harness h;
    auto first = settings_with({ "Alt+Space" });
    // In the status, copy's text is trimmed and its blank entry dropped, and paste, never set,
    // stays empty.
    first.copy = { " Ctrl+Alt+C ", "" };
    first.hands_free = { "Ctrl+Alt+H" };
    ASSERT_TRUE(h.registrar.register_shortcuts(first));
    EXPECT_EQ(h.current().dictation, "Alt+Space");
    EXPECT_EQ(h.current().copy, "Ctrl+Alt+C");
    EXPECT_EQ(h.current().paste, std::nullopt);
    EXPECT_EQ(h.current().mode, "toggle");

    record_shortcut_error(h.status, "ancienne erreur");
    ASSERT_TRUE(h.registrar.register_shortcuts(settings_with({ "Ctrl+Shift+D" }, " Hold")));
    // The first thread is stopped before the second starts, so the two never run together.
    EXPECT_EQ(h.hotkeys.journal.calls, (Calls { "start 1", "stop 1", "start 2" }));
    // Each of the two starts was waited on for 2000 ms.
    EXPECT_EQ(h.hotkeys.journal.start_waits, (std::vector<std::chrono::milliseconds>(2, std::chrono::milliseconds(2000))));
    EXPECT_EQ(h.current().dictation, "Ctrl+Shift+D");
    EXPECT_EQ(h.current().copy, std::nullopt);
    EXPECT_EQ(h.current().mode, "hold");
    EXPECT_EQ(h.current().last_error, std::nullopt);
    // sets[1] is the second set handed to the hotkeys; Ctrl+Shift+D gives the hold keys 16, 17 and
    // 'D'.
    EXPECT_EQ(h.hotkeys.sets[1].hold_keys, (std::vector<std::uint16_t> { 16, 17, 'D' }));
}

TEST(ShortcutRegistrar, ARefusedCheckLeavesThePreviousThreadAndStatusAlone)
{
    Harness h;
    ASSERT_TRUE(h.registrar.register_shortcuts(settings_with({ "Alt+Space" })));
    // "Space" has no modifier and is refused by the plan before any thread is stopped or started.
    auto refused = h.registrar.register_shortcuts(settings_with({ "Space" }));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, "shortcutInvalid");
    EXPECT_EQ(h.hotkeys.journal.calls, (Calls { "start 1" }));
    EXPECT_EQ(h.current().dictation, "Alt+Space");
    EXPECT_EQ(h.current().last_error, std::nullopt);
}

struct FailureCase {
    char const* name;
    // answer is how the scripted start replies; calls is the whole journal expected through the
    // failure and the restore.
    ScriptedStart answer;
    AppError expected;
    char const* recorded;
    Calls calls;
};

void PrintTo(FailureCase const& value, std::ostream* out)
{
    *out << value.name;
}

class FailedRegistration : public testing::TestWithParam<FailureCase> {};

// A set the desktop refuses, or a thread that never answers, gives way to the
// previous working set, registered again with the same protocol.
TEST_P(FailedRegistration, IsAnsweredRecordedAndTheWorkingSetComesBack)
{
    auto const& c = GetParam();
    Harness h;
    auto working = settings_with({ "Alt+Space" });
    working.copy = { "Ctrl+Alt+C" };
    ASSERT_TRUE(h.registrar.register_shortcuts(working));

    // Only the next start follows the script; starts after it succeed.
    h.hotkeys.script = { c.answer };
    auto next = settings_with({ "Ctrl+Alt+D" });
    next.transforms = { { "transform:t", "Ctrl+Alt+T" } };
    auto answer = h.registrar.register_shortcuts(next);
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), c.expected);
    EXPECT_EQ(h.hotkeys.journal.calls, c.calls);
    EXPECT_EQ(h.current().last_error, c.recorded);
    // The status still tells the working set, which is what is grabbed again.
    EXPECT_EQ(h.current().dictation, "Alt+Space");
    // There are three sets: the working one, the refused one, and the working one again.
    ASSERT_EQ(h.hotkeys.sets.size(), 3u);
    EXPECT_EQ(h.hotkeys.sets[2].bindings.size(), 2u);
    // The restored set holds Alt+Space first and the copy combination second.
    EXPECT_EQ(h.hotkeys.sets[2].bindings[1].slot, "copy");

    // The restored thread is the running one: the next change stops it.
    auto restored = std::count_if(c.calls.begin(), c.calls.end(), [](auto const& call) { return call.starts_with("start ") && call != "start failed"; });
    ASSERT_TRUE(h.registrar.register_shortcuts(next));
    Calls expected = c.calls;
    expected.push_back("stop " + std::to_string(restored));
    expected.push_back("start " + std::to_string(restored + 1));
    EXPECT_EQ(h.hotkeys.journal.calls, expected);
}

// refused(1) fails the binding at index 1, the transform after dictation, so its slot id appears
// in the message. When the thread cannot start, no stop follows "start failed", the restore is
// "start 2", and the recorded text joins message and detail with " : ".
INSTANTIATE_TEST_SUITE_P(Cases, FailedRegistration,
    testing::Values(
        FailureCase { "GrabRefused", refused(1), unknown_error("Le raccourci « transform:t » est déjà utilisé par Linux ou une autre application."),
            "Le raccourci « transform:t » est déjà utilisé par Linux ou une autre application.", { "start 1", "stop 1", "start 2", "stop 2", "start 3" } },
        FailureCase { "NoAnswerInTwoSeconds", no_answer(), unknown_error("Le raccourci global Linux ne répond pas."),
            "Le raccourci global Linux ne répond pas.", { "start 1", "stop 1", "start 2", "stop 2", "start 3" } },
        FailureCase { "ThreadCannotStart", ScriptedStart(std::string("Resource temporarily unavailable")),
            app_error_with_detail("shortcutStartFailed", "Impossible de démarrer le raccourci global", "Resource temporarily unavailable"),
            "Impossible de démarrer le raccourci global : Resource temporarily unavailable", { "start 1", "stop 1", "start failed", "start 2" } }),
    [](auto const& test_case) { return std::string(test_case.param.name); });

TEST(ShortcutRegistrar, AFirstRegistrationThatFailsLeavesNoHotkeysAndNoStatus)
{
    Harness h;
    // refused(0) fails the dictation binding at index 0.
    h.hotkeys.script = { refused(0) };
    auto answer = h.registrar.register_shortcuts(settings_with({ "Alt+Space" }));
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().message, "Le raccourci « dictation » est déjà utilisé par Linux ou une autre application.");
    // With no earlier working set there is nothing to restore, so the refused thread is only
    // stopped.
    EXPECT_EQ(h.hotkeys.journal.calls, (Calls { "start 1", "stop 1" }));
    EXPECT_EQ(h.current().dictation, std::nullopt);
    // With no dictation registered, the summary shows the recorded error.
    EXPECT_EQ(shortcut_status_summary(h.status), "Le raccourci « dictation » est déjà utilisé par Linux ou une autre application.");
}

TEST(ShortcutRegistrar, FailedRestoreKeepsTheFirstFailureAsLastError)
{
    Harness h;
    ASSERT_TRUE(h.registrar.register_shortcuts(settings_with({ "Alt+Space" })));
    // The new set's start gets no answer, and the restore that follows is refused as well.
    h.hotkeys.script = { no_answer(), refused(0) };
    ASSERT_FALSE(h.registrar.register_shortcuts(settings_with({ "Ctrl+Alt+D" })));
    // The restore's refusal does not replace the first error.
    EXPECT_EQ(h.current().last_error, "Le raccourci global Linux ne répond pas.");
    // Nothing is running: the next registration stops nothing.
    ASSERT_TRUE(h.registrar.register_shortcuts(settings_with({ "Ctrl+Alt+E" })));
    // "stop 3" ends the refused restore, so the next registration starts thread 4 without a
    // further stop.
    EXPECT_EQ(h.hotkeys.journal.calls, (Calls { "start 1", "stop 1", "start 2", "stop 2", "start 3", "stop 3", "start 4" }));
}

TEST(ShortcutRegistrar, EveryWaitForAThreadToStopIsBounded)
{
    Harness h;
    ASSERT_TRUE(h.registrar.register_shortcuts(settings_with({ "Alt+Space" })));
    h.hotkeys.script = { refused(0) };
    ASSERT_FALSE(h.registrar.register_shortcuts(settings_with({ "Ctrl+Alt+D" })));
    ASSERT_FALSE(h.hotkeys.journal.stop_waits.empty());
    // Each stop in the failure and restore path is waited on for at most 2000 ms.
    for (auto wait : h.hotkeys.journal.stop_waits)
        EXPECT_EQ(wait, std::chrono::milliseconds(2000));
}

TEST(ShortcutStatusSummary, TellsTheRegisteredSetOrWhyThereIsNone)
{
    ShortcutStatusRecord record;
    // An empty record reads "non configuré".
    EXPECT_EQ(shortcut_status_summary(record), "non configuré");
    record_shortcut_error(record, "Le raccourci global Linux ne répond pas.");
    EXPECT_EQ(shortcut_status_summary(record), "Le raccourci global Linux ne répond pas.");

    // Blank entries are dropped and the rest trimmed, then joined, with the mode in parentheses.
    auto s = settings_with({ "Alt+Space", "", " Ctrl+Shift+D" });
    **record.lock() = status_after_registration(s, "hold");
    EXPECT_EQ(shortcut_status_summary(record), "Alt+Space, Ctrl+Shift+D (hold)");
    s.copy = { "Ctrl+Alt+C" };
    s.voice_command = { "Ctrl+Alt+V", "Ctrl+Alt+W" };
    s.hands_free = { "Ctrl+Alt+H" };
    **record.lock() = status_after_registration(s, "toggle");
    // The last error is not shown while a dictation shortcut is registered.
    record_shortcut_error(record, "Le crochet Échap du Command Mode n’a pas pu être installé.");
    // hands_free is set but does not appear. Copy and voice command are labelled, and voice
    // command's two combinations are joined by ", ".
    EXPECT_EQ(shortcut_status_summary(record), "Alt+Space, Ctrl+Shift+D (toggle); copier=Ctrl+Alt+C, commande=Ctrl+Alt+V, Ctrl+Alt+W");
    (**record.lock()).mode.reset();
    (**record.lock()).scratchpad = "Ctrl+Alt+B";
    (**record.lock()).paste = "Ctrl+Alt+P";
    // With the mode cleared, the summary still reads "(toggle)". The labels come in the order
    // copier, coller, brouillon, commande.
    EXPECT_EQ(shortcut_status_summary(record), "Alt+Space, Ctrl+Shift+D (toggle); copier=Ctrl+Alt+C, coller=Ctrl+Alt+P, brouillon=Ctrl+Alt+B, commande=Ctrl+Alt+V, Ctrl+Alt+W");

    ShortcutStatusRecord poisoned;
    try {
        // Throwing while the guard is held leaves the record unavailable, which the summary
        // reports as "indisponible".
        auto guard = poisoned.lock();
        throw std::runtime_error("holder failed");
    } catch (std::runtime_error const&) {
    }
    EXPECT_EQ(shortcut_status_summary(poisoned), "indisponible");
    // Recording an error on such a record must return without throwing.
    record_shortcut_error(poisoned, "ignored");
}

TEST(HotkeyPressMachine, HoldModeGivesOnePressAndOneReleaseOtherSlotsActivate)
{
    RecordingApp app;
    ShortcutSettings s = settings_with({ "Alt+Space", "Ctrl+Shift+D" }, "hold");
    s.copy = { "Ctrl+Alt+C" };
    auto plan = plan_registration(s);
    ASSERT_TRUE(plan);
    // The bindings are 0 and 1 for the two dictation combinations and 2 for copy.
    HotkeyPressMachine machine(app, *plan);
    machine.hold_keys_released(); // nothing held yet
    machine.combination_pressed(0);
    machine.combination_pressed(1); // the other dictation combination while held
    machine.combination_pressed(2);
    // The first release ends the hold; the second finds nothing held and sends nothing.
    machine.hold_keys_released();
    machine.hold_keys_released();
    machine.combination_pressed(7); // no such binding
    EXPECT_EQ(app.payload_texts(), (std::vector<std::string> {
                                       R"(global-shortcut {"phase":"pressed","mode":"hold","slot":"dictation"})",
                                       R"(global-shortcut {"phase":"activated","mode":"hold","slot":"copy"})",
                                       R"(global-shortcut {"phase":"released","mode":"hold","slot":"dictation"})",
                                   }));
}

TEST(HotkeyPressMachine, ToggleModeActivatesEveryPress)
{
    RecordingApp app;
    auto s = settings_with({ "Alt+Space" });
    s.transforms = { { "transform:abc", "Ctrl+Alt+T" } };
    auto plan = plan_registration(s);
    ASSERT_TRUE(plan);
    HotkeyPressMachine machine(app, *plan);
    machine.combination_pressed(0);
    // In toggle mode, releasing the hold keys or the dictation combination sends nothing.
    machine.hold_keys_released();
    machine.combination_released(0);
    machine.combination_pressed(0);
    EXPECT_EQ(app.payload_texts().size(), 2U);
    // A custom transform reads the field's selection, which our grab keeps
    // from the field until its key is let go.
    machine.combination_released(1); // not pressed
    // The transform at index 1 sends nothing on its press; it acts only on the first release that
    // follows a press.
    machine.combination_pressed(1);
    EXPECT_EQ(app.payload_texts().size(), 2U);
    machine.combination_released(1);
    // This second release finds nothing pressed and sends nothing.
    machine.combination_released(1);
    EXPECT_EQ(app.payload_texts(), (std::vector<std::string> {
                                       R"(global-shortcut {"phase":"activated","mode":"toggle","slot":"dictation"})",
                                       R"(global-shortcut {"phase":"activated","mode":"toggle","slot":"dictation"})",
                                       R"(global-shortcut {"phase":"activated","mode":"toggle","slot":"transform:abc"})",
                                   }));
}

}

// The audio is kept from a press that may start a dictation, before the
// front end hears of the press; never from one that cannot start one.
TEST(HotkeyPressMachine, KeepsTheAudioBeforeTheEventOfEveryPressThatMayStartADictation)
{
    for (std::string mode : { "toggle", "hold" }) {
        RecordingApp app;
        auto s = settings_with({ "Alt+Space" }, mode);
        s.copy = { "Ctrl+Alt+C" };
        s.paste = { "Ctrl+Alt+V" };
        s.voice_command = { "Ctrl+Alt+K" };
        s.hands_free = std::vector<std::string> { "Ctrl+Alt+H" };
        s.dictate_to_slack = std::vector<std::string> { "Ctrl+Alt+S" };
        s.transforms = { { "transform:abc", "Ctrl+Alt+T" } };
        auto plan = plan_registration(s);
        ASSERT_TRUE(plan);
        std::vector<std::string> seen;
        // The callback writes "keep" into seen, so its place before a slot name shows that the
        // audio was kept before that event.
        HotkeyPressMachine machine(app, *plan, [&] { seen.push_back("keep"); });
        // Presses and releases the slot's binding, then appends the slot of every event those two
        // calls raised.
        auto press = [&](std::string const& slot) {
            for (std::size_t i = 0; i < plan->bindings.size(); ++i) {
                if (plan->bindings[i].slot == slot) {
                    std::size_t const before = app.events().size();
                    machine.combination_pressed(i);
                    machine.combination_released(i);
                    for (std::size_t e = before; e < app.events().size(); ++e)
                        seen.push_back(app.events()[e].payload["slot"].get<std::string>());
                    return;
                }
            }
            FAIL() << "no binding for " << slot;
        };
        press("dictation");
        press("dictation"); // held (hold mode) or the stop (toggle mode)
        // In hold mode this raises the release event, but only press collects events, so it does
        // not reach seen.
        machine.hold_keys_released();
        for (char const* slot : { "copy", "paste", "transform:abc", "voiceCommand", "handsFree", "dictateToSlack" })
            press(slot);
        // In hold mode the second dictation press comes while held and adds nothing. In toggle
        // mode it is the stop, and it keeps the audio again.
        std::vector<std::string> const dictation_presses = mode == "hold" ? std::vector<std::string> { "keep", "dictation" } : std::vector<std::string> { "keep", "dictation", "keep", "dictation" };
        std::vector<std::string> expected = dictation_presses;
        // copy, paste and the transform never keep the audio; voiceCommand, handsFree and
        // dictateToSlack keep it before their event.
        for (char const* item : { "copy", "paste", "transform:abc", "keep", "voiceCommand", "keep", "handsFree", "keep", "dictateToSlack" })
            expected.push_back(item);
        EXPECT_EQ(seen, expected) << mode;
    }
}
