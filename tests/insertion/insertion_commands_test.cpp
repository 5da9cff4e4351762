/*
 * Runs the insertion and live-text commands the way the dispatcher does, against the in-memory
 * FakeDesktop rather than a real one. The Commands fixture builds the shared state and registers
 * both features in one registry, then opens one window with an empty, focused entry. call() looks
 * up a command's spec, decodes the JSON arguments against it and runs the registered body,
 * returning the answer as compact JSON text or the body's error. start_dictation_here writes a
 * captured target for that entry into the shared slot, which insert_text and press_enter then read
 * and empty.
 */
#include "app/command_registry.h"
#include "fake_desktop.h"
#include "insertion/insertion_feature.h"
#include "live_text/live_text_feature.h"
#include "support/poison.h"
#include "support/recording_app.h"

#include <gtest/gtest.h>

using namespace tovrelin;
using tovrelin::test::FakeDesktop;

namespace {

// The commands as the dispatcher runs them: decoded arguments, the shared
// state, the registered bodies.
struct Commands {
    FakeDesktop world;
    HalvenorState state;
    test::RecordingApp app;
    CommandRegistry registry;
    // Aliasing constructor with an empty owner: the pointer reaches world's desktop without owning
    // it, so world, declared first and destroyed last, must outlive both features.
    std::shared_ptr<platform::Desktop> desktop { std::shared_ptr<platform::Desktop>(), &world.desktop() };
    // The pause callback advances the fake clock instead of sleeping, so waits cost no real time
    // and each one is recorded in world.pauses.
    insertion::InsertionFeature feature { desktop, registry, 4242, [this](std::chrono::milliseconds pause) { world.pause(pause); } };
    live_text::LiveTextFeature live { desktop, registry };
    platform::WindowId editor = world.add_window("Éditeur", 100);
    platform::ElementId entry = world.add_field(editor, "entry", "");

    Commands() { world.focus(editor, entry); }

    Result<std::string> call(std::string_view name, Json arguments)
    {
        auto const* spec = find_command(name);
        // A decoding failure is reported with the command's name, so the failing call can be told
        // apart from the others in one test.
        auto decoded = decode_arguments(*spec, Payload(std::move(arguments)), registry.record_readers());
        EXPECT_TRUE(decoded) << name;
        CommandContext context { *decoded, state, app, "main" };
        auto answer = registry.body(*spec)(context);
        if (!answer)
            return std::move(answer).error();
        return answer->json.dump();
    }

    // lock() yields a guard that is absent once the slot is poisoned (see
    // PoisonedTargetSlotIsUnavailable); here both levels are dereferenced directly, since the slot
    // is never poisoned in this path.
    void start_dictation_here()
    {
        **state.insertion_target.lock() = CapturedTarget { editor, 100, "Éditeur", "app100", FocusedElement { entry.bus_name, entry.object_path }, "App" };
    }
};

Json insertion_arguments(std::string text)
{
    return Json { { "text", std::move(text) }, { "restoreClipboard", true }, { "snippetMarkup", nullptr } };
}

TEST(InsertionCommands, EachDictationServesOneInsertion)
{
    Commands commands;
    commands.start_dictation_here();
    EXPECT_EQ(commands.call("insert_text", insertion_arguments("un")).value(), R"({"code":"inserted","target":null,"processId":null})");
    // The verified insertion is where Enter goes, once.
    EXPECT_EQ(commands.call("press_enter", Json::object()).value(), "null");
    // The first press_enter used up the remembered insertion, so the second one is refused and no
    // second Enter is sent.
    EXPECT_EQ(commands.call("press_enter", Json::object()).error().code, "pressEnterTargetChanged");
    EXPECT_EQ(commands.world.enter_presses, 1);
    // The dictation target was consumed by the first insertion: the second answers noTarget,
    // leaves the field at "un" and puts "deux" on the clipboard instead.
    EXPECT_EQ(commands.call("insert_text", insertion_arguments("deux")).value(), R"({"code":"noTarget","target":null,"processId":null})");
    EXPECT_EQ(commands.world.field(commands.entry).text, "un");
    EXPECT_EQ(commands.world.clipboard_text(), "deux");
}

TEST(InsertionCommands, PressEnterConsumesTheDictationTarget)
{
    Commands commands;
    commands.start_dictation_here();
    EXPECT_EQ(commands.call("press_enter", Json::object()).value(), "null");
    // press_enter alone, with no insertion before it, still empties the slot.
    EXPECT_FALSE(commands.state.insertion_target.lock().value()->has_value());
}

TEST(InsertionCommands, PoisonedTargetSlotIsUnavailable)
{
    Commands commands;
    test::poison(commands.state.insertion_target);
    auto const unavailable = app_error("insertionTargetUnavailable", "La cible d’insertion est indisponible.");
    // With the slot poisoned, both commands answer the same application error, and nothing reaches
    // the keyboard.
    EXPECT_EQ(commands.call("insert_text", insertion_arguments("x")).error(), unavailable);
    EXPECT_EQ(commands.call("press_enter", Json::object()).error(), unavailable);
    EXPECT_TRUE(commands.world.typed.empty());
}

TEST(InsertionCommands, ReinsertTextUsesTheWindowInFrontAndLeavesTheDictationTarget)
{
    Commands commands;
    commands.start_dictation_here();
    EXPECT_EQ(commands.call("reinsert_text", insertion_arguments("re")).value(), R"({"code":"inserted","target":null,"processId":null})");
    // The slot still holds the dictation target after the reinsert.
    EXPECT_TRUE(commands.state.insertion_target.lock().value()->has_value());
}

TEST(InsertionCommands, LiveTextCommandsAnswerNullOrTheirError)
{
    Commands commands;
    // update_live_text before begin_live_insertion has no session to update.
    EXPECT_EQ(commands.call("update_live_text", Json { { "text", "a" } }).error().code, "liveUnavailable");
    EXPECT_EQ(commands.call("begin_live_insertion", Json::object()).value(), "null");
    EXPECT_EQ(commands.call("update_live_text", Json { { "text", "bonjour" } }).value(), "null");
    EXPECT_EQ(commands.call("finalize_live_text", Json { { "text", "Bonjour." } }).value(), "null");
    EXPECT_EQ(commands.call("rollback_live_text", Json::object()).value(), "null");
    // Rollback after finalize leaves the finalized text in place.
    EXPECT_EQ(commands.world.field(commands.entry).text, "Bonjour.");
}

}
