/*
 * Tests the download file helpers. download_file_name reduces a suggested name to its last
 * component, numbered_file_name picks a numbered name on collision, and publish_download moves a
 * finished temporary file into the folder without replacing an existing file. arrive() does
 * WebKit's part: it reserves a path with download_temporary_path and writes bytes there. Each test
 * works in its own folder, which is removed when TempDir goes.
 */
#include "shell/download_saving.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

using namespace tovrelin;
using namespace tovrelin::shell;
namespace fs = std::filesystem;

namespace {

struct TempDir {
    // The process id and test name keep separate runs and tests apart. The folder is not created
    // here, so the helpers under test must create it.
    fs::path path = fs::temp_directory_path() / ("tovrelin-download-test-" + std::to_string(::getpid()) + "-" + testing::UnitTest::GetInstance()->current_test_info()->name());
    ~TempDir() { fs::remove_all(path); }
};

std::string read(fs::path const& file)
{
    std::ifstream in(file);
    return { std::istreambuf_iterator<char>(in), {} };
}

// What WebKit does with the reserved temporary file: writes the bytes into it.
fs::path arrive(fs::path const& folder, std::string const& name, std::string const& bytes)
{
    auto temporary = download_temporary_path(folder, name);
    // The error text is read only when the result holds an error.
    EXPECT_TRUE(temporary) << (temporary ? "" : temporary.error().text);
    std::ofstream(*temporary) << bytes;
    return *temporary;
}

}

TEST(DownloadSaving, NamesComeFromTheSuggestionsLastComponent)
{
    struct Case {
        char const* suggested;
        char const* saved;
    };
    // Each case pairs a suggestion with the name kept. Directory parts are dropped, a name with
    // nothing left becomes download, and control characters such as the newline in the last case
    // are removed.
    for (Case const c : std::initializer_list<Case> { { "tovrelin-diagnostics-2026-03-05-14-07-09.txt", "tovrelin-diagnostics-2026-03-05-14-07-09.txt" },
             { "../../.bashrc", ".bashrc" }, { "/etc/passwd", "passwd" }, { "..", "download" }, { "", "download" }, { "a\nb\x7f.txt", "ab.txt" } })
        EXPECT_EQ(download_file_name(c.suggested), c.saved) << c.suggested;
    EXPECT_EQ(numbered_file_name("rapport.txt", 1), "rapport (1).txt");
    // The number goes before the last extension only, so archive.tar.gz becomes archive.tar
    // (2).gz. A name with no dot, or only a leading dot, gets the number at its end.
    EXPECT_EQ(numbered_file_name("archive.tar.gz", 2), "archive.tar (2).gz");
    EXPECT_EQ(numbered_file_name("LISEZMOI", 1), "LISEZMOI (1)");
    EXPECT_EQ(numbered_file_name(".profile", 1), ".profile (1)");
}

TEST(DownloadSaving, CreatesTheFolderAndNeverWritesOverAFileThatIsThere)
{
    TempDir dir;
    // A non-ASCII folder name that does not exist yet, so the first publish must create it.
    fs::path const folder = dir.path / "Téléchargements";
    std::string const name = "rapport.txt";

    auto first = publish_download(arrive(folder, name, "un"), folder, name);
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, folder / "rapport.txt");
    // Each later arrival with the same name takes the next free number rather than replacing
    // rapport.txt.
    auto second = publish_download(arrive(folder, name, "deux"), folder, name);
    auto third = publish_download(arrive(folder, name, "trois"), folder, name);
    ASSERT_TRUE(second && third);
    EXPECT_EQ(*second, folder / "rapport (1).txt");
    EXPECT_EQ(*third, folder / "rapport (2).txt");
    // Each file still holds the bytes of its own arrival.
    EXPECT_EQ(read(folder / "rapport.txt"), "un");
    EXPECT_EQ(read(folder / "rapport (1).txt"), "deux");
    EXPECT_EQ(read(folder / "rapport (2).txt"), "trois");
    // No temporary file is left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator {}), 3);
}

TEST(DownloadSaving, TwoDownloadsArrivingTogetherGetTheirOwnTemporaryFiles)
{
    TempDir dir;
    auto a = download_temporary_path(dir.path, "x.txt");
    auto b = download_temporary_path(dir.path, "x.txt");
    ASSERT_TRUE(a && b);
    // Two reservations for one name must differ, so two downloads arriving together do not share a
    // file.
    EXPECT_NE(*a, *b);
    // rfind at position 0 checks that the file name starts with the platform's temporary prefix.
    EXPECT_EQ(a->filename().string().rfind(platform::temporary_file_prefix, 0), 0U);
}
