/*
 * Tests the file-transcription job layer from the registry of cancel flags up to one engine run
 * per chunk. A registry guarded by a poisonable mutex maps job identifiers to atomic cancel flags
 * and can be closed for good. A Recorder stands in for the engine so the chunking, progress and
 * cancellation rules of transcribe_samples, transcribe_pcm_chunks and transcribe_file_job can be
 * checked. A scripted fake engine then checks how transcribe_chunk_with_engine reads output,
 * reports failures, passes arguments and leaves no process behind.
 */
#include "fake_engine_fixture.h"
#include "file_transcription/transcription_jobs.h"
#include "platform/process.h"
#include "strict/base64.h"

#include <gtest/gtest.h>

namespace tovrelin::file_transcription {
namespace {

// Samples in one minute at 16 kHz, the rate all chunk lengths below are counted in: 16000 × 60 =
// 960000.
constexpr std::size_t Minute = 16000 * 60;

// Speech-like: loud frames with a silent one every 20, which keeps the noise
// floor low without ever making a silence long enough to be a gap.
std::vector<std::int16_t> loud(std::size_t count)
{
    std::vector<std::int16_t> samples(count);
    for (std::size_t i = 0; i < count; ++i)
        samples[i] = (i / 2048) % 20 == 0 ? 0 : static_cast<std::int16_t>(i % 2 ? 8000 : -8000);
    return samples;
}

// A duplicate identifier is refused while the first is registered, cancel answers true only for a
// registered identifier and sets that job's flag, and unregistering frees the identifier again.
TEST(TranscriptionRegistry, RegistersCancelsAndForgetsByIdentifier)
{
    PoisonableMutex<FileTranscriptionRegistry> jobs;
    // The result holds a handle to the job's atomic flag, which starts false and is what cancel
    // and close set.
    auto flag = register_transcription_job(jobs, "job");
    ASSERT_TRUE(flag);
    EXPECT_FALSE((*flag)->load());
    auto again = register_transcription_job(jobs, "job");
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().code, "fileTranscriptionAlreadyRunning");
    EXPECT_FALSE(cancel_transcription_job(jobs, "other"));
    EXPECT_FALSE(cancel_transcription_job(jobs, "Job")) << "identifiers compare byte for byte";
    EXPECT_TRUE(cancel_transcription_job(jobs, "job"));
    EXPECT_TRUE((*flag)->load());
    unregister_transcription_job(jobs, "job");
    EXPECT_FALSE(cancel_transcription_job(jobs, "job"));
    EXPECT_TRUE(register_transcription_job(jobs, "job"));
}

// Closing sets every registered flag and returns how many there were, then refuses any
// registration with the same "transcription-annulee" message a cancelled job ends with.
TEST(TranscriptionRegistry, ClosingFlagsEveryRunningJobAndRefusesLaterOnesAsCancelled)
{
    PoisonableMutex<FileTranscriptionRegistry> jobs;
    auto first = register_transcription_job(jobs, "first");
    auto second = register_transcription_job(jobs, "second");
    ASSERT_TRUE(first && second);
    EXPECT_EQ(close_transcription_jobs(jobs), 2u);
    EXPECT_TRUE((*first)->load());
    EXPECT_TRUE((*second)->load());
    auto late = register_transcription_job(jobs, "late");
    ASSERT_FALSE(late);
    EXPECT_EQ(late.error().code, "unknown");
    EXPECT_EQ(late.error().message, "transcription-annulee");
    unregister_transcription_job(jobs, "first");
    EXPECT_FALSE(register_transcription_job(jobs, "first")) << "a freed identifier stays refused";
    // Only jobs still registered are counted: "first" was removed, so "second" alone gives 1.
    EXPECT_EQ(close_transcription_jobs(jobs), 1u);
}

// Once a lock holder has thrown, every operation refuses: registration with
// fileTranscriptionUnavailable, cancel with false, close with 0, and unregister just returns.
TEST(TranscriptionRegistry, APoisonedRegistryRefusesAndAnswersFalse)
{
    PoisonableMutex<FileTranscriptionRegistry> jobs;
    try {
        // The exception escapes with_locked, and the checks below show this leaves the registry
        // poisoned.
        jobs.with_locked([](auto&) -> int { throw std::runtime_error("holder failed"); });
    } catch (std::runtime_error const&) {
    }
    auto registered = register_transcription_job(jobs, "job");
    ASSERT_FALSE(registered);
    EXPECT_EQ(registered.error().code, "fileTranscriptionUnavailable");
    EXPECT_FALSE(cancel_transcription_job(jobs, "job"));
    EXPECT_EQ(close_transcription_jobs(jobs), 0u);
    unregister_transcription_job(jobs, "job");
}

// Progress is written with the fewest digits that read back as the same float, so 1/3 prints as
// 0.33333334 and 1.0 keeps its ".0".
TEST(ProgressPayload, IsTheJobAndTheShortestFloat)
{
    EXPECT_EQ(progress_payload("j-1", 1.0f / 3.0f).dump(), R"({"jobId":"j-1","progress":0.33333334})");
    EXPECT_EQ(progress_payload("j-1", 2.0f / 3.0f).dump(), R"({"jobId":"j-1","progress":0.6666667})");
    EXPECT_EQ(progress_payload("j-1", 1.0f).dump(), R"({"jobId":"j-1","progress":1.0})");
}

struct Recorder {
    std::vector<std::size_t> chunk_lengths;
    std::vector<float> reports;
    // One-based number of the chunk that fails, compared with the count after the chunk is
    // recorded.
    std::optional<std::size_t> fail_at;
    std::function<void()> during_first;

    ChunkTranscriber transcriber()
    {
        return [this](std::span<std::int16_t const> samples, std::atomic<bool> const&) -> Result<std::string> {
            chunk_lengths.push_back(samples.size());
            // Runs inside the first transcriber call, so a test can act while a chunk is in
            // progress.
            if (chunk_lengths.size() == 1 && during_first)
                during_first();
            if (fail_at && chunk_lengths.size() == *fail_at)
                return unknown_error("Le moteur local a échoué : boom");
            // Each piece has a leading space and a trailing newline; the joined results expected
            // below show pieces are trimmed and joined by single spaces.
            return " piece " + std::to_string(chunk_lengths.size()) + "\n";
        };
    }
    ProgressReport reporter()
    {
        return [this](float progress) { reports.push_back(progress); };
    }
};

// With no gap long enough to split on, 30 minutes is cut at 14 minutes: 14 + 14 + 2. Each report
// follows a chunk and is the fraction of chunks done, 1/3, 2/3, 1, not of samples, which would
// give 14/30 first.
TEST(TranscribeSamples, HalfAnHourWithoutSilenceIsThreeChunksAndThreeReports)
{
    auto samples = loud(30 * Minute);
    std::atomic<bool> cancel { false };
    Recorder recorder;
    auto text = transcribe_samples(samples, cancel, recorder.transcriber(), recorder.reporter());
    ASSERT_TRUE(text) << text.error().debug();
    EXPECT_EQ(*text, "piece 1 piece 2 piece 3");
    EXPECT_EQ(recorder.chunk_lengths, (std::vector<std::size_t> { 14 * Minute, 14 * Minute, 2 * Minute }));
    EXPECT_EQ(recorder.reports, (std::vector<float> { 1.0f / 3.0f, 2.0f / 3.0f, 1.0f }));
}

// Chunk 2 fails, so only the report after chunk 1 is made, and the engine's message comes back
// unchanged.
TEST(TranscribeSamples, AFailedChunkEndsTheJobAfterTheReportsBeforeIt)
{
    auto samples = loud(30 * Minute);
    std::atomic<bool> cancel { false };
    Recorder recorder;
    recorder.fail_at = 2;
    auto text = transcribe_samples(samples, cancel, recorder.transcriber(), recorder.reporter());
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error().message, "Le moteur local a échoué : boom");
    EXPECT_EQ(recorder.reports, (std::vector<float> { 1.0f / 3.0f }));
}

// The flag is set during chunk 1, so chunk 2 is never transcribed and the job ends as cancelled.
TEST(TranscribeSamples, ACancelDuringAChunkStopsBeforeTheNext)
{
    auto samples = loud(30 * Minute);
    std::atomic<bool> cancel { false };
    Recorder recorder;
    recorder.during_first = [&] { cancel = true; };
    auto text = transcribe_samples(samples, cancel, recorder.transcriber(), recorder.reporter());
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error().message, "transcription-annulee");
    EXPECT_EQ(recorder.chunk_lengths.size(), 1u);
}

std::string base64_of_samples(std::size_t count)
{
    std::vector<std::uint8_t> bytes(count * 2);
    for (std::size_t i = 0; i < count; ++i) {
        // Little-endian 16-bit samples, low byte first; −8000 wraps to 57536 as an unsigned value.
        auto const value = static_cast<std::uint16_t>(i % 2 ? 8000 : -8000);
        bytes[2 * i] = static_cast<std::uint8_t>(value & 0xff);
        bytes[2 * i + 1] = static_cast<std::uint8_t>(value >> 8);
    }
    return strict::encode_base64(bytes);
}

struct PcmCase {
    char const* name;
    std::vector<std::string> chunks;
    std::vector<std::size_t> chunk_lengths; // empty: refused with audioNoUsableSound
};

void PrintTo(PcmCase const& c, std::ostream* out) { *out << c.name; }

class TranscribePcmChunks : public ::testing::TestWithParam<PcmCase> {};

// Every chunk is decoded before the single transcriber call, and any bad chunk refuses the whole
// set with audioNoUsableSound even when an earlier chunk was valid. In the first case 2 × 54000
// samples at 24 kHz are 4.5 s, resampled to 72000 samples at 16 kHz. In the second case, two
// samples at 24 kHz give one at 16 kHz.
TEST_P(TranscribePcmChunks, DecodesEveryChunkWholeBeforeOneEngineRun)
{
    PcmCase const& c = GetParam();
    std::atomic<bool> cancel { false };
    Recorder recorder;
    auto text = transcribe_pcm_chunks(c.chunks, 24000, cancel, recorder.transcriber());
    if (c.chunk_lengths.empty()) {
        ASSERT_FALSE(text);
        EXPECT_EQ(text.error(), app_error("audioNoUsableSound", "L’audio de la dictée ne contient aucun son exploitable."));
        EXPECT_TRUE(recorder.chunk_lengths.empty());
    } else {
        ASSERT_TRUE(text) << text.error().debug();
        EXPECT_EQ(recorder.chunk_lengths, c.chunk_lengths);
    }
}

INSTANTIATE_TEST_SUITE_P(TranscribePcm, TranscribePcmChunks,
    ::testing::Values(
        PcmCase { "4.5 s at 24 kHz in two chunks", { base64_of_samples(54000), base64_of_samples(54000) }, { 72000 } },
        PcmCase { "two chunks of two bytes", { "AQA=", "AQA=" }, { 1 } },
        PcmCase { "no chunk", {}, {} },
        PcmCase { "a chunk of three bytes", { base64_of_samples(4), "AQID" }, {} },
        PcmCase { "a character outside the alphabet", { base64_of_samples(4), "AQ-A" }, {} },
        PcmCase { "a chunk without its closing padding", { base64_of_samples(4), "AQA" }, {} },
        PcmCase { "only empty chunks", { "", "" }, {} }));

// The flag is read before the file is opened: when it is set, even a missing path ends as
// cancelled, and when it is clear, the same path fails with audioFileUnreadable.
TEST(TranscribeFileJob, ACancelBeforeTheStartEndsItWithoutOpeningTheFile)
{
    std::atomic<bool> cancel { true };
    Recorder recorder;
    auto text = transcribe_file_job("/nonexistent/file.mp3", cancel, recorder.transcriber(), recorder.reporter());
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error().message, "transcription-annulee");
    std::atomic<bool> running { false };
    auto unreadable = transcribe_file_job("/nonexistent/file.mp3", running, recorder.transcriber(), recorder.reporter());
    ASSERT_FALSE(unreadable);
    EXPECT_EQ(unreadable.error().code, "audioFileUnreadable");
}

struct EngineCase {
    char const* name;
    char const* script;
    std::size_t seconds;
    bool succeeds;
    char const* expected; // the text, or the error message's beginning
};
void PrintTo(EngineCase const& c, std::ostream* out) { *out << c.name; }

class ChunkEngineRun : public ::testing::TestWithParam<EngineCase> {};

// A successful text must end with the expected words and carry no leading space, and a failure's
// message must start with the expected prefix. Each run starts the engine exactly once with these
// fixed arguments, and none of the engine's recorded processes may still exist.
TEST_P(ChunkEngineRun, AnswersAsTheEngineBehaves)
{
    auto const& c = GetParam();
    testing::FakeEngine engine;
    engine.script(c.script);
    std::atomic<bool> cancel { false };
    auto text = transcribe_chunk_with_engine(testing::FakeEngine::executable(), engine.model(), loud(c.seconds * 16000), cancel);
    if (c.succeeds) {
        ASSERT_TRUE(text) << text.error().debug();
        EXPECT_TRUE(text->ends_with(c.expected)) << text->substr(0, 80);
        EXPECT_FALSE(text->starts_with(" "));
    } else {
        ASSERT_FALSE(text);
        // rfind at position 0 tests for a prefix: it returns 0 only when the message starts with
        // the expected text.
        EXPECT_EQ(text.error().message.rfind(c.expected, 0), 0u) << text.error().message;
    }
    auto started = engine.steps_named("started");
    ASSERT_EQ(started.size(), 1u);
    auto arguments = started[0]["args"].dump();
    // The arguments are dumped as a JSON array, so this substring proves the options are
    // consecutive and in this order.
    EXPECT_NE(arguments.find(R"("--language","auto","--input","stdin","--output","text","--no-context")"), std::string::npos) << arguments;
    for (auto pid : engine.pids())
        EXPECT_FALSE(platform::process_exists(pid));
}

// Cases: trimming of spaces and the final CR LF, the last standard-error line used as the failure
// reason, "motif inconnu" when there is none, text that is not valid UTF-8, two million bytes on
// each output before input is read, and an engine that exits before reading 30 s of audio, which
// makes sending fail.
INSTANTIATE_TEST_SUITE_P(Engines, ChunkEngineRun,
    ::testing::Values(
        EngineCase { "trimmed_text", "text \\x20\\x20une phrase.\\r\\n", 1, true, "une phrase." },
        EngineCase { "last_error_line", "stderr premier\nstderr second\\r\nexit 1", 1, false, "Le moteur local a échoué : second" },
        EngineCase { "no_error_output", "exit 3", 1, false, "Le moteur local a échoué : motif inconnu" },
        EngineCase { "invalid_utf8", "text \\xff\\xfe", 1, false, "Le moteur local a rendu un texte illisible." },
        EngineCase { "much_output_before_reading", "large-output 2000000\nlarge-error-output 2000000\ntext fin", 5, true, "afin" },
        EngineCase { "exits_without_reading", "exit-before-reading", 30, false, "Envoi de l’audio interrompu : " }),
    [](auto const& param_info) { return std::string(param_info.param.name); });

// The flag is already set, so a hanging engine is killed on the first check of it, and none of its
// processes survive.
TEST(ChunkEngineRunCancel, ASetFlagKillsTheEngineAtTheFirstLook)
{
    testing::FakeEngine engine;
    engine.script("hang");
    std::atomic<bool> cancel { true };
    auto text = transcribe_chunk_with_engine(testing::FakeEngine::executable(), engine.model(), loud(16000), cancel);
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error().message, "transcription-annulee");
    for (auto pid : engine.pids())
        EXPECT_FALSE(platform::process_exists(pid));
}

TEST(ChunkEngineRunStart, AMissingEngineIsAStartFailureWithDetail)
{
    std::atomic<bool> cancel { false };
    auto text = transcribe_chunk_with_engine("/nonexistent/engine", "/nonexistent/model", loud(100), cancel);
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error().code, "localEngineStartFailed");
    EXPECT_TRUE(text.error().detail);
    // With no samples the result is an empty string and no process is started, so the missing
    // engine path is never tried.
    EXPECT_EQ(*transcribe_chunk_with_engine("/nonexistent/engine", "/x", {}, cancel), "") << "no samples, no process";
}

}
}
