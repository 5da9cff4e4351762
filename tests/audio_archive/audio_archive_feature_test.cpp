/*
 * Drives the audio archive commands end to end: each test builds a Bridge over a temporary data
 * folder, sends named commands with JSON payloads through the command dispatcher, and checks the
 * reply text, raw bytes or error record the page would get. Bridge owns the state, runtime,
 * registry, feature and dispatcher together, and the feature is built on the same registry the
 * dispatcher later reads. Tests seed files through ArchiveFolders and check what the commands left
 * on disk, including the cleanup the feature does when it is constructed.
 */
#include "audio_archive/audio_archive_feature.h"

#include "app/dispatcher.h"
#include "archive_fixture.h"
#include "audio/wav.h"
#include "platform/safe_files.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

using namespace tovrelin;
using namespace tovrelin::audio_archive;
using namespace tovrelin::audio_archive::testing_support;

namespace {

// Answers every event with nothing, so the dispatcher has an app handle to hold with no page
// behind it.
class NullApp final : public AppHandle {
public:
    void emit(std::string_view, Json const&) override {}
};

// The archive commands through the dispatcher, on the real pools, as the
// page reaches them.
struct Bridge {
    // Members initialize in declaration order, so feature is built on registry before dispatcher,
    // declared last, is handed that same registry.
    explicit Bridge(fs::path data_dir)
        : feature(registry, std::move(data_dir))
    {
    }

    // Blocks until the responder fires or ten seconds pass; on timeout the caller gets a failed
    // reply whose JSON is the string "no answer", so a command that never answers fails its
    // expectation instead of hanging the test.
    Reply call(std::string name, Json payload)
    {
        std::mutex mutex;
        std::condition_variable answered;
        std::optional<Reply> reply;
        // The responder may run on another thread, so it stores the reply under the mutex and then
        // wakes the waiting test thread.
        dispatcher.dispatch(CommandCall { std::move(name), Payload(std::move(payload)), "main", std::make_shared<Responder>([&](Reply r) {
                                             std::lock_guard lock(mutex);
                                             reply = std::move(r);
                                             answered.notify_all();
                                         }) });
        std::unique_lock lock(mutex);
        // The predicate covers spurious wakeups and a reply stored before the wait begins.
        answered.wait_for(lock, std::chrono::seconds(10), [&] { return reply.has_value(); });
        return reply.value_or(Reply { false, "\"no answer\"", std::nullopt });
    }

    HalvenorState state;
    NullApp app;
    Runtime runtime;
    CommandRegistry registry;
    AudioArchiveFeature feature;
    CommandDispatcher dispatcher { registry, state, app, runtime };
};

TEST(AudioArchiveCommands, AnswerThePageWithJsonRawBytesAndErrorRecords)
{
    ArchiveFolders f;
    // Written b first, yet the listing below comes back sorted by name, a before b.
    write_file(f.meetings / "b.wav", "B");
    write_file(f.meetings / "a.wav", "A");
    Bridge bridge(f.data);

    Reply listed = bridge.call("list_meeting_audio", Json::object());
    EXPECT_TRUE(listed.ok);
    EXPECT_EQ(listed.json, R"(["a.wav","b.wav"])");
    EXPECT_EQ(bridge.call("meeting_audio_exists", Json { { "fileName", "a.wav" } }).json, "true");
    // Staging and rolling back both answer JSON null; between them the staged listing shows the
    // name.
    EXPECT_EQ(bridge.call("stage_meeting_audio", Json { { "fileName", "a.wav" } }).json, "null");
    EXPECT_EQ(bridge.call("list_staged_meeting_audio", Json::object()).json, R"(["a.wav"])");
    EXPECT_EQ(bridge.call("rollback_meeting_audio", Json { { "fileName", "a.wav" } }).json, "null");
    EXPECT_EQ(bridge.call("export_meeting_audio", Json { { "fileName", "a.wav" }, { "destination", (f.outside / "a copy.wav").string() } }).json, "null");
    EXPECT_EQ(read_file(f.outside / "a copy.wav"), "A");

    // The escape is refused at its first forbidden character, '/', and the failure arrives as a
    // JSON record with code, message and detail.
    Reply refused = bridge.call("remove_meeting_audio", Json { { "fileName", "../b.wav" } });
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.json, R"({"code":"meetingAudioNameRejected","message":"Ce nom de fichier audio est refusé.","detail":"« ../b.wav » : caractère interdit '/'"})");
    Reply missing_argument = bridge.call("remove_meeting_audio", Json::object());
    EXPECT_FALSE(missing_argument.ok);
    // A payload lacking a required key fails before the command runs, and that error is a plain
    // JSON string, not a record.
    EXPECT_EQ(missing_argument.json, "\"invalid args `fileName` for command `remove_meeting_audio`: command remove_meeting_audio missing required key fileName\"");
}

TEST(AudioArchiveCommands, KeepTheLastDictationOnceAndPlayItBack)
{
    ArchiveFolders f;
    Bridge bridge(f.data);
    std::vector<std::int16_t> const pcm { 1, 2, 3, 4 };
    // Seeds the engine's last recording directly; lock() yields a guard that value() unwraps.
    bridge.state.dictation_engine.lock().value()->last_audio = pcm;

    // The id becomes the file name with .wav appended, answered as a JSON string.
    EXPECT_EQ(bridge.call("save_dictation_audio", Json { { "id", "entry" } }).json, R"("entry.wav")");
    // Taken by the first save: a second one writes nothing.
    EXPECT_EQ(bridge.call("save_dictation_audio", Json { { "id", "other" } }).json, "null");
    EXPECT_EQ(names_in(f.dictations), std::vector<std::string> { "entry.wav" });

    Reply played = bridge.call("read_dictation_audio", Json { { "fileName", "entry.wav" } });
    ASSERT_TRUE(played.ok);
    // The read answers with raw bytes rather than JSON, and they must be exactly the WAV encoding
    // of the seeded samples.
    ASSERT_TRUE(played.bytes);
    EXPECT_EQ(*played.bytes, audio::encode_wav_pcm16(pcm).value());

    // A null maxAge removes nothing, and a day removes nothing either since the file was just
    // written; both answer the names still kept.
    EXPECT_EQ(bridge.call("purge_dictation_audio", Json { { "maxAgeSeconds", nullptr } }).json, R"(["entry.wav"])");
    EXPECT_EQ(bridge.call("purge_dictation_audio", Json { { "maxAgeSeconds", 86400 } }).json, R"(["entry.wav"])");
    EXPECT_EQ(bridge.call("export_dictation_audio", Json { { "fileName", "entry.wav" }, { "destination", (f.outside / "e.wav").string() } }).json, "null");
    EXPECT_EQ(bridge.call("remove_dictation_audio", Json { { "fileName", "entry.wav" } }).json, "null");
    Reply gone = bridge.call("read_dictation_audio", Json { { "fileName", "entry.wav" } });
    EXPECT_FALSE(gone.ok);
    // Once removed, the read fails with fileNotFound and the bare file name as detail.
    EXPECT_EQ(gone.json, R"({"code":"fileNotFound","message":"Cet audio n’est plus sur ce poste.","detail":"entry.wav"})");
    // The export, made before the removal, survives it and holds the same bytes the read returned.
    EXPECT_EQ(read_file(f.outside / "e.wav"), std::string(played.bytes->begin(), played.bytes->end()));
}

TEST(AudioArchiveCommands, APoisonedDictationRecordIsReported)
{
    ArchiveFolders f;
    Bridge bridge(f.data);
    try {
        // Unwinding out of this scope while the guard is held leaves the engine record poisoned,
        // which save must report as a record instead of reaching the samples.
        auto guard = bridge.state.dictation_engine.lock();
        throw std::runtime_error("holder failed");
    } catch (std::runtime_error const&) {
    }
    EXPECT_EQ(bridge.call("save_dictation_audio", Json { { "id", "entry" } }).json, R"({"code":"dictationEngineUnavailable","message":"Le moteur de dictée est indisponible."})");
}

TEST(AudioArchiveCommands, AnUnknownDataFolderIsTheAnswerOfEveryCommand)
{
    // An empty path stands for a data folder that cannot be found; each command checked, whatever
    // its arguments, answers the same record.
    Bridge bridge { fs::path() };
    for (auto const& [name, payload] : std::vector<std::pair<std::string, Json>> {
             { "list_meeting_audio", Json::object() },
             { "meeting_audio_exists", Json { { "fileName", "a.wav" } } },
             { "purge_dictation_audio", Json { { "maxAgeSeconds", 0 } } },
             { "read_dictation_audio", Json { { "fileName", "a.wav" } } },
         })
        EXPECT_EQ(bridge.call(name, payload).json, R"({"code":"appDataDirUnavailable","message":"Le dossier de données Tovrelin est indisponible."})") << name;
}

TEST(AudioArchiveFeature, StartingRemovesWhatInterruptedWritesLeft)
{
    ArchiveFolders f;
    // Named with the prefix the platform layer gives files still being written, as an interrupted
    // write would leave.
    std::string const leftover = std::string(platform::temporary_file_prefix) + "abc";
    write_file(f.meetings / leftover, "half");
    write_file(f.dictations / leftover, "half");
    write_file(f.meetings / "a.wav", "A");
    write_file(f.outside / leftover, "not in an archive");
    // Constructing the feature does the cleanup: leftovers go from both archive folders while the
    // ordinary recording and the same name outside them stay.
    Bridge bridge(f.data);
    EXPECT_EQ(names_in(f.meetings), std::vector<std::string> { "a.wav" });
    EXPECT_TRUE(names_in(f.dictations).empty());
    EXPECT_EQ(names_in(f.outside), std::vector<std::string> { leftover });
}

}
