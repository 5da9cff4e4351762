/*
 * Drives CommandDispatcher with handlers set in a CommandRegistry. Calls go in through dispatch or
 * invoke_handler, and answers come back through a Responder into AnswerDrain, which the test waits
 * on. The tests pin how unknown names, handler errors, raw bytes, argument failures, exceptions
 * and invalid UTF-8 are answered. They also check that at-once commands run serially in arrival
 * order, that arrival hooks run when a call arrives, and that a Responder answers once. The
 * Features tests build every feature and check which commands still answer not available.
 */
#include "app/dispatcher.h"
#include "program/feature_assembly.h"
#include "support/recording_app.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

using namespace tovrelin;

namespace {

// Collects answers as the shell's GTK-thread queue would, for the test to drain.
class AnswerDrain {
public:
    // Each Reply is appended under the mutex and waiters are woken, since answers come from the
    // dispatcher's threads.
    std::shared_ptr<Responder> responder()
    {
        return std::make_shared<Responder>([this](Reply reply) {
            std::lock_guard lock(m_mutex);
            m_replies.push_back(std::move(reply));
            m_changed.notify_all();
        });
    }

    // Waits up to ten seconds for at least count replies, then returns whatever arrived, so a
    // missing answer shows as a short vector rather than a hung test.
    std::vector<Reply> wait_for(std::size_t count)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_replies.size() >= count; });
        return m_replies;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Reply> m_replies;
};

struct Harness {
    HalvenorState state;
    test::RecordingApp app;
    Runtime runtime;
    CommandRegistry registry;
    AnswerDrain drain;
    // Declared last so that the members it takes are built before it and destroyed after it.
    CommandDispatcher dispatcher { registry, state, app, runtime };

    void call(std::string name, Json payload)
    {
        dispatcher.dispatch(CommandCall { std::move(name), Payload(std::move(payload)), "main", drain.responder() });
    }
};

// The answer is a JSON string quoting the name exactly, trailing space included, with ok false.
TEST(Dispatcher, UnknownNameIsRefusedByTheShellQuotingTheName)
{
    Harness h;
    h.call("Copy_text", Json::object());
    h.call("copy_text ", Json::object());
    auto replies = h.drain.wait_for(2);
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_FALSE(replies[0].ok);
    EXPECT_EQ(replies[0].json, "\"Command Copy_text not found\"");
    EXPECT_EQ(replies[1].json, "\"Command copy_text  not found\"");
}

// For an unknown name invoke_handler returns false and sends no answer, leaving that to its
// caller.
TEST(Dispatcher, InvokeHandlerAnswersNothingForUnknownNames)
{
    Harness h;
    auto responder = h.drain.responder();
    EXPECT_FALSE(h.dispatcher.invoke_handler(CommandCall { "nope", Payload(Json::object()), "main", responder }));
    EXPECT_FALSE(responder->answered());
}

// A Json result is answered as ok with its text, an AppError as not ok with its JSON record, and
// CommandOutput::raw as ok with the bytes field.
TEST(Dispatcher, AnswersResultsErrorsAndBytesOnce)
{
    Harness h;
    h.registry.set("runtime_capabilities", [](CommandContext&) -> CommandResult { return Json { { "platform", "linux" } }; });
    h.registry.set("read_dictation_audio", [](CommandContext& c) -> CommandResult {
        EXPECT_EQ(c.args.text("fileName"), "a.wav");
        return CommandOutput::raw(Bytes { 'R', 'I', 'F', 'F' });
    });
    h.registry.set("copy_text", [](CommandContext&) -> CommandResult { return unknown_error("Presse-papiers occupé"); });
    h.call("runtime_capabilities", Json::object());
    h.call("copy_text", Json { { "text", "x" } });
    auto replies = h.drain.wait_for(2);
    EXPECT_TRUE(replies[0].ok);
    EXPECT_EQ(replies[0].json, R"({"platform":"linux"})");
    EXPECT_FALSE(replies[1].ok);
    EXPECT_EQ(replies[1].json, R"({"code":"unknown","message":"Presse-papiers occupé"})");

    h.call("read_dictation_audio", Json { { "fileName", "a.wav" } });
    replies = h.drain.wait_for(3);
    ASSERT_EQ(replies.size(), 3u);
    EXPECT_TRUE(replies[2].ok);
    EXPECT_EQ(replies[2].bytes, (Bytes { 'R', 'I', 'F', 'F' }));
}

// Runs on the serial thread as the dispatcher would. invoke_handler returns true for
// read_text_file, and the missing-key rejection arrives later, from the task, as a quoted string.
TEST(Dispatcher, TaskArgumentFailureIsAnsweredFromTheTask)
{
    Harness h;
    auto responder = h.drain.responder();
    std::promise<bool> handled;
    h.runtime.post_serial([&] { handled.set_value(h.dispatcher.invoke_handler(CommandCall { "read_text_file", Payload(Json::object()), "main", responder })); });
    EXPECT_TRUE(handled.get_future().get());
    auto replies = h.drain.wait_for(1);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].json, "\"invalid args `path` for command `read_text_file`: command read_text_file missing required key path\"");
}

// The handler throws while holding dictation_engine. The answer is unknown with a fixed French
// message and the exception text as detail, and the lock stays poisoned.
TEST(Dispatcher, ABodyThatThrowsIsAnsweredAndPoisonsWhatItHeld)
{
    Harness h;
    h.registry.set("cancel_dictation", [](CommandContext& c) -> CommandResult {
        auto engine = c.state.dictation_engine.lock();
        throw std::runtime_error("broken invariant");
    });
    h.call("cancel_dictation", Json::object());
    auto replies = h.drain.wait_for(1);
    EXPECT_EQ(replies[0].json, R"({"code":"unknown","message":"Une erreur interne est survenue.","detail":"broken invariant"})");
    EXPECT_TRUE(h.state.dictation_engine.is_poisoned());
}

// A result string that is not valid UTF-8 cannot be written out; it is answered as not ok with the
// writer's error text.
TEST(Dispatcher, InvalidUtf8ResultIsRejectedWithTheWriterText)
{
    Harness h;
    h.registry.set("diagnostics_text", [](CommandContext&) -> CommandResult { return Json(std::string("\xff")); });
    h.call("diagnostics_text", Json::object());
    auto replies = h.drain.wait_for(1);
    EXPECT_FALSE(replies[0].ok);
    EXPECT_NE(replies[0].json.find("invalid UTF-8"), std::string::npos) << replies[0].json;
}

// stop_dictation sleeps 50 ms yet still records before focused_application, which arrived later,
// so at-once calls do not overlap.
TEST(Dispatcher, AtOnceCommandsRunOneAtATimeInArrivalOrder)
{
    Harness h;
    std::vector<std::string> order;
    std::mutex order_mutex;
    auto record = [&](std::string name) {
        return [&, name](CommandContext&) -> CommandResult {
            std::this_thread::sleep_for(std::chrono::milliseconds(name == "stop_dictation" ? 50 : 0));
            std::lock_guard lock(order_mutex);
            order.push_back(name);
            return Json(nullptr);
        };
    };
    h.registry.set("stop_dictation", record("stop_dictation"));
    h.registry.set("focused_application", record("focused_application"));
    h.call("stop_dictation", Json::object());
    h.call("focused_application", Json::object());
    h.drain.wait_for(2);
    EXPECT_EQ(order, (std::vector<std::string> { "stop_dictation", "focused_application" }));
}

TEST(Dispatcher, ArrivalHookReachesACallThatHoldsTheSerialThread)
{
    // A body that waits for a later call's hook would never end if hooks ran
    // only in the call's turn on the serial thread.
    Harness h;
    std::promise<void> arrived;
    auto arrived_future = arrived.get_future();
    // Holds the serial thread until cancel_dictation's hook fires, answering true if that happens
    // within ten seconds.
    h.registry.set("stop_dictation", [&](CommandContext&) -> CommandResult {
        bool reached = arrived_future.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
        return Json(reached);
    });
    h.registry.set_arrival_hook("cancel_dictation", [&] { arrived.set_value(); });
    h.registry.set("cancel_dictation", [](CommandContext&) -> CommandResult { return Json("cancelled"); });
    h.call("stop_dictation", Json::object());
    h.call("cancel_dictation", Json::object());
    auto replies = h.drain.wait_for(2);
    ASSERT_EQ(replies.size(), 2u);
    // true shows the hook ran while stop_dictation still held the serial thread.
    EXPECT_EQ(replies[0].json, "true");
    EXPECT_EQ(replies[1].json, "\"cancelled\"");
}

// respond returns true for the first delivery and false afterwards, without calling the sink
// again.
TEST(Responder, SecondAnswerDoesNothing)
{
    int delivered = 0;
    Responder responder([&](Reply) { ++delivered; });
    EXPECT_TRUE(responder.respond(Reply { true, "null", std::nullopt }));
    EXPECT_FALSE(responder.respond(Reply { true, "null", std::nullopt }));
    EXPECT_EQ(delivered, 1);
}

// Commands whose feature is not built yet answer "not available"; this list
// may only shrink as features arrive.
TEST(Features, CommandsStillUnavailable)
{
    // Every command left unavailable after build_features must be in this set; any other name
    // fails with a message saying it answers not available again.
    std::set<std::string_view> const still_unavailable {
        "launch_at_login_enabled",
        "set_launch_at_login",
        "diagnostics",
        "diagnostics_text",
        "read_developer_context",
        "start_cloud_dictation",
        "stop_cloud_dictation",
        "fetch_page_title",
        "show_dictation_overlay",
        "update_dictation_overlay",
        "set_overlay_phase",
        "set_overlay_style",
        "hide_dictation_overlay",
        "reset_overlay_position",
        "install_whisper_model",
        "transcribe_audio_file",
        "transcribe_dictation_pcm",
        "cancel_file_transcription",
        "start_meeting_capture",
        "stop_meeting_capture",
        "cancel_meeting_capture",
        "open_calendar_draft",
    };
    HalvenorState state;
    test::RecordingApp app;
    Runtime runtime;
    CommandRegistry registry;
    FeatureEnvironment environment { AppPaths {}, state, app, runtime };
    // Kept alive while the registry is read, since registered handlers capture their feature's
    // this, as WhisperInstallFeature's handlers do.
    auto features = build_features(environment, registry);
    for (std::string_view name : registry.unavailable_commands())
        EXPECT_TRUE(still_unavailable.contains(name)) << name << " answers \"not available\" again";
}

// A command with no handler in the bare registry answers unknown with a fixed French text and the
// command name as detail.
TEST(Features, UnavailableCommandsSayWhyInFrench)
{
    Harness h;
    h.call("notify_category", Json { { "category", "a" }, { "title", "b" }, { "body", "c" } });
    auto replies = h.drain.wait_for(1);
    EXPECT_EQ(replies[0].json, R"({"code":"unknown","message":"Cette fonction n’est pas encore disponible dans Tovrelin pour Linux.","detail":"notify_category"})");
}

}
