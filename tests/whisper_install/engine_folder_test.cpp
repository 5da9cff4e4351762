/*
 * Checks how resolve_whisper_engine and whisper_model_status judge the installation under the
 * engine folder's current directory. Each EngineFolder test gets its own temporary folder and app
 * paths. install() writes a signed install.json beside an executable and a model, and the test
 * then changes files, links or the envelope before it reads the result. The Tampering suite runs
 * each change through both functions and expects them to agree. Changed or replaced files give
 * whisperInstallTampered and still report the signed variant and model id; an install.json that
 * cannot be read or verified gives a Missing state without them. Further tests cover the
 * 16384-byte install.json limit, upper-case digests, an unusable key, the status JSON and text,
 * and prewarming.
 */
#include "engine_test_support.h"
#include "strict/base64.h"
#include "whisper_install/engine_commands.h"
#include "whisper_install/engine_folder.h"

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>
#include <sys/sysmacros.h>

using namespace tovrelin;
using engine_testing::install_test_engine;
using engine_testing::write_file;

namespace {

std::string const executable_bytes = "#!/bin/sh\necho engine\n";
// At 200000 bytes the model is long enough for index 123456 in the model_same_size_other_byte
// case. Every byte is 'm', so writing 'n' there always changes the content without changing the
// size.
std::string const model_bytes(200000, 'm');

class EngineFolder : public ::testing::Test {
protected:
    // An empty ManifestFields is passed unless a test names fields such as .model_id or .variant
    // through designated initialisers.
    void install(signing::ManifestFields const& fields = {}) { install_test_engine(engine_dir(), executable_bytes, model_bytes, fields); }
    std::filesystem::path engine_dir() const { return m_paths.engine_dir; }
    std::filesystem::path current() const { return engine_dir() / "current"; }
    // Folds the Result into one string, "ok" on success and the error code otherwise, so that each
    // expectation is a single string comparison.
    std::string resolve_code() const
    {
        auto engine = resolve_whisper_engine(m_paths);
        return engine ? std::string("ok") : engine.error().code;
    }
    WhisperModelStatus status() const { return whisper_model_status(m_paths); }

    engine_testing::TemporaryFolder m_folder;
    // This is initialised from m_folder, which must stay declared first. Members are constructed
    // in declaration order, so the folder exists before its paths are taken.
    AppPaths m_paths = m_folder.app_paths();
};

TEST_F(EngineFolder, ResolvesAVerifiedInstallToItsTwoFiles)
{
    install();
    auto engine = resolve_whisper_engine(m_paths);
    ASSERT_TRUE(engine) << engine.error().code;
    EXPECT_EQ(engine->executable, current() / "tovrelin-whisper");
    EXPECT_EQ(engine->model, current() / "model.bin");
}

// Three layouts all count as not installed: no current folder, an empty one, and a directory where
// install.json should be a file.
TEST_F(EngineFolder, NothingInstalledIsNotInstalled)
{
    EXPECT_EQ(resolve_code(), "whisperNotInstalled");
    std::filesystem::create_directories(current());
    EXPECT_EQ(resolve_code(), "whisperNotInstalled");
    std::filesystem::create_directories(current() / "install.json");
    EXPECT_EQ(resolve_code(), "whisperNotInstalled") << "a folder in place of install.json cannot be read";
}

// A default AppPaths has no data folder. Here status reports Error even for a key text that is not
// a key. StatusWithAnUnusableKeyIsInvalidWithoutAManifest gets Invalid for a bad key once a folder
// exists, so the missing folder decides the result first.
TEST_F(EngineFolder, NoDataFolderFailsBeforeAnythingElse)
{
    AppPaths nowhere;
    auto engine = resolve_whisper_engine(nowhere);
    ASSERT_FALSE(engine);
    EXPECT_EQ(engine.error(), app_error("appDataDirUnavailable", "Le dossier de données Tovrelin est indisponible."));
    EXPECT_EQ(whisper_model_status(nowhere, "not even a key").state, WhisperModelState::Error);
}

TEST_F(EngineFolder, InstallJsonOf16384BytesIsReadAndOneMoreIsNot)
{
    install();
    std::string stored = engine_testing::read_file(current() / "install.json");
    // This keeps both padding counts positive. For an envelope of 1000 bytes, 15384 spaces reach
    // exactly 16384 bytes and 15385 reach 16385.
    ASSERT_LT(stored.size(), 16384u);
    // JSON white space keeps the envelope valid at any length.
    write_file(current() / "install.json", stored + std::string(16384 - stored.size(), ' '));
    EXPECT_EQ(resolve_code(), "ok");
    write_file(current() / "install.json", stored + std::string(16385 - stored.size(), ' '));
    // One byte past the limit, the file is rejected as invalid rather than read as an absent
    // installation.
    EXPECT_EQ(resolve_code(), "localInstallInvalid");
}

// One parameter of the Tampering suite. name becomes the test name and the printed value, and
// change alters the installed current folder. code is what resolve_whisper_engine must return, and
// state is what whisper_model_status must report.
struct TamperCase {
    char const* name;
    std::function<void(std::filesystem::path const& current)> change;
    char const* code;
    WhisperModelState state;
    bool manifest_known; // variant and modelId reported
};

// A character device like /dev/null; the test runs as root here, elsewhere
// a FIFO stands in for it (both are refused the same way).
void make_null_device(std::filesystem::path const& path)
{
    // Creating a character device needs privilege. When mknod fails a FIFO is made instead, and
    // only a failure of that aborts the case.
    if (::mknod(path.c_str(), S_IFCHR | 0600, makedev(1, 3)) != 0) {
        ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    }
}

// Lets gtest print a case by its name instead of dumping the struct's bytes.
void PrintTo(TamperCase const& value, std::ostream* out)
{
    *out << value.name;
}

class Tampering : public EngineFolder, public ::testing::WithParamInterface<TamperCase> {};

TEST_P(Tampering, ResolveAndStatusTellTheSameStory)
{
    // The leading and trailing spaces in the model id check that status reports it exactly as
    // signed, untrimmed.
    install({ .model_id = " ggml base ", .variant = "accurate" });
    GetParam().change(current());
    EXPECT_EQ(resolve_code(), GetParam().code);
    WhisperModelStatus s = status();
    EXPECT_EQ(s.state, GetParam().state);
    // A verified envelope with mismatching files still yields the signed variant and modelId. When
    // the envelope itself cannot be read or verified, neither is reported and the not-installed
    // message is given.
    if (GetParam().manifest_known) {
        EXPECT_EQ(s.variant, "accurate");
        EXPECT_EQ(s.model_id, " ggml base ");
    } else {
        EXPECT_EQ(s.variant, std::nullopt);
        EXPECT_EQ(s.model_id, std::nullopt);
        EXPECT_EQ(s.message, "Aucun modèle Whisper vérifié n’est installé.");
    }
}

// Parses install.json, lets the callback edit the Json and writes it back with dump(), so the
// stored text is reserialized, not edited in place.
void replace_envelope(std::filesystem::path const& current, std::function<void(Json&)> change)
{
    Json envelope = Json::parse(engine_testing::read_file(current / "install.json"));
    change(envelope);
    write_file(current / "install.json", envelope.dump());
}

// Changed contents, missing files, a model that is a folder, FIFO or link, and a linked executable
// all give whisperInstallTampered with the manifest known. A linked current or engine folder, or
// an install.json that is removed, a FIFO or a device, reads as not installed. A broken signature
// or envelope gives its own code with a Missing state.
INSTANTIATE_TEST_SUITE_P(Cases, Tampering, ::testing::Values(TamperCase { "untouched", [](auto const&) {}, "ok", WhisperModelState::Ready, true }, TamperCase { "model_same_size_other_byte", [](auto const& c) {
        // Same size, with one byte changed at 123456: only the digest comparison can tell the
        // difference.
        std::string m = model_bytes; m[123456] = 'n'; write_file(c / "model.bin", m); }, "whisperInstallTampered", WhisperModelState::Invalid, true }, TamperCase { "model_longer", [](auto const& c) { write_file(c / "model.bin", model_bytes + "m"); }, "whisperInstallTampered", WhisperModelState::Invalid, true }, TamperCase { "model_missing", [](auto const& c) { std::filesystem::remove(c / "model.bin"); }, "whisperInstallTampered", WhisperModelState::Invalid, true }, TamperCase { "model_is_a_folder", [](auto const& c) {
        std::filesystem::remove(c / "model.bin"); std::filesystem::create_directory(c / "model.bin"); }, "whisperInstallTampered", WhisperModelState::Invalid, true }, TamperCase { "executable_missing", [](auto const& c) { std::filesystem::remove(c / "tovrelin-whisper"); }, "whisperInstallTampered", WhisperModelState::Invalid, true }, TamperCase { "executable_changed", [](auto const& c) { write_file(c / "tovrelin-whisper", "#!/bin/sh\necho other\n"); }, "whisperInstallTampered", WhisperModelState::Invalid, true },
                                               // Links, FIFOs and devices are refused even when the bytes behind them
                                               // would match: the engine runs from these paths.
                                               TamperCase { "model_is_a_link_to_the_same_bytes", [](auto const& c) {
        // The model's bytes are unchanged behind the link, so the link itself is what gets the
        // file refused.
        std::filesystem::rename(c / "model.bin", c / "elsewhere"); std::filesystem::create_symlink(c / "elsewhere", c / "model.bin"); }, "whisperInstallTampered", WhisperModelState::Invalid, true }, TamperCase { "executable_is_a_link_outside", [](auto const& c) {
        // Two parent_path() steps from current leave the engine folder, so the executable's target
        // lies outside it.
        std::filesystem::rename(c / "tovrelin-whisper", c.parent_path().parent_path() / "outside-engine");
        std::filesystem::create_symlink(c.parent_path().parent_path() / "outside-engine", c / "tovrelin-whisper"); }, "whisperInstallTampered", WhisperModelState::Invalid, true }, TamperCase { "current_is_a_link_to_a_matching_copy", [](auto const& c) {
        // A current that is a directory link counts as no installation at all, not as a tampered
        // one, even though the copy behind it matches.
        std::filesystem::rename(c, c.parent_path() / "elsewhere"); std::filesystem::create_directory_symlink(c.parent_path() / "elsewhere", c); }, "whisperNotInstalled", WhisperModelState::Missing, false }, TamperCase { "engine_folder_is_a_link_to_a_matching_copy", [](auto const& c) {
        auto whisper = c.parent_path();
        // The engine folder itself is moved beside its old place and linked back, and this too
        // reads as not installed.
        std::filesystem::rename(whisper, whisper.parent_path() / "moved"); std::filesystem::create_directory_symlink(whisper.parent_path() / "moved", whisper); }, "whisperNotInstalled", WhisperModelState::Missing, false }, TamperCase { "install_json_is_a_fifo", [](auto const& c) {
        std::filesystem::remove(c / "install.json"); ASSERT_EQ(::mkfifo((c / "install.json").c_str(), 0600), 0); }, "whisperNotInstalled", WhisperModelState::Missing, false }, TamperCase { "install_json_is_a_device", [](auto const& c) {
        std::filesystem::remove(c / "install.json"); make_null_device(c / "install.json"); }, "whisperNotInstalled", WhisperModelState::Missing, false }, TamperCase { "model_is_a_fifo", [](auto const& c) {
        // The character at index 5 is swapped between 'A' and 'B', so the signature differs from
        // the stored one whatever that character was.
        std::filesystem::remove(c / "model.bin"); ASSERT_EQ(::mkfifo((c / "model.bin").c_str(), 0600), 0); }, "whisperInstallTampered", WhisperModelState::Invalid, true }, TamperCase { "signature_fails", [](auto const& c) { replace_envelope(c, [](Json& e) { std::string s = e["signature"].get<std::string>(); s[5] = s[5] == 'A' ? 'B' : 'A'; e["signature"] = s; }); }, "manifestSignatureMismatch", WhisperModelState::Missing, false }, TamperCase { "envelope_extra_key", [](auto const& c) { replace_envelope(c, [](Json& e) { e["extra"] = 1; }); }, "localInstallInvalid", WhisperModelState::Missing, false }, TamperCase { "envelope_not_json", [](auto const& c) { write_file(c / "install.json", "{"); }, "localInstallInvalid", WhisperModelState::Missing, false }, TamperCase { "install_json_removed", [](auto const& c) { std::filesystem::remove(c / "install.json"); }, "whisperNotInstalled", WhisperModelState::Missing, false }),
    [](auto const& case_info) { return std::string(case_info.param.name); });

TEST_F(EngineFolder, UpperCaseDigestsMatch)
{
    install();
    replace_envelope(current(), [](Json& envelope) {
        // Re-sign a manifest whose digests are written in upper case.
        auto payload = *strict::decode_base64(envelope["payload"].get<std::string>());
        Json manifest = Json::parse(std::string(payload.begin(), payload.end()));
        for (char const* role : { "runtime", "model" }) {
            std::string digest = manifest[role]["sha256"].get<std::string>();
            for (char& c : digest)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            manifest[role]["sha256"] = digest;
        }
        // Editing the payload invalidates the old signature, so the test key pair signs the new
        // manifest and both payload and signature are replaced. The ok result then shows that
        // digests compare without regard to case.
        Envelope signed_envelope = signing::sign_manifest(engine_testing::test_key_pair(), manifest.dump());
        envelope["payload"] = signed_envelope.payload;
        envelope["signature"] = signed_envelope.signature;
    });
    EXPECT_EQ(resolve_code(), "ok");
}

TEST_F(EngineFolder, StatusWithAnUnusableKeyIsInvalidWithoutAManifest)
{
    install();
    // With a data folder and an installation present, an unusable key text yields Invalid, no
    // variant or modelId, and the key message. Without a data folder, the same kind of call gives
    // Error.
    WhisperModelStatus s = whisper_model_status(m_paths, "AAAA");
    EXPECT_EQ(s, (WhisperModelStatus { WhisperModelState::Invalid, std::nullopt, std::nullopt, "La clé de vérification Whisper intégrée est invalide." }));
}

TEST_F(EngineFolder, StatusJsonAndDiagnosticsLine)
{
    WhisperModelStatus missing = status();
    // to_json keeps variant and modelId as explicit nulls rather than leaving them out.
    EXPECT_EQ(missing.to_json().dump(), R"({"state":"missing","variant":null,"modelId":null,"message":"Aucun modèle Whisper vérifié n’est installé."})");
    // The diagnostics line is "Whisper local: ", then the status message, then the state name in
    // parentheses.
    EXPECT_EQ(whisper_status_text(m_paths), "Whisper local: Aucun modèle Whisper vérifié n’est installé. (missing)");
    install({ .model_id = "base", .variant = "fast" });
    EXPECT_EQ(status().to_json().dump(), R"({"state":"ready","variant":"fast","modelId":"base","message":"Whisper local est installé et vérifié."})");
    EXPECT_EQ(whisper_status_text(m_paths), "Whisper local: Whisper local est installé et vérifié. (ready)");
}

TEST_F(EngineFolder, PrewarmNeedsAVerifiedEngineAndIgnoresReadErrors)
{
    // Prewarming needs a verified engine, so with nothing installed it returns the same
    // whisperNotInstalled code as resolve.
    auto missing = prewarm_whisper_model(m_paths);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().code, "whisperNotInstalled");
    install();
    EXPECT_TRUE(prewarm_whisper_model(m_paths));
    // prewarm_model_file returns nothing to check. A missing file and a directory only have to
    // pass through it without ending the test.
    prewarm_model_file(current() / "absent");
    prewarm_model_file(current());
}

}
