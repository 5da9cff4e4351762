// install_whisper_model against the stand-in services over real HTTPS and
// real files: the first installation, resumed and restarted downloads, the
// answers that are refused, the manifest's limits and checks, and the guards.
#include "engine_test_support.h"
#include "faulty_disk.h"
#include "support/recording_app.h"
#include "standin_launcher.h"
#include "whisper_install/download.h"
#include "whisper_install/engine_folder.h"
#include "whisper_install/install.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <random>

namespace tovrelin {
namespace {

using engine_testing::read_file;
using engine_testing::TemporaryFolder;
using engine_testing::write_file;

// Printable bytes, so that a forced answer can carry a file as its text.
std::string artifact_bytes(std::size_t size, unsigned seed)
{
    // The fixed seed makes the content identical on every run. The suite uses seed 1 for the
    // runtime and seed 2 for the model, so the two artifacts differ.
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>('a' + random() % 26);
    return bytes;
}

class EngineInstallTest : public testing::Test {
protected:
    // Runs once for the whole suite. One folder holds the runtime (40,000 bytes), the model
    // (600,000 bytes) and a key seed, and one service process serves them for every test. The
    // model id "tiny-fr " keeps its trailing space. Only fast and balanced are published, which
    // the NotPublished case and the detail test depend on.
    static void SetUpTestSuite()
    {
        s_files = std::make_unique<TemporaryFolder>();
        s_runtime = artifact_bytes(40'000, 1);
        s_model = artifact_bytes(600'000, 2);
        write_file(s_files->path() / "runtime", s_runtime);
        write_file(s_files->path() / "model", s_model);
        engine_testing::write_test_seed_file(s_files->path() / "key.seed");
        s_standin = test::Standin::start({ "--manifest-key", (s_files->path() / "key.seed").string(),
            "--engine", (s_files->path() / "runtime").string(), "--engine-model", (s_files->path() / "model").string(),
            "--model-id", "tiny-fr ", "--locale", "fr", "--publish", "fast,balanced" });
        // SetUp below checks s_standin again, so a failed start also fails every test.
        ASSERT_TRUE(s_standin) << "the stand-in did not start";
    }
    static void TearDownTestSuite()
    {
        // The service is stopped before the folder holding the files it serves is removed.
        s_standin.reset();
        s_files.reset();
    }
    // Every test starts from a reset service. The guard test relies on an empty request log, and a
    // missing or unresettable service fails the test before its body runs.
    void SetUp() override { ASSERT_TRUE(s_standin && s_standin->reset()); }

    // Each call reuses the fixture's state, paths, disk and recording app, so flags, installed
    // files and recorded events carry over between calls within one test. The default locale fr-FR
    // succeeds against the service started with locale fr, as the first-install test shows.
    Result<WhisperModelStatus> install(std::string variant = "fast", std::string locale = "fr-FR")
    {
        EngineClientSettings settings { "Tovrelin-Linux/test", s_standin->trust() };
        InstallRequest request { s_standin->info().service_origin, std::move(variant), std::move(locale) };
        return install_whisper_model(state, paths, request, settings, disk, app);
    }

    // Success reads as "ready", so parameter tables can list success and error codes in one
    // column.
    std::string code_of(Result<WhisperModelStatus> const& result) { return result ? "ready" : result.error().code; }

    WhisperModelStatus status() { return whisper_model_status(paths, engine_testing::test_public_key_text()); }

    // The artifact requests since `since`, as "path range".
    std::vector<std::string> artifact_requests(long since = 0)
    {
        // rfind(prefix, 0) can only match at position 0, so only paths that start with /engine/
        // are kept. A resumed model request shows as "/engine/model bytes=1234-" and a plain one
        // as "/engine/model -".
        std::vector<std::string> seen;
        for (auto const& request : s_standin->requests(since)) {
            std::string path = request["path"].get<std::string>();
            if (path.rfind("/engine/", 0) != 0)
                continue;
            auto const& headers = request["headers"];
            seen.push_back(path + " " + (headers.contains("range") ? headers["range"].get<std::string>() : "-"));
        }
        return seen;
    }

    Artifact model_artifact() const
    {
        Artifact artifact;
        // Digest and size come from the source file, which makes partial() the path where install
        // keeps this model's partial download.
        artifact.sha256 = strict::to_lower_hex(*strict::sha256_of_file(s_files->path() / "model"));
        artifact.size = s_model.size();
        return artifact;
    }
    std::filesystem::path partial() const { return partial_download_path(paths.engine_dir, model_artifact()); }

    // The progress events since the last forget_events().
    std::vector<test::RecordingApp::Event> progress_events()
    {
        auto events = app.named(whisper_progress_event);
        // Events before the count saved by forget_events() are dropped, so each check sees only
        // the latest attempt.
        events.erase(events.begin(), events.begin() + static_cast<std::ptrdiff_t>(m_events_forgotten));
        return events;
    }
    void forget_events() { m_events_forgotten = app.named(whisper_progress_event).size(); }

    // Returns the receivedBytes values of one artifact's events since the last forget_events(), in
    // the order they were sent.
    std::vector<std::uint64_t> received(std::string_view artifact)
    {
        std::vector<std::uint64_t> counts;
        for (auto const& event : progress_events()) {
            if (event.payload["artifact"].get<std::string>() == artifact)
                counts.push_back(event.payload["receivedBytes"].get<std::uint64_t>());
        }
        return counts;
    }

    void force(nlohmann::json answer) { ASSERT_TRUE(s_standin->force(answer)); }

    // Leaves a partial model of `length` bytes by cutting the first attempt.
    void leave_partial_model(std::size_t length)
    {
        // The forced answer cuts the model body after length bytes, so the install must fail with
        // downloadInterrupted and leave a partial file.
        force({ { "path", "/engine/model" }, { "cut_after_bytes", length } });
        ASSERT_EQ(code_of(install()), "downloadInterrupted");
        ASSERT_TRUE(std::filesystem::exists(partial()));
        // What the client delivered before the cut: the bytes sent, at most.
        ASSERT_LE(std::filesystem::file_size(partial()), length);
        // Forgetting here keeps the cut attempt's events out of every later received() count.
        forget_events();
    }

    static inline std::unique_ptr<TemporaryFolder> s_files;
    static inline std::unique_ptr<test::Standin> s_standin;
    static inline std::string s_runtime;
    static inline std::string s_model;

    TemporaryFolder folder;
    // Declared after folder, so the temporary folder exists before its paths are taken.
    AppPaths paths = folder.app_paths();
    HalvenorState state;
    test::RecordingApp app;
    // The number of progress events already present when forget_events() last ran. Zero means
    // every event is reported.
    std::size_t m_events_forgotten = 0;
    engine_testing::FaultyDisk disk { {} };
};

TEST_F(EngineInstallTest, AFirstInstallationLeavesTheThreeFilesAndTheServedEnvelope)
{
    auto installed = install();
    ASSERT_TRUE(installed) << installed.error().debug();
    // modelId keeps the published trailing space. The returned status must also equal what
    // whisper_model_status later reads from disk.
    EXPECT_EQ(installed->to_json().dump(), R"({"state":"ready","variant":"fast","modelId":"tiny-fr ","message":"Whisper local est installé et vérifié."})");
    EXPECT_EQ(status(), *installed);
    EXPECT_FALSE(state.whisper_installing.load());

    std::filesystem::path const current = paths.engine_dir / "current";
    EXPECT_EQ(read_file(current / "tovrelin-whisper"), s_runtime);
    EXPECT_EQ(read_file(current / "model.bin"), s_model);
    // The manifest is fetched again directly. install.json must hold the served envelope in the
    // form serialize_envelope writes it.
    auto served = s_standin->send({ "GET", s_standin->info().service_origin + "/api/asr-model-manifest?platform=linux&variant=fast", {}, {} });
    EXPECT_EQ(read_file(current / "install.json"), serialize_envelope(*read_envelope(served.body)));
    struct stat info {};
    ASSERT_EQ(::stat((current / "tovrelin-whisper").c_str(), &info), 0);
    // Masking with 07777 drops the file-type bits and keeps the permission, setuid, setgid and
    // sticky bits, which must be exactly 0755.
    EXPECT_EQ(info.st_mode & 07777, 0755u);

    std::vector<std::string> left;
    for (auto const& entry : std::filesystem::recursive_directory_iterator(paths.engine_dir))
        left.push_back(std::filesystem::relative(entry.path(), paths.engine_dir).string());
    std::sort(left.begin(), left.end());
    // After sorting, only current with its three files and the downloads folder remain, and
    // nothing is left inside downloads.
    EXPECT_EQ(left, (std::vector<std::string> { "current", "current/install.json", "current/model.bin", "current/tovrelin-whisper", "downloads" }));

    // The runtime's events, then the model's, each counting its own bytes up to its signed size.
    auto events = progress_events();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front().payload["artifact"].get<std::string>(), "runtime");
    EXPECT_EQ(events.back().payload.dump(), download_progress("model", s_model.size(), s_model.size()).dump());
    EXPECT_EQ(received("runtime").back(), s_runtime.size());
    auto const model_counts = received("model");
    // The model's counts never go down from one event to the next.
    EXPECT_TRUE(std::is_sorted(model_counts.begin(), model_counts.end()));
    // A first install sends no Range header for either artifact.
    EXPECT_EQ(artifact_requests(), (std::vector<std::string> { "/engine/runtime -", "/engine/model -" }));
}

TEST_F(EngineInstallTest, ACutDownloadResumesWithARangeFromTheBytesWritten)
{
    std::mt19937 random(std::random_device {}());
    // random() % (size - 2) runs from 0 to size - 3, so for the 600,000-byte model the cut runs
    // from 1 to 599,998. At least one byte is kept, and the body is never complete.
    std::size_t const cut = 1 + random() % (s_model.size() - 2);
    leave_partial_model(cut);
    // The resume point is the partial file's size, which can be below cut.
    std::uint64_t const kept = std::filesystem::file_size(partial());
    // Only requests after this sequence number belong to the retry.
    long const since = s_standin->requests().back()["seq"].get<long>();

    auto installed = install();
    ASSERT_TRUE(installed) << installed.error().debug() << " (cut at " << cut << ")";
    // The runtime was verified already: no request and no event for it.
    EXPECT_EQ(artifact_requests(since), (std::vector<std::string> { "/engine/model bytes=" + std::to_string(kept) + "-" }));
    EXPECT_TRUE(received("runtime").empty());
    ASSERT_FALSE(received("model").empty());
    // The counts start above the kept bytes, so progress includes what was already on disk.
    EXPECT_GT(received("model").front(), kept);
    EXPECT_EQ(read_file(paths.engine_dir / "current" / "model.bin"), s_model);
}

TEST_F(EngineInstallTest, AWholeAnswerToARangeRestartsFromTheFirstByte)
{
    leave_partial_model(200'000);
    // A 200 carrying the whole model answers the Range request of the retry.
    force({ { "path", "/engine/model" }, { "status", 200 }, { "body", s_model } });
    auto installed = install();
    ASSERT_TRUE(installed) << installed.error().debug();
    ASSERT_FALSE(received("model").empty());
    EXPECT_LE(received("model").front(), s_model.size());
    // The first count is at most 200,000. After the full answer, counting restarts from the
    // beginning instead of adding to the kept bytes.
    EXPECT_LT(received("model").front(), 200'000u + 1);
    EXPECT_EQ(read_file(paths.engine_dir / "current" / "model.bin"), s_model);
}

// One refused model answer. with_partial first leaves 1000 bytes from a cut attempt, and answer is
// what the service sends for /engine/model. code is the expected error, and partial_after says
// whether the partial download survives.
struct RefusedAnswer {
    std::string name;
    bool with_partial;
    nlohmann::json answer;
    std::string code;
    bool partial_after; // whether the partial file is still there
};

void PrintTo(RefusedAnswer const& c, std::ostream* out) { *out << c.name; }

class RefusedArtifactAnswers : public EngineInstallTest, public testing::WithParamInterface<RefusedAnswer> {};

TEST_P(RefusedArtifactAnswers, EndTheInstallationWithTheirCode)
{
    RefusedAnswer const& c = GetParam();
    if (c.with_partial)
        leave_partial_model(1000);
    std::string const before = c.with_partial ? read_file(partial()) : "";
    nlohmann::json answer = c.answer;
    answer["path"] = "/engine/model";
    // The bodies "MODEL", "MODEL+1" and "MODEL-1" become the model's bytes, those bytes plus "x",
    // and all but the last byte. s_model is only filled once the suite has started.
    if (answer.contains("body") && answer["body"].get<std::string>() == "MODEL")
        answer["body"] = s_model;
    if (answer.contains("body") && answer["body"].get<std::string>() == "MODEL+1")
        answer["body"] = s_model + "x";
    if (answer.contains("body") && answer["body"].get<std::string>() == "MODEL-1")
        answer["body"] = s_model.substr(0, s_model.size() - 1);
    force(answer);

    EXPECT_EQ(code_of(install()), c.code);
    EXPECT_EQ(std::filesystem::exists(partial()), c.partial_after);
    // A rejected resume must leave the kept bytes untouched, not merely leave the file in place.
    if (c.with_partial && c.partial_after && c.code == "downloadResumeRejected") {
        EXPECT_EQ(read_file(partial()), before);
    }
    // Whatever the refusal, no current folder appears, status stays Missing and the installing
    // flag is cleared.
    EXPECT_FALSE(std::filesystem::exists(paths.engine_dir / "current"));
    EXPECT_EQ(status().state, WhisperModelState::Missing);
    EXPECT_FALSE(state.whisper_installing.load());
}

// A wrong byte or a body one byte short fails the digest and removes the partial file. A body one
// byte long exceeds the signed size: with a Content-Length the partial is gone, while with chunked
// transfer it remains. A 206 without a Range request, a 404 or a redirect give
// downloadUnavailable. On a resume, 416, 404 and redirects give downloadResumeRejected and keep
// the partial file.
INSTANTIATE_TEST_SUITE_P(Answers, RefusedArtifactAnswers,
    testing::Values(
        RefusedAnswer { "WrongByte", false, { { "wrong_byte_at", 4321 } }, "fileDoesNotMatchManifest", false },
        RefusedAnswer { "ShortBody", false, { { "status", 200 }, { "body", "MODEL-1" } }, "fileDoesNotMatchManifest", false },
        RefusedAnswer { "LongContentLength", false, { { "status", 200 }, { "body", "MODEL+1" } }, "fileExceedsSignedSize", false },
        RefusedAnswer { "LongBodyWithoutLength", false, { { "status", 200 }, { "body", "MODEL+1" }, { "chunked", true } }, "fileExceedsSignedSize", true },
        RefusedAnswer { "PartialAnswerWithoutRange", false, { { "status", 206 }, { "body", "MODEL" } }, "downloadUnavailable", false },
        RefusedAnswer { "NotFound", false, { { "status", 404 }, { "body", "" } }, "downloadUnavailable", false },
        RefusedAnswer { "Redirect", false, { { "status", 302 }, { "headers", { { "location", "https://127.0.0.1:1/x" } } }, { "body", "" } }, "downloadUnavailable", false },
        RefusedAnswer { "RangeNotSatisfiable", true, { { "status", 416 }, { "body", "" } }, "downloadResumeRejected", true },
        RefusedAnswer { "NotFoundOnResume", true, { { "status", 404 }, { "body", "" } }, "downloadResumeRejected", true },
        RefusedAnswer { "RedirectOnResume", true, { { "status", 302 }, { "headers", { { "location", "https://127.0.0.1:1/x" } } }, { "body", "" } }, "downloadResumeRejected", true }),
    [](auto const& param_info) { return param_info.param.name; });

TEST_F(EngineInstallTest, AWholePartialFileIsPromotedWhenItMatchesAndRestartedWhenItDoesNot)
{
    // A partial file holding the whole model is written before any install runs.
    std::filesystem::create_directories(partial().parent_path());
    write_file(partial(), s_model);
    ASSERT_TRUE(install());
    // That file matches, so only the runtime is requested and no model progress is reported.
    EXPECT_EQ(artifact_requests(), (std::vector<std::string> { "/engine/runtime -" }));
    EXPECT_TRUE(received("model").empty());

    ASSERT_TRUE(s_standin->reset());
    // Removing the engine folder drops both the installation and the partial file, so the second
    // half starts fresh.
    std::filesystem::remove_all(paths.engine_dir);
    std::filesystem::create_directories(partial().parent_path());
    std::string wrong = s_model;
    // Flipping the low bit of byte 10 keeps the size but changes the digest.
    wrong[10] ^= 1;
    write_file(partial(), wrong);
    forget_events();
    ASSERT_TRUE(install());
    // No Range: a range at the end would only be refused.
    EXPECT_EQ(artifact_requests(), (std::vector<std::string> { "/engine/runtime -", "/engine/model -" }));
    EXPECT_EQ(read_file(paths.engine_dir / "current" / "model.bin"), s_model);
}

// A served envelope of exactly `length` bytes: the signed manifest, padded
// with blanks before its closing brace.
std::string padded_envelope(std::string const& served, std::size_t length)
{
    // The blanks go before the last character, the closing brace, and length must be at least the
    // envelope's size. For a 900-byte envelope and a length of 16384, 15484 blanks are inserted.
    std::string body = serialize_envelope(*read_envelope(served));
    body.insert(body.size() - 1, std::string(length - body.size(), ' '));
    return body;
}

TEST_F(EngineInstallTest, TheManifestMayHoldSixteenKilobytesAndNotOneByteMore)
{
    auto served = s_standin->send({ "GET", s_standin->info().service_origin + "/api/asr-model-manifest?platform=linux&variant=fast", {}, {} });
    ASSERT_EQ(served.status, 200);
    struct Case {
        std::size_t length;
        bool chunked;
        std::string code;
    };
    // The 16384-byte limit holds whether the body arrives with a Content-Length or chunked.
    for (Case const& c : { Case { 16384, false, "ready" }, Case { 16385, false, "manifestTooLarge" }, Case { 16384, true, "ready" }, Case { 16385, true, "manifestTooLarge" } }) {
        // Each case starts with no engine folder, so a ready result comes from that case's
        // manifest alone.
        std::filesystem::remove_all(paths.engine_dir);
        force({ { "path", "/api/asr-model-manifest" }, { "status", 200 }, { "body", padded_envelope(served.body, c.length) }, { "chunked", c.chunked } });
        EXPECT_EQ(code_of(install()), c.code) << c.length << (c.chunked ? " chunked" : "");
    }
}

// One refused manifest. name labels the case, variant and locale go into the request, and code is
// the expected error.
struct ManifestCase {
    std::string name;
    nlohmann::json seed;   // for the stand-in before the call
    nlohmann::json forced; // a forced manifest answer, or null
    std::string variant;
    std::string locale;
    std::string code;
};

void PrintTo(ManifestCase const& c, std::ostream* out) { *out << c.name; }

class RefusedManifests : public EngineInstallTest, public testing::WithParamInterface<ManifestCase> {};

TEST_P(RefusedManifests, DownloadNothing)
{
    ManifestCase const& c = GetParam();
    if (!c.seed.is_null()) {
        ASSERT_TRUE(s_standin->seed(c.seed));
    }
    if (!c.forced.is_null()) {
        nlohmann::json forced = c.forced;
        forced["path"] = "/api/asr-model-manifest";
        if (forced.contains("body") && forced["body"].get<std::string>() == "FOREIGN") {
            // Signed with a key the program does not trust.
            auto keys = signing::key_pair_from_seed(signing::random_seed());
            forced["body"] = serialize_envelope(signing::sign_manifest(keys, R"({"version":1})"));
        }
        force(forced);
    }
    EXPECT_EQ(code_of(install(c.variant, c.locale)), c.code);
    // A refused manifest ends the install before any artifact is requested and before a downloads
    // folder is created.
    EXPECT_TRUE(artifact_requests().empty());
    EXPECT_FALSE(std::filesystem::exists(paths.engine_dir / "downloads"));
    EXPECT_FALSE(state.whisper_installing.load());
}

// OtherVariant makes the service's manifest claim fast while balanced is asked for. OtherLocale
// asks for de-DE from the fr manifest. accurate is known but unpublished, while huge is no variant
// at all. CutBody cuts the manifest answer after 20 bytes.
INSTANTIATE_TEST_SUITE_P(Manifests, RefusedManifests,
    testing::Values(
        ManifestCase { "ForeignSignature", nullptr, { { "status", 200 }, { "body", "FOREIGN" } }, "fast", "fr", "manifestSignatureMismatch" },
        ManifestCase { "NotJson", nullptr, { { "status", 200 }, { "body", "<html>" } }, "fast", "fr", "manifestMalformed" },
        ManifestCase { "OtherVariant", { { "manifest_overrides", { { "variant", "fast" } } } }, nullptr, "balanced", "fr", "manifestVariantOrLocaleMismatch" },
        ManifestCase { "OtherLocale", nullptr, nullptr, "fast", "de-DE", "manifestVariantOrLocaleMismatch" },
        ManifestCase { "NotPublished", nullptr, nullptr, "accurate", "fr", "modelNotYetPublished" },
        ManifestCase { "NotFound", nullptr, { { "status", 404 }, { "body", "" } }, "fast", "fr", "manifestUnavailable" },
        ManifestCase { "Redirect", nullptr, { { "status", 302 }, { "headers", { { "location", "https://127.0.0.1:1/" } } }, { "body", "" } }, "fast", "fr", "manifestUnavailable" },
        ManifestCase { "CutBody", nullptr, { { "cut_after_bytes", 20 } }, "fast", "fr", "manifestBodyUnreadable" },
        ManifestCase { "UnknownVariant", nullptr, nullptr, "huge", "fr", "variantUnknown" }),
    [](auto const& param_info) { return param_info.param.name; });

TEST_F(EngineInstallTest, AVariantNotPublishedNamesThePublishedOnesInItsDetail)
{
    auto refused = install("accurate", "fr");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, "modelNotYetPublished");
    // detail joins the published variants with a comma. With none published it is an empty string,
    // not an absent value.
    EXPECT_EQ(refused.error().detail, std::optional<std::string>("fast,balanced"));
    ASSERT_TRUE(s_standin->seed({ { "published_variants", nlohmann::json::array() } }));
    auto none = install("accurate", "fr");
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().detail, std::optional<std::string>(""));
    EXPECT_TRUE(artifact_requests().empty());
}

TEST_F(EngineInstallTest, ARuntimeFailureNeverRequestsTheModel)
{
    // The runtime is fetched first, so a 503 for it ends the install before the model is ever
    // requested.
    force({ { "path", "/engine/runtime" }, { "status", 503 }, { "body", "" } });
    EXPECT_EQ(code_of(install()), "downloadUnavailable");
    EXPECT_EQ(artifact_requests(), (std::vector<std::string> { "/engine/runtime -" }));
}

TEST_F(EngineInstallTest, TheGuardsRefuseWhileTheEngineIsInUseAndLeaveTheFlagAsTheyFoundIt)
{
    // A flag that is already set makes the install refuse, and the refusal leaves the flag set.
    state.whisper_installing.store(true);
    EXPECT_EQ(code_of(install()), "whisperInstallInProgress");
    EXPECT_TRUE(state.whisper_installing.load());
    state.whisper_installing.store(false);

    (*state.dictation_engine.lock())->running = true;
    EXPECT_EQ(code_of(install()), "stopDictationBeforeInstall");
    EXPECT_FALSE(state.whisper_installing.load());
    (*state.dictation_engine.lock())->running = false;

    state.meeting_finalizing.store(true);
    EXPECT_EQ(code_of(install()), "meetingRecordingInProgress");
    EXPECT_FALSE(state.whisper_installing.load());
    state.meeting_finalizing.store(false);

    // None of the three refusals sent any request. Once every guard is off again, the install
    // succeeds.
    EXPECT_TRUE(s_standin->requests().empty());
    EXPECT_TRUE(install());
}

TEST_F(EngineInstallTest, AReplacementSwapsInTheNewEngineAndARetryAfterAFailedSwapDownloadsNothing)
{
    // An old engine for the locale "*" is installed first, so the new one has to replace it.
    engine_testing::install_test_engine(paths.engine_dir, "old engine", "old model", { .model_id = "old", .variant = "fast", .locales = { "*" } });
    ASSERT_EQ(status().model_id, "old");

    int exchanges = 0;
    engine_testing::FaultyDisk refusing([&](engine_testing::DiskStep step, int) {
        // The && evaluates ++exchanges only on Exchange steps, so only the first exchange reports
        // busy and any later ones succeed.
        return step == engine_testing::DiskStep::Exchange && ++exchanges == 1 ? std::make_error_code(std::errc::device_or_resource_busy) : std::error_code();
    });
    EngineClientSettings settings { "Tovrelin-Linux/test", s_standin->trust() };
    InstallRequest request { s_standin->info().service_origin, "fast", "fr" };
    auto refused = install_whisper_model(state, paths, request, settings, refusing, app);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, "whisperInUseOnReplace");
    EXPECT_EQ(status().model_id, "old");
    EXPECT_EQ(status().state, WhisperModelState::Ready);

    forget_events();
    long const since = s_standin->requests().back()["seq"].get<long>();
    // The retry reuses the files from the refused attempt: it sends no artifact request and
    // reports no progress event. Neither previous nor staging-next is left behind.
    auto installed = install_whisper_model(state, paths, request, settings, refusing, app);
    ASSERT_TRUE(installed) << installed.error().debug();
    EXPECT_TRUE(artifact_requests(since).empty());
    EXPECT_TRUE(progress_events().empty());
    EXPECT_EQ(status().model_id, "tiny-fr ");
    EXPECT_FALSE(std::filesystem::exists(paths.engine_dir / "previous"));
    EXPECT_FALSE(std::filesystem::exists(paths.engine_dir / "staging-next"));
}

TEST_F(EngineInstallTest, WithoutASwapInOneStepTheTwoRenamesPutTheOldEngineBackWhenTheSecondFails)
{
    engine_testing::install_test_engine(paths.engine_dir, "old engine", "old model", { .model_id = "old", .variant = "fast", .locales = { "*" } });
    // Counts every Rename step across both install calls below.
    int renames = 0;
    engine_testing::FaultyDisk disk_without_swap([&](engine_testing::DiskStep step, int) {
        // current → previous passes; staging-next → current fails once.
        return step == engine_testing::DiskStep::Rename && ++renames == 4 ? std::make_error_code(std::errc::io_error) : std::error_code();
    });
    // no_exchange makes the disk offer no one-step swap, so activation has to use two renames
    // instead.
    disk_without_swap.no_exchange = true;
    EngineClientSettings settings { "Tovrelin-Linux/test", s_standin->trust() };
    InstallRequest request { s_standin->info().service_origin, "fast", "fr" };
    auto failed = install_whisper_model(state, paths, request, settings, disk_without_swap, app);
    ASSERT_FALSE(failed);
    // Two renames promote the downloads before the activation's own.
    EXPECT_EQ(failed.error().code, "activationFailed");
    // The detail is the message of the error code the disk returned.
    EXPECT_EQ(failed.error().detail, std::make_error_code(std::errc::io_error).message());
    EXPECT_EQ(status().model_id, "old");
    EXPECT_EQ(status().state, WhisperModelState::Ready);

    // The counter is past four now, so every rename in the retry succeeds and the new engine is
    // activated.
    auto installed = install_whisper_model(state, paths, request, settings, disk_without_swap, app);
    ASSERT_TRUE(installed) << installed.error().debug();
    EXPECT_EQ(status().model_id, "tiny-fr ");
}

}
}
