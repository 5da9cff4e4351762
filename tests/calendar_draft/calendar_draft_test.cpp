/*
 * Tests the calendar draft writer and sweeper in a random folder under the system temporary
 * directory, made fresh for each test and removed after it. They cover the name rules, the random
 * file names, the file and folder modes, refusal of a temporary folder open to others or a link in
 * place of the draft folder, the size limit checked before anything is written, and the age at
 * which the sweep deletes files.
 */
#include "calendar_draft/calendar_draft.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>
#include <sys/stat.h>

namespace tovrelin::calendar_draft {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class Drafts : public ::testing::Test {
protected:
    Drafts()
    {
        std::random_device random;
        // A random suffix keeps concurrent runs from sharing a root.
        m_root = fs::temp_directory_path() / ("tovrelin-drafts-" + std::to_string(random()));
        fs::create_directories(m_root);
    }
    ~Drafts() override
    {
        std::error_code ignored;
        fs::remove_all(m_root, ignored);
    }

    // The temporary folder handed to the writer; the writer creates it and the calendar-drafts
    // folder inside it.
    fs::path temp_dir() const { return m_root / "tovrelin-1000"; }
    fs::path folder() const { return temp_dir() / "calendar-drafts"; }

    static std::string read(fs::path const& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    static unsigned mode_of(fs::path const& path)
    {
        // lstat reports a link's own mode rather than its target's.
        struct stat info {};
        ::lstat(path.c_str(), &info);
        return info.st_mode & 0777;
    }

    fs::path m_root;
};

struct NameCase {
    char const* name;
    std::string file_name;
    bool valid;
};

void PrintTo(NameCase const& c, std::ostream* out) { *out << c.name; }

class DraftNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(DraftNames, FollowTheNameRules)
{
    EXPECT_EQ(is_valid_draft_name(GetParam().file_name), GetParam().valid);
}

INSTANTIATE_TEST_SUITE_P(Drafts, DraftNames,
    ::testing::Values(
        NameCase { "five bytes", "a.ics", true },
        NameCase { "upper-case extension", "a.ICS", true },
        NameCase { "96 bytes", std::string(92, 'x') + ".ics", true },
        NameCase { "97 bytes", std::string(93, 'x') + ".ics", false },
        NameCase { "empty", "", false },
        NameCase { "the bare extension", ".ics", false },
        NameCase { "hidden", ".a.ics", false },
        NameCase { "ends in .ic", "a.ic", false },
        NameCase { "accented letter", "é.ics", false },
        NameCase { "space", "a b.ics", false },
        NameCase { "slash", "../a.ics", false },
        NameCase { "backslash", "a\\b.ics", false }));

// The same name written twice must give two distinct paths.
TEST_F(Drafts, WritesTheContentPrivatelyUnderANameNobodyCanPredict)
{
    std::string const content = "BEGIN:VCALENDAR\r\nSUMMARY:Réunion\r\nEND:VCALENDAR\r\n";
    auto first = write_calendar_draft(temp_dir(), "tovrelin-1.ics", content);
    auto second = write_calendar_draft(temp_dir(), "tovrelin-1.ics", content);
    ASSERT_TRUE(first) << first.error().debug();
    ASSERT_TRUE(second) << second.error().debug();
    EXPECT_EQ(first->parent_path(), folder());
    EXPECT_NE(*first, *second) << "each draft gets a random part";
    std::string const name = first->filename().string();
    // 15 is the length of "-tovrelin-1.ics", so the given name is kept as a suffix after a dash.
    EXPECT_EQ(name.substr(name.size() - 15), "-tovrelin-1.ics");
    // At least 32 bytes of random part come before the suffix.
    EXPECT_GE(name.size(), 15u + 32u);
    EXPECT_EQ(read(*first), content) << "bytes unchanged: no line-ending conversion, no byte-order mark";
    EXPECT_EQ(mode_of(*first), 0600u);
    EXPECT_EQ(mode_of(folder()), 0700u);
    EXPECT_EQ(mode_of(temp_dir()), 0700u);
}

TEST_F(Drafts, RefusesAnOpenTemporaryFolderAndALinkInPlaceOfTheDraftFolder)
{
    // A temporary folder that exists with mode 0777 must be refused before any draft folder is
    // created in it.
    fs::create_directories(temp_dir());
    fs::permissions(temp_dir(), fs::perms::all);
    auto open = write_calendar_draft(temp_dir(), "a.ics", "x");
    ASSERT_FALSE(open);
    EXPECT_EQ(open.error().code, "calendarDraftWriteFailed");
    EXPECT_FALSE(fs::exists(folder()));
    // Once the folder is owner-only again the same write succeeds.
    fs::permissions(temp_dir(), fs::perms::owner_all);
    ASSERT_TRUE(write_calendar_draft(temp_dir(), "a.ics", "x"));

    fs::remove_all(folder());
    fs::create_directories(m_root / "elsewhere");
    // A directory link now stands where the draft folder should be.
    fs::create_directory_symlink(m_root / "elsewhere", folder());
    auto planted = write_calendar_draft(temp_dir(), "a.ics", "x");
    ASSERT_FALSE(planted);
    EXPECT_EQ(planted.error().code, "calendarDraftWriteFailed");
    // Nothing may be written through the link into its target.
    EXPECT_TRUE(fs::is_empty(m_root / "elsewhere"));
}

TEST_F(Drafts, RefusesABadNameOrTooMuchContentBeforeTouchingTheDisk)
{
    auto bad = write_calendar_draft(temp_dir(), "a b.ics", "x");
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error(), app_error("calendarDraftRejected", "Nom de brouillon d’agenda invalide."));
    auto big = write_calendar_draft(temp_dir(), "a.ics", std::string(65537, 'x'));
    ASSERT_FALSE(big);
    EXPECT_EQ(big.error(), app_error("calendarDraftRejected", "Brouillon d’agenda trop volumineux."));
    // Neither refusal created the temporary folder, so the checks come before any disk access.
    EXPECT_FALSE(fs::exists(temp_dir()));
    // 65536 bytes is the largest content accepted; 65537 is refused.
    EXPECT_TRUE(write_calendar_draft(temp_dir(), "a.ics", std::string(65536, 'x')));
}

TEST_F(Drafts, TheSweepDeletesOnlyFilesOlderThanADay)
{
    fs::create_directories(folder() / "sub");
    auto const now = fs::file_time_type::clock::now();
    struct Aged {
        char const* name;
        std::chrono::seconds age;
        bool kept;
    };
    // One second either side of a day, a time in the future, and a non-.ics file well past a day,
    // which is deleted too.
    std::vector<Aged> const files { { "old.ics", 86401s, false }, { "young.ics", 86399s, true }, { "future.ics", -3600s, true }, { "other.txt", 90000s, false } };
    for (auto const& file : files) {
        std::ofstream(folder() / file.name) << "x";
        fs::last_write_time(folder() / file.name, now - file.age);
    }
    // An old subfolder is given an age too, to show the sweep leaves folders alone.
    fs::last_write_time(folder() / "sub", now - 100000s);
    sweep_old_drafts(folder(), now);
    for (auto const& file : files)
        EXPECT_EQ(fs::exists(folder() / file.name), file.kept) << file.name;
    EXPECT_TRUE(fs::exists(folder() / "sub"));
}

}
}
