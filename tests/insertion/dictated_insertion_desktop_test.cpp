// From the voice to the field: speech played into the virtual microphone,
// dictated with the reference engine through the real command layer and
// composition root, then inserted into the fixture application's focused
// entry, whose own report is the oracle.
#include "app/dispatcher.h"
#include "engine_test_support.h"
#include "fixture.h"
#include "platform/linux/linux_desktop.h"
#include "program/feature_assembly.h"
#include "support/recording_app.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <future>
#include <mutex>
#include <unistd.h>

namespace tovrelin {
namespace {

using namespace std::chrono_literals;

// Only the word "report" must appear in the dictated text, so other differences in the engine's
// wording do not fail the test.
constexpr char const* Sentence = "please send the report to the team before the meeting starts tomorrow morning";

// Whether the meter has said that the speech ended, since `from` events.
bool quiet_since(test::RecordingApp const& app, std::size_t from)
{
    auto events = app.events();
    // Only events from index `from` onward count, and a dictation-signal whose secondsSinceSpeech
    // is missing or not a number is skipped.
    for (std::size_t i = from; i < events.size(); ++i) {
        Json const& payload = events[i].payload;
        if (events[i].name == "dictation-signal" && payload["secondsSinceSpeech"].is_number() && payload["secondsSinceSpeech"].get<double>() >= 0.5)
            return true;
    }
    return false;
}

std::string clipboard_as(std::string const& target)
{
    // Reads the clipboard through xclip for one target, so each stored format is checked on its
    // own.
    return test::run_program({ "xclip", "-o", "-selection", "clipboard", "-t", target }).output;
}

TEST(DictatedInsertionOnTheDesktop, TheSpokenSentenceLandsInTheFocusedEntryAndTheClipboardIsKept)
{
    // The folder the virtual microphone plays from; without it the test stops at once.
    char const* queue_variable = std::getenv("TOVRELIN_MIC_QUEUE");
    ASSERT_TRUE(queue_variable) << "run inside scripts/desktop-env";
    std::filesystem::path queue = queue_variable;

    engine_testing::TemporaryFolder folder;
    AppPaths paths = folder.app_paths();
    engine_testing::install_test_engine_files(paths.engine_dir, TOVRELIN_REFERENCE_ENGINE, TOVRELIN_REFERENCE_MODEL);
    auto speech = folder.path() / "speech";
    ASSERT_EQ(test::run_program({ "flite", "-voice", "kal16", "-t", Sentence, "-o", speech.string() + ".wav" }, {}, 30s).status, 0);
    // flite writes a WAV, which sox turns into raw 16 kHz mono signed 16-bit samples for the
    // microphone queue.
    ASSERT_EQ(test::run_program({ "sox", "-q", speech.string() + ".wav", "-t", "raw", "-r", "16000", "-c", "1", "-e", "signed", "-b", "16", speech.string() + ".raw" }, {}, 30s).status, 0);

    // What the user had copied, from another program.
    test::ChildProcess owner({ TOVRELIN_CLIPBOARD_OWNER, "--target", "UTF8_STRING", "copié avant", "--target", "text/html", "<i>copié</i> avant" });
    // The owner prints "ready" once it holds both clipboard targets, and the test waits for this
    // before going on.
    ASSERT_EQ(owner.read_line(), "ready");
    test::FieldApp field_app;
    ASSERT_TRUE(field_app.started());
    auto desktop = platform::linux_desktop::make_desktop();
    ASSERT_TRUE(test::focus_seen(field_app, *desktop, "line"));
    field_app.set_text("line", "Note : ");
    // An empty selection at code unit 7, the end of "Note : ", so the dictated text is expected
    // right after it.
    field_app.select("line", 7, 7);

    HalvenorState state;
    test::RecordingApp app;
    Runtime runtime;
    CommandRegistry registry;
    FeatureEnvironment environment { paths, state, app, runtime };
    auto features = build_features(environment, registry);
    CommandDispatcher dispatcher(registry, state, app, runtime);
    // Dispatches a command and waits up to 120 s; on timeout it answers a failed Reply with a JSON
    // string body, so assertions print "no answer" instead of blocking.
    auto call = [&](std::string const& name, Json payload) {
        auto promise = std::make_shared<std::promise<Reply>>();
        dispatcher.dispatch(CommandCall { name, Payload(std::move(payload)), "main", std::make_shared<Responder>([promise](Reply reply) { promise->set_value(std::move(reply)); }) });
        auto future = promise->get_future();
        if (future.wait_for(120s) != std::future_status::ready)
            return Reply { false, "\"no answer\"", std::nullopt };
        return future.get();
    };

    auto started = call("start_dictation", Json { { "language", "en-US" } });
    ASSERT_TRUE(started.ok) << started.json;

    std::string name = "insertion-" + std::to_string(::getpid());
    // Written under .part and then renamed to .raw, so the player never sees a partly written .raw
    // file; it signals it has played the file with .raw.done.
    std::filesystem::copy_file(speech.string() + ".raw", queue / (name + ".part"));
    std::filesystem::rename(queue / (name + ".part"), queue / (name + ".raw"));
    ASSERT_TRUE(test::wait_until([&] { return std::filesystem::exists(queue / (name + ".raw.done")); }, 30s)) << "the speech was never played";
    // Counting events now makes quiet_since look only at signals sent after the speech was played.
    std::size_t spoken = app.count();
    EXPECT_TRUE(test::wait_until([&] { return quiet_since(app, spoken); }, 10s));

    auto stopped = call("stop_dictation", Json::object());
    ASSERT_TRUE(stopped.ok) << stopped.json;
    // stop_dictation answers the dictated text as a JSON string.
    std::string text = Json::parse(stopped.json).get<std::string>();
    ASSERT_NE(text.find("report"), std::string::npos) << "answered: " << text;

    // With restoreClipboard, both earlier targets must come back after the text is inserted.
    auto inserted = call("insert_text", Json { { "text", text }, { "restoreClipboard", true } });
    ASSERT_TRUE(inserted.ok) << inserted.json;
    EXPECT_EQ(Json::parse(inserted.json)["code"], "inserted") << inserted.json;
    EXPECT_EQ(test::text_of(field_app, "line"), "Note : " + text);
    EXPECT_EQ(clipboard_as("UTF8_STRING"), "copié avant");
    EXPECT_EQ(clipboard_as("text/html"), "<i>copié</i> avant");
}

}
}
