/*
 * Tests file helpers that rename without replacing, replace contents, read only regular files,
 * copy, and clean up leftover temporaries. Each test uses a fresh folder. Folder creates a unique
 * directory with mkdtemp and removes it recursively on destruction. Its names() lists entries
 * sorted, so tests compare whole folder contents. Failures come back as results whose error()
 * carries an errno value and, for copies, which side failed.
 */
#include "platform/safe_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sys/stat.h>

using namespace tovrelin::platform;
namespace fs = std::filesystem;

namespace {

struct Folder {
    Folder()
    {
        std::string pattern = (fs::temp_directory_path() / "tovrelin-safe-files-XXXXXX").string();
        // mkdtemp fills the trailing XXXXXX in place, which is why the pattern is a mutable
        // string.
        path = ::mkdtemp(pattern.data());
    }
    ~Folder() { fs::remove_all(path); }

    void write(std::string const& name, std::string const& content) const { std::ofstream(path / name, std::ios::binary) << content; }
    std::string read(std::string const& name) const
    {
        std::ifstream in(path / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::vector<std::string> names() const
    {
        std::vector<std::string> out;
        for (auto const& entry : fs::directory_iterator(path))
            out.push_back(entry.path().filename().string());
        // Sorted because directory iteration order is unspecified.
        std::sort(out.begin(), out.end());
        return out;
    }

    fs::path path;
};

using Rename = FileResult<RenameOutcome> (*)(fs::path const&, fs::path const&);

// Parameterised over the rename function, so both ways run the same checks.
class NoReplaceRename : public testing::TestWithParam<Rename> {};

// Both the one-step rename and its fallback refuse to replace and move
// nothing when they refuse.
TEST_P(NoReplaceRename, NeverReplacesAnExistingName)
{
    Folder f;
    f.write("a", "A");
    f.write("b", "B");
    // Target b exists, so the rename must answer TargetExists and both files keep their contents.
    auto refused = GetParam()(f.path / "a", f.path / "b");
    ASSERT_TRUE(refused);
    EXPECT_EQ(*refused, RenameOutcome::TargetExists);
    EXPECT_EQ(f.read("a"), "A");
    EXPECT_EQ(f.read("b"), "B");

    auto renamed = GetParam()(f.path / "a", f.path / "c");
    ASSERT_TRUE(renamed);
    EXPECT_EQ(*renamed, RenameOutcome::Renamed);
    EXPECT_EQ(f.names(), (std::vector<std::string> { "b", "c" }));
    EXPECT_EQ(f.read("c"), "A");

    // a was already moved to c, so this third rename finds no source and must fail with ENOENT.
    auto missing = GetParam()(f.path / "a", f.path / "d");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().error, ENOENT);
}

// The name function maps index 0 to OneStep and index 1 to ByLink.
INSTANTIATE_TEST_SUITE_P(Ways, NoReplaceRename, testing::Values(&rename_without_replacing, &rename_by_link), [](auto const& instance) { return instance.index == 0 ? std::string("OneStep") : std::string("ByLink"); });

TEST(ReplaceFileContents, WritesWholeAndRefusesALinkAtTheName)
{
    Folder f;
    std::vector<std::uint8_t> const bytes { 1, 2, 3 };
    ASSERT_TRUE(replace_file_contents(f.path / "x", bytes));
    EXPECT_EQ(f.read("x"), "\x01\x02\x03");
    f.write("target", "kept");
    fs::create_symlink(f.path / "target", f.path / "link");
    auto refused = replace_file_contents(f.path / "link", bytes);
    ASSERT_FALSE(refused);
    // A symlink at the final name is refused with ELOOP, and neither the link nor its target
    // changes.
    EXPECT_EQ(refused.error().error, ELOOP);
    EXPECT_EQ(f.read("target"), "kept");
    EXPECT_TRUE(fs::is_symlink(f.path / "link"));
    // A folder given through a link is refused too.
    fs::create_directory_symlink(f.path, f.path / "folder-link");
    EXPECT_FALSE(replace_file_contents(f.path / "folder-link" / "y", bytes));
    // After both refusals the folder holds only these four names, so no y and no stray file were
    // left.
    EXPECT_EQ(f.names(), (std::vector<std::string> { "folder-link", "link", "target", "x" }));
}

TEST(ReadRegularFile, RefusesLinksAndSpecialFiles)
{
    Folder f;
    f.write("a", "A");
    fs::create_symlink(f.path / "a", f.path / "link");
    ASSERT_EQ(::mkfifo((f.path / "pipe").c_str(), 0600), 0);
    EXPECT_EQ(read_regular_file(f.path / "a").value(), std::vector<std::uint8_t> { 'A' });
    // A symlink is refused with ELOOP even though it points at a readable regular file.
    EXPECT_EQ(read_regular_file(f.path / "link").error().error, ELOOP);
    // Must not block on the pipe.
    EXPECT_EQ(read_regular_file(f.path / "pipe").error().error, EINVAL);
}

TEST(CopyFileReplacing, SaysWhichSideFailed)
{
    Folder f;
    f.write("a", "A");
    auto no_source = copy_file_replacing(f.path / "missing", f.path / "b");
    ASSERT_FALSE(no_source);
    EXPECT_EQ(no_source.error().side, CopySide::Source);
    auto no_folder = copy_file_replacing(f.path / "a", f.path / "none" / "b");
    ASSERT_FALSE(no_folder);
    EXPECT_EQ(no_folder.error().side, CopySide::Destination);
    // Copying a file onto its own name answers SameFile.
    EXPECT_EQ(copy_file_replacing(f.path / "a", f.path / "a").value(), CopyOutcome::SameFile);
    EXPECT_EQ(copy_file_replacing(f.path / "a", f.path / "b").value(), CopyOutcome::Copied);
    EXPECT_EQ(f.read("b"), "A");
    EXPECT_EQ(f.names(), (std::vector<std::string> { "a", "b" }));
}

TEST(RemoveLeftoverTemporaries, RemovesOnlyOurRegularFiles)
{
    Folder f;
    std::string const prefix(temporary_file_prefix);
    f.write(prefix + "1", "");
    f.write(prefix + "2", "");
    f.write("kept.wav", "");
    f.write("x" + prefix, "");
    fs::create_directory(f.path / (prefix + "dir"));
    fs::create_symlink(f.path / "kept.wav", f.path / (prefix + "link"));
    // Only prefix1 and prefix2 go, giving 2: a directory or symlink with the prefix is kept, and
    // so is a name with the prefix only in its middle.
    EXPECT_EQ(remove_leftover_temporaries(f.path), 2u);
    EXPECT_EQ(f.names(), (std::vector<std::string> { prefix + "dir", prefix + "link", "kept.wav", "x" + prefix }));
    // A missing folder removes nothing and counts 0, and removing a missing file still succeeds.
    EXPECT_EQ(remove_leftover_temporaries(f.path / "missing"), 0u);
    EXPECT_TRUE(remove_file_if_present(f.path / "missing"));
}

}
