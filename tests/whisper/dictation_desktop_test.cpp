// A whole local dictation on the headless desktop: synthesised speech played
// into the virtual microphone, the real capture, the reference engine
// installed with a signed record, and the commands through the real command
// layer and composition root.

#include "app/dispatcher.h"
#include "engine_test_support.h"
#include "program/feature_assembly.h"
#include "support/recording_app.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <future>
#include <mutex>
#include <sstream>
#include <thread>

namespace tovrelin {
namespace {

// The word error rate the reference engine must stay within on flite's kal16
// voice. It makes one error in these 33 words ("jumped"); the 9.7 s of speech
// leave room for partial passes while it plays, even on a loaded machine.
constexpr double AllowedWordErrorRate = 0.25;
constexpr char const* Sentence = "the quick brown fox jumps over the lazy dog while the farmer watches from the old wooden fence. "
                                 "please send the report to the team before the meeting starts tomorrow morning at nine";

// Splits on anything but letters and apostrophes and lowercases, so punctuation and case cost
// nothing; the appended space flushes the last word.
std::vector<std::string> words_of(std::string const& text)
{
    std::vector<std::string> words;
    std::string word;
    for (char c : text + " ") {
        if (std::isalpha(static_cast<unsigned char>(c)) || c == '\'') {
            word.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
        } else if (!word.empty()) {
            words.push_back(word);
            word.clear();
        }
    }
    return words;
}

// Word-level edit distance over the reference's length.
double word_error_rate(std::string const& reference, std::string const& hypothesis)
{
    auto ref = words_of(reference);
    auto hyp = words_of(hypothesis);
    // One-row edit distance: row[j] holds the distance between the first i reference words and the
    // first j hypothesis words, and diagonal keeps the previous row's value at j-1.
    std::vector<std::size_t> row(hyp.size() + 1);
    for (std::size_t j = 0; j <= hyp.size(); ++j)
        row[j] = j;
    for (std::size_t i = 1; i <= ref.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= hyp.size(); ++j) {
            std::size_t above = row[j];
            row[j] = std::min({ row[j] + 1, row[j - 1] + 1, diagonal + (ref[i - 1] == hyp[j - 1] ? 0 : 1) });
            diagonal = above;
        }
    }
    return static_cast<double>(row[hyp.size()]) / static_cast<double>(ref.size());
}

TEST(WordErrorRate, CountsSubstitutionsInsertionsAndDeletions)
{
    EXPECT_DOUBLE_EQ(word_error_rate("a b c d", "a b c d"), 0.0);
    // "a x c" against "a b c d": one substitution and one deletion, 2 over 4 reference words, 0.5.
    EXPECT_DOUBLE_EQ(word_error_rate("a b c d", "a x c"), 0.5);
    // "A, b c." normalises to "a b c": one insertion over two reference words, 0.5.
    EXPECT_DOUBLE_EQ(word_error_rate("a b", "A, b c."), 0.5);
}

std::string environment(char const* name)
{
    char const* value = std::getenv(name);
    return value ? value : "";
}

bool run(std::string const& command)
{
    // Succeeds only when the shell returns 0; the commands built below quote paths in single
    // quotes.
    return std::system(command.c_str()) == 0;
}

TEST(LocalDictationOnTheDesktop, SpokenSentenceIsTranscribedWithPartialsWhileSpeaking)
{
    std::filesystem::path queue = environment("TOVRELIN_MIC_QUEUE");
    ASSERT_FALSE(queue.empty()) << "run inside scripts/desktop-env";

    engine_testing::TemporaryFolder folder;
    AppPaths paths = folder.app_paths();
    engine_testing::install_test_engine_files(paths.engine_dir, TOVRELIN_REFERENCE_ENGINE, TOVRELIN_REFERENCE_MODEL);

    auto speech = folder.path() / "speech";
    // flite writes the sentence as WAV; sox turns it into 16 kHz mono signed 16-bit raw samples,
    // the file placed in the queue.
    ASSERT_TRUE(run("flite -voice kal16 -t '" + std::string(Sentence) + "' -o '" + speech.string() + ".wav'"));
    ASSERT_TRUE(run("sox -q '" + speech.string() + ".wav' -t raw -r 16000 -c 1 -e signed -b 16 '" + speech.string() + ".raw'"));

    HalvenorState state;
    test::RecordingApp app;
    Runtime runtime;
    CommandRegistry registry;
    FeatureEnvironment feature_environment { paths, state, app, runtime };
    auto features = build_features(feature_environment, registry);
    CommandDispatcher dispatcher(registry, state, app, runtime);

    // Dispatches as window "main" and waits up to 120 s for the responder; on timeout it returns a
    // failed reply whose text is a JSON string, so the assertions can print it.
    auto call = [&](std::string const& name, Json payload) {
        auto promise = std::make_shared<std::promise<Reply>>();
        dispatcher.dispatch(CommandCall { name, Payload(std::move(payload)), "main", std::make_shared<Responder>([promise](Reply reply) { promise->set_value(std::move(reply)); }) });
        auto future = promise->get_future();
        if (future.wait_for(std::chrono::seconds(120)) != std::future_status::ready)
            return Reply { false, "\"no answer\"", std::nullopt };
        return future.get();
    };

    auto started = call("start_dictation", Json { { "language", "en-US" } });
    ASSERT_TRUE(started.ok) << started.json;

    // Speak: the feeder plays the file in real time and marks it done.
    std::string name = "dictation-" + std::to_string(::getpid());
    // Written under .part and then renamed, so the .raw name only ever appears on a complete file.
    std::filesystem::copy_file(speech.string() + ".raw", queue / (name + ".part"));
    std::filesystem::rename(queue / (name + ".part"), queue / (name + ".raw"));
    auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Playback is over when the .raw.done marker exists; polled every 20 ms for up to 30 s.
    while (!std::filesystem::exists(queue / (name + ".raw.done")) && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The end of playback; partials at or before this moment count as made while speaking.
    auto spoken = std::chrono::steady_clock::now();
    ASSERT_LT(spoken, give_up) << "the speech was never played";

    // The meter says when the speech has ended in what was captured.
    auto quiet_after = [&] {
        for (auto const& event : app.events()) {
            if (event.name == "dictation-signal" && event.at > spoken && event.payload["secondsSinceSpeech"].is_number() && event.payload["secondsSinceSpeech"].get<double>() >= 0.5)
                return true;
        }
        return false;
    };
    give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!quiet_after() && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));

    auto stopped = call("stop_dictation", Json::object());
    ASSERT_TRUE(stopped.ok) << stopped.json;
    // The reply is a JSON string holding the final transcript.
    std::string text = Json::parse(stopped.json).get<std::string>();
    double rate = word_error_rate(Sentence, text);
    EXPECT_LE(rate, AllowedWordErrorRate) << "answered: " << text;
    std::cout << "[ measured ] word error rate " << rate << " for \"" << text << "\"\n";

    int partials_while_speaking = 0;
    for (auto const& event : app.events()) {
        if (event.name == "transcription-partial" && event.at <= spoken)
            ++partials_while_speaking;
    }
    EXPECT_GE(partials_while_speaking, 1);
    std::cout << "[ measured ] " << partials_while_speaking << " partial transcripts while speaking\n";
}

}
}
