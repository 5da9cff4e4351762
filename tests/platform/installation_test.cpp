// The replacement of an installation in a folder of its own, on real files:
// what a package may hold, and that a process killed after any step of the
// swap leaves the old or the new version whole.
#include "platform/installation.h"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tovrelin::platform {
namespace {

namespace fs = std::filesystem;

// One archive member; hard makes it a hard link to the member named in content.
struct Entry {
    std::string name;
    mode_t type = AE_IFREG;
    std::string content; // a link's target for AE_IFLNK, a hard link's for hard
    mode_t mode = 0644;
    bool hard = false;
};

// Writes a gzip-compressed pax tar. Only regular, non-hard entries get a size and data, while
// links and folders are headers alone. ASSERT_EQ returns from this void function when the file
// cannot be opened.
void write_package(fs::path const& path, std::vector<Entry> const& entries)
{
    archive* out = archive_write_new();
    archive_write_add_filter_gzip(out);
    archive_write_set_format_pax_restricted(out);
    ASSERT_EQ(archive_write_open_filename(out, path.c_str()), ARCHIVE_OK);
    for (Entry const& e : entries) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, e.name.c_str());
        archive_entry_set_filetype(entry, e.type);
        archive_entry_set_perm(entry, e.mode);
        if (e.hard)
            archive_entry_set_hardlink(entry, e.content.c_str());
        else if (e.type == AE_IFLNK)
            archive_entry_set_symlink(entry, e.content.c_str());
        if (e.type == AE_IFREG && !e.hard)
            archive_entry_set_size(entry, la_int64_t(e.content.size()));
        archive_write_header(out, entry);
        if (e.type == AE_IFREG && !e.hard)
            archive_write_data(out, e.content.data(), e.content.size());
        archive_entry_free(entry);
    }
    archive_write_close(out);
    archive_write_free(out);
}

// A version folder's tree: every file's content, every link's target.
using Tree = std::map<std::string, std::string>;

Tree tree_of(fs::path const& root)
{
    Tree tree;
    std::error_code ec;
    // Directories get no entry of their own, so an empty folder leaves no trace; a missing root
    // gives an empty tree through ec.
    for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::recursive_directory_iterator(); ++it) {
        std::string const name = it->path().lexically_relative(root).string();
        // Tested before is_regular_file, so a link shows as its target, like lib, and is not
        // followed.
        if (it->is_symlink())
            tree[name] = "-> " + fs::read_symlink(it->path()).string();
        else if (it->is_regular_file()) {
            std::ifstream in(it->path(), std::ios::binary);
            tree[name] = std::string(std::istreambuf_iterator<char>(in), {});
        }
    }
    return tree;
}

// old-only.txt is absent from new_tree, so any mix of the two versions would show up.
Tree const old_tree { { "tovrelin", "old program" }, { "resources/sound.wav", "old sound" }, { "resources/old-only.txt", "gone later" } };
Tree const new_tree { { "tovrelin", "new program" }, { "resources/sound.wav", "new sound" }, { "resources/marker", "1.4.0" }, { "lib", "-> resources" } };

std::vector<Entry> new_package_entries()
{
    // Mirrors new_tree: the program is 0755 and lib is a relative link to resources.
    return { { "./", AE_IFDIR, "", 0755 }, { "./tovrelin", AE_IFREG, "new program", 0755 }, { "./resources/", AE_IFDIR, "", 0755 },
        { "./resources/sound.wav", AE_IFREG, "new sound" }, { "./resources/marker", AE_IFREG, "1.4.0" }, { "./lib", AE_IFLNK, "resources" } };
}

class InstallationTest : public testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp fills in the Xs and creates the folder, giving each run a prefix of its own.
        char pattern[] = "/tmp/tovrelin-installation-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_prefix = pattern;
        fs::path const current = m_prefix / "lib/tovrelin/1.3.0";
        fs::create_directories(current / "resources");
        fs::create_directories(m_prefix / "bin");
        for (auto const& [name, content] : old_tree)
            std::ofstream(current / name) << content;
        fs::permissions(current / "tovrelin", fs::perms::owner_all, fs::perm_options::add);
        // A relative link laid out as an install would be: bin/tovrelin names the program in the
        // current version folder.
        fs::create_symlink("../lib/tovrelin/1.3.0/tovrelin", m_prefix / "bin/tovrelin");
        m_package = m_prefix / "package.tar.gz";
        write_package(m_package, new_package_entries());
    }
    void TearDown() override { fs::remove_all(m_prefix); }

    Installation found() const
    {
        // canonical resolves the launcher link to the real program path. value_or lets a test go
        // on after a failed EXPECT.
        auto installation = find_installation(fs::canonical(m_prefix / "bin/tovrelin"));
        EXPECT_TRUE(installation);
        return installation.value_or(Installation {});
    }
    // The folder the launcher names, and what the versions folder holds.
    fs::path linked() const { return fs::canonical(m_prefix / "bin/tovrelin").parent_path(); }
    std::vector<std::string> versions() const
    {
        std::vector<std::string> names;
        for (auto const& entry : fs::directory_iterator(m_prefix / "lib/tovrelin"))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    void expect_old_untouched() const
    {
        // The launcher still names 1.3.0 with its old content, and no staging or new folder is
        // left beside it.
        EXPECT_EQ(linked().filename(), "1.3.0");
        EXPECT_EQ(tree_of(linked()), old_tree);
        EXPECT_EQ(versions(), std::vector<std::string> { "1.3.0" });
    }

    fs::path m_prefix;
    fs::path m_package;
};

TEST_F(InstallationTest, ANewVersionReplacesTheLinkAndTheOldFolderGoesAtTheNextStart)
{
    Installation const before = found();
    ASSERT_TRUE(before.replaceable) << before.refusal;
    EXPECT_EQ(before.current, m_prefix / "lib/tovrelin/1.3.0");
    // install_version answers nullopt on success and an error otherwise.
    ASSERT_EQ(install_version(before, m_package, "1.4.0"), std::nullopt);
    EXPECT_EQ(fs::read_symlink(m_prefix / "bin/tovrelin"), "../lib/tovrelin/1.4.0/tovrelin");
    EXPECT_EQ(tree_of(linked()), new_tree);
    // The executable bit comes from the 0755 mode in the package.
    EXPECT_EQ((fs::status(linked() / "tovrelin").permissions() & fs::perms::owner_exec), fs::perms::owner_exec);
    // The old version runs on until the restart.
    EXPECT_EQ(tree_of(m_prefix / "lib/tovrelin/1.3.0"), old_tree);

    Installation const after = found();
    EXPECT_EQ(after.current, m_prefix / "lib/tovrelin/1.4.0");
    // Tidying runs from the new version, found again as a restart would; only then does 1.3.0 go.
    tidy_installation(after);
    EXPECT_EQ(versions(), std::vector<std::string> { "1.4.0" });
    EXPECT_EQ(tree_of(linked()), new_tree);
}

TEST_F(InstallationTest, AProgramOutsideAFolderOfItsOwnIsNoInstallation)
{
    fs::create_directories(m_prefix / "build");
    std::ofstream(m_prefix / "build/tovrelin") << "built";
    // A program outside a lib/tovrelin version folder is not an installation.
    EXPECT_FALSE(find_installation(m_prefix / "build/tovrelin"));
    // The launcher naming another version: this one is not the installed program.
    fs::create_directories(m_prefix / "lib/tovrelin/1.2.0");
    std::ofstream(m_prefix / "lib/tovrelin/1.2.0/tovrelin") << "older";
    EXPECT_FALSE(find_installation(m_prefix / "lib/tovrelin/1.2.0/tovrelin"));
}

TEST_F(InstallationTest, AnInstallationOwnedBySomeoneElseIsNotReplaced)
{
    // chown to another user needs root, so the test is skipped otherwise.
    if (::geteuid() != 0)
        GTEST_SKIP() << "handing a folder to another user takes root";
    // Handing the versions folder to another owner must make it not replaceable, and
    // install_version must refuse.
    ASSERT_EQ(::chown((m_prefix / "lib/tovrelin").c_str(), 65534, 65534), 0);
    Installation const installation = found();
    EXPECT_FALSE(installation.replaceable);
    EXPECT_NE(install_version(installation, m_package, "1.4.0"), std::nullopt);
    expect_old_untouched();
}

struct Refused {
    // Also the test name suffix, through the name generator below.
    char const* why;
    std::vector<Entry> entries;
};

class RefusedPackageTest : public InstallationTest, public testing::WithParamInterface<Refused> {};

TEST_P(RefusedPackageTest, LeavesTheInstallationUntouched)
{
    write_package(m_package, GetParam().entries);
    EXPECT_NE(install_version(found(), m_package, "1.4.0"), std::nullopt);
    expect_old_untouched();
    // Nothing may be written outside the installation.
    EXPECT_FALSE(fs::exists(m_prefix / "escaped"));
}

// Included first in most packages, so the refusal comes from the other entry; the last two cases
// drop or break it.
Entry const program { "tovrelin", AE_IFREG, "new program", 0755 };

INSTANTIATE_TEST_SUITE_P(Packages, RefusedPackageTest,
    testing::Values(Refused { "absolute", { program, { (fs::temp_directory_path() / "tovrelin-absolute-entry").string(), AE_IFREG, "x" } } },
        Refused { "dotdot", { program, { "resources/../../../escaped", AE_IFREG, "x" } } },
        Refused { "link_up", { program, { "up", AE_IFLNK, "../.." } } },
        Refused { "link_absolute", { program, { "etc", AE_IFLNK, "/etc" } } },
        Refused { "up_through_a_link", { program, { "sub", AE_IFDIR, "" }, { "sub/up", AE_IFLNK, ".." }, { "out", AE_IFLNK, "sub/up/.." } } },
        Refused { "through_link", { program, { "inner", AE_IFDIR, "" }, { "door", AE_IFLNK, "inner" }, { "door/x", AE_IFREG, "x" } } },
        Refused { "hard_link", { program, { "copy", AE_IFREG, "tovrelin", 0644, true } } },
        Refused { "fifo", { program, { "pipe", AE_IFIFO, "" } } },
        Refused { "no_program", { { "resources/marker", AE_IFREG, "1.4.0" } } },
        Refused { "program_not_executable", { { "tovrelin", AE_IFREG, "x", 0644 } } }),
    [](testing::TestParamInfo<Refused> const& param_info) { return std::string(param_info.param.why); });

TEST_F(InstallationTest, ADamagedArchiveIsRefused)
{
    std::string bytes;
    {
        std::ifstream in(m_package, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    // Keeping the first half of the gzip stream makes the archive end early, so it cannot be read
    // whole.
    std::ofstream(m_package, std::ios::binary | std::ios::trunc) << bytes.substr(0, bytes.size() / 2);
    EXPECT_NE(install_version(found(), m_package, "1.4.0"), std::nullopt);
    expect_old_untouched();
}

// A child replaces the installation and starts "again" as the linked version
// would, and is killed after step `kill_at`. It answers how many steps it
// passed when it ended by itself.
int run_until_killed(fs::path const& prefix, fs::path const& package, int kill_at)
{
    // The child calls `after` once per step; step++ == kill_at sends SIGKILL on call number
    // kill_at, counting from 0. _exit skips the atexit handlers and stream flushing inherited from
    // the test process. Exit 100 means the install failed, 101 means no installation was found
    // afterwards, and otherwise the step count is capped at 99.
    pid_t const child = ::fork();
    if (child == 0) {
        int step = 0;
        auto after = [&](std::string_view) {
            if (step++ == kill_at)
                ::raise(SIGKILL);
        };
        auto installation = find_installation(fs::canonical(prefix / "bin/tovrelin"));
        if (!installation || install_version(*installation, package, "1.4.0", after))
            ::_exit(100);
        auto restarted = find_installation(fs::canonical(prefix / "bin/tovrelin"));
        if (!restarted)
            ::_exit(101);
        tidy_installation(*restarted, after);
        ::_exit(step > 99 ? 99 : step);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // -1 means killed as planned; -2 means any other abnormal end.
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
}

TEST_F(InstallationTest, AKillAfterAnyStepLeavesTheOldOrTheNewVersionWhole)
{
    int steps = -1;
    int killed = 0;
    int mixed = 0;
    // Each round rebuilds the prefix and kills one step later. If the child makes 12 calls,
    // kill_at 0 to 11 kill it and kill_at 12 lets it exit with 12, so steps equals killed.
    for (int kill_at = 0; kill_at < 40; ++kill_at) {
        fs::remove_all(m_prefix);
        SetUp();
        int const outcome = run_until_killed(m_prefix, m_package, kill_at);
        if (outcome >= 0) {
            steps = outcome;
            break;
        }
        // 100, 101 or -2 mean the child failed on its own rather than being killed.
        ASSERT_EQ(outcome, -1) << "the child failed before step " << kill_at;
        ++killed;
        // Started again: whichever version the launcher names runs and tidies.
        auto const restarted = found();
        tidy_installation(restarted);
        Tree const tree = tree_of(linked());
        // Whole means the linked folder is 1.3.0 with old_tree or 1.4.0 with new_tree.
        bool const whole = (linked().filename() == "1.3.0" && tree == old_tree) || (linked().filename() == "1.4.0" && tree == new_tree);
        mixed += whole ? 0 : 1;
        EXPECT_TRUE(whole) << "killed after step " << kill_at << ", the launcher names " << linked();
        // After tidying, only the linked version folder remains.
        EXPECT_EQ(versions(), std::vector<std::string> { linked().filename().string() }) << "killed after step " << kill_at;
        EXPECT_EQ(fs::read_symlink(m_prefix / "bin/tovrelin").filename(), "tovrelin");
        // bin must hold just the launcher link, with no temporary link left beside it.
        EXPECT_EQ(std::distance(fs::directory_iterator(m_prefix / "bin"), fs::directory_iterator()), 1);
    }
    EXPECT_EQ(mixed, 0);
    EXPECT_EQ(steps, killed) << "every step was interrupted once";
    // Unpack, flush, rename, flush, link, rename, flush, then the old folder's
    // rename aside, flush and removal.
    EXPECT_GE(killed, 10);
}

}
}
