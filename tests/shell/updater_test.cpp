// The updater against the stand-in's update endpoint: it finds nothing when
// the running version is as new, fetches, verifies and puts in place a newer
// one, and refuses a package that was changed, signed for another key or cut
// short without touching the installation.
#include "minisign_signer.h"
#include "shell/updater.h"
#include "standin_launcher.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>
#include <unistd.h>

namespace tovrelin::shell {
namespace {

namespace fs = std::filesystem;

// Reads the whole file as bytes. A file that cannot be opened gives an empty string, so a
// comparison against it fails instead of throwing.
std::string read_text(fs::path const& path)
{
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), {} };
}

// mkdtemp replaces the six X's in place and creates the folder, so the returned string is the real
// path. If it fails, the failure is recorded but the unchanged pattern is still returned.
fs::path fresh_folder(char const* what)
{
    std::string pattern = (fs::temp_directory_path() / (std::string("tovrelin-") + what + "-XXXXXX")).string();
    EXPECT_NE(::mkdtemp(pattern.data()), nullptr);
    return pattern;
}

constexpr char const* package_path = "/updates/tovrelin-1.4.0-linux.tar.gz";

class UpdaterTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The new version's folder: a program and enough bytes that do not
        // compress for the download to come in several pieces.
        s_tree = fresh_folder("update-tree");
        fs::create_directories(s_tree / "resources");
        std::ofstream(s_tree / "tovrelin") << "#!/bin/sh\necho new\n";
        fs::permissions(s_tree / "tovrelin", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
        // A fixed seed gives the same 300000 bytes on every run, so the offsets 150000 and 100000
        // used by the refusals always fall inside the package.
        std::mt19937 random(7);
        std::string noise(300000, '\0');
        for (char& c : noise)
            c = char(random());
        std::ofstream(s_tree / "resources/sound.wav", std::ios::binary) << noise;
        s_standin = test::Standin::start({ "--update-program", s_tree.string(), "--update-version", "1.4.0" });
        ASSERT_TRUE(s_standin) << "the stand-in did not start";
    }
    static void TearDownTestSuite()
    {
        s_standin.reset();
        fs::remove_all(s_tree);
    }
    void SetUp() override
    {
        ASSERT_TRUE(s_standin && s_standin->reset());
        m_root = fresh_folder("updater");
        fs::create_directories(m_root / "prefix/lib/tovrelin/1.3.0");
        fs::create_directories(m_root / "prefix/bin");
        std::ofstream(m_root / "prefix/lib/tovrelin/1.3.0/tovrelin") << "old program";
        fs::permissions(m_root / "prefix/lib/tovrelin/1.3.0/tovrelin", fs::perms::owner_all);
        // The relative link in bin points into the versioned folder; linked() follows it to see
        // which version is active.
        fs::create_symlink("../lib/tovrelin/1.3.0/tovrelin", m_root / "prefix/bin/tovrelin");
        m_places.executable = m_root / "prefix/lib/tovrelin/1.3.0/tovrelin";
        m_places.download_dir = m_root / "Downloads";
        // Every path the updater hands over for revealing is recorded, so a test can check whether
        // a package was kept for the user.
        m_places.reveal = [this](fs::path const& kept) { m_revealed.push_back(kept); };
    }
    void TearDown() override { fs::remove_all(m_root); }

    static UpdaterSettings settings(std::string current_version = "1.3.0")
    {
        // The placeholders in double braces are filled in by the updater, and the first test reads
        // back the filled query. The key field is the one RefusedUpdate replaces.
        return { s_standin->info().service_origin + "/api/linux-update?target={{target}}&arch={{arch}}&current_version={{current_version}}",
            s_standin->info().updater_public_key, std::move(current_version), s_standin->trust(), "tovrelin-tests" };
    }
    UpdateOffer offer() const
    {
        auto found = check_for_update(settings(), std::chrono::seconds(20));
        // On failure an empty offer is still returned, so the install that follows fails too and
        // the test reports both.
        EXPECT_TRUE(found && *found) << (found ? "no update" : found.error());
        return found && *found ? **found : UpdateOffer {};
    }
    std::optional<std::string> install(UpdaterSettings const& with, std::chrono::milliseconds timeout = std::chrono::seconds(60))
    {
        // Never set here, so only the timeout or a failure ends the download early.
        std::atomic<bool> const cancelled { false };
        return download_and_install_update(
            with, offer(), m_root / "work", timeout, [this](Json const& event) { m_events.push_back(event); }, cancelled, m_places);
    }
    // canonical resolves the whole link chain; the folder holding the program is its version
    // folder, such as "1.3.0".
    fs::path linked() const { return fs::canonical(m_root / "prefix/bin/tovrelin").parent_path(); }
    void expect_untouched() const
    {
        EXPECT_EQ(linked().filename(), "1.3.0");
        EXPECT_EQ(read_text(linked() / "tovrelin"), "old program");
        // Exactly one entry under lib/tovrelin means no half-installed version folder was left
        // behind.
        EXPECT_EQ(std::distance(fs::directory_iterator(m_root / "prefix/lib/tovrelin"), fs::directory_iterator()), 1);
        EXPECT_FALSE(fs::exists(m_root / "work/package")) << "a package that fails is not kept";
    }

    static inline fs::path s_tree;
    static inline std::unique_ptr<test::Standin> s_standin;
    fs::path m_root;
    InstallPlaces m_places;
    std::vector<fs::path> m_revealed;
    std::vector<Json> m_events;
};

TEST_F(UpdaterTest, ARunningVersionAsNewAsTheOfferFindsNothing)
{
    // "1.10.0" is newer than "1.4.0" by number but smaller as text, so finding nothing for it
    // shows versions are compared part by part.
    for (char const* running : { "1.4.0", "1.10.0" }) {
        auto const found = check_for_update(settings(running), std::chrono::seconds(20));
        ASSERT_TRUE(found) << found.error();
        EXPECT_FALSE(*found) << running;
    }
    auto const asked = s_standin->requests();
    ASSERT_FALSE(asked.empty());
    nlohmann::json const& query = asked.back()["query"];
    EXPECT_EQ(query["target"], "linux");
    EXPECT_EQ(query["arch"], std::string(built_architecture()));
    // The last request is the check for "1.10.0", so its filled query carries that version.
    EXPECT_EQ(query["current_version"], "1.10.0");
}

TEST_F(UpdaterTest, ANewerVersionIsFetchedVerifiedAndPutInPlace)
{
    ASSERT_EQ(install(settings()), std::nullopt);
    EXPECT_EQ(linked().filename(), "1.4.0");
    EXPECT_EQ(read_text(linked() / "update-marker"), "1.4.0\n");
    EXPECT_EQ(read_text(linked() / "tovrelin"), read_text(s_tree / "tovrelin"));
    EXPECT_EQ(read_text(linked() / "resources/sound.wav"), read_text(s_tree / "resources/sound.wav"));

    // Four events mean at least two Progress events, and the 300000 bytes of noise make sure of
    // that.
    ASSERT_GE(m_events.size(), 4u) << "Started, several pieces, Finished";
    EXPECT_EQ(m_events.front()["event"], "Started");
    EXPECT_EQ(m_events.back(), Json({ { "event", "Finished" } }));
    std::uint64_t received = 0;
    for (std::size_t i = 1; i + 1 < m_events.size(); ++i) {
        EXPECT_EQ(m_events[i]["event"], "Progress");
        received += m_events[i]["data"]["chunkLength"].get<std::uint64_t>();
    }
    // The Progress chunk lengths must add up to the length announced by Started, so every byte is
    // reported exactly once.
    EXPECT_EQ(m_events.front()["data"]["contentLength"], received);
}

enum class Key {
    Standin = 1,
    Other,
    None,
};

TEST_F(UpdaterTest, ClosingTheHandleStopsTheDownloadAndKeepsNothing)
{
    // The same flag is the cancellation handle and is set by the first Progress event, so the
    // download stops after its first piece.
    std::atomic<bool> closed { false };
    auto const failed = download_and_install_update(
        settings(), offer(), m_root / "work", std::chrono::seconds(60),
        [&](Json const& event) {
            if (event["event"] == "Progress")
                closed = true;
        },
        closed, m_places);
    ASSERT_TRUE(failed);
    expect_untouched();
}

struct Refusal {
    char const* name;
    nlohmann::json forced; // on the package's path
    Key key;
    char const* words;
};

class RefusedUpdate : public UpdaterTest, public testing::WithParamInterface<Refusal> {};

TEST_P(RefusedUpdate, LeavesTheInstallationUntouched)
{
    Refusal const& c = GetParam();
    if (!c.forced.is_null()) {
        nlohmann::json forced = c.forced;
        forced["path"] = package_path;
        ASSERT_TRUE(s_standin->force(forced));
    }
    UpdaterSettings with = settings();
    test::MinisignSigner const other;
    if (c.key != Key::Standin)
        with.pubkey = c.key == Key::Other ? other.public_key() : std::string();
    // Only the delay case gets 800 ms, well under the forced 2500 ms delay, so the wait times out;
    // the other cases get a full minute.
    bool const slow = c.forced.contains("delay_ms");
    auto const failed = install(with, slow ? std::chrono::milliseconds(800) : std::chrono::milliseconds(60000));
    ASSERT_TRUE(failed) << c.name;
    EXPECT_NE(failed->find(c.words), std::string::npos) << *failed;
    expect_untouched();
    // A refused package is never handed to the user.
    EXPECT_TRUE(m_revealed.empty());
}

INSTANTIATE_TEST_SUITE_P(Packages, RefusedUpdate,
    testing::Values(Refusal { "one_changed_byte", { { "wrong_byte_at", 150000 } }, Key::Standin, "signature" },
        Refusal { "another_key", nullptr, Key::Other, "signature" }, Refusal { "no_key", nullptr, Key::None, "signature" },
        Refusal { "cut_download", { { "cut_after_bytes", 100000 } }, Key::Standin, "Download" },
        Refusal { "no_answer_in_time", { { "delay_ms", 2500 } }, Key::Standin, "timed out" }),
    [](testing::TestParamInfo<Refusal> const& param_info) { return std::string(param_info.param.name); });

TEST_F(UpdaterTest, AnInstallationThatIsNotTheUsersKeepsTheCheckedPackageForThem)
{
    // The executable is pointed outside the prefix that bin/tovrelin links into; with that, the
    // test expects the updater to refuse to replace it.
    m_places.executable = m_root / "elsewhere/tovrelin";
    auto const failed = install(settings());
    ASSERT_TRUE(failed);
    EXPECT_EQ(*failed, update_managed_by_system_text);
    // The page sorts failures by these words; this one is neither a
    // signature nor a connection problem.
    std::string lower = *failed;
    for (char& ch : lower)
        ch = char(std::tolower(static_cast<unsigned char>(ch)));
    // The text is lowered first, so the word check catches any capitalisation.
    for (char const* word : { "signature", "verify", "verification", "public key", "network", "fetch", "download", "timed out", "time out", "dns", "connection" })
        EXPECT_EQ(lower.find(word), std::string::npos) << word;
    // The package is kept in the download folder under the file name of its download path.
    fs::path const kept = m_places.download_dir / "tovrelin-1.4.0-linux.tar.gz";
    EXPECT_EQ(m_revealed, std::vector<fs::path> { kept });
    // verify_update answers nothing when the package checks out, so a false result means the kept
    // file passes the same check.
    EXPECT_FALSE(verify_update(settings(), offer(), kept)) << "the kept package is the checked one";
    EXPECT_EQ(linked().filename(), "1.3.0");
}

}
}
