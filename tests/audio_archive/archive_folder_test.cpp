/*
 * Tests the archive folder layer: building archive paths from the data folder, locating a file by
 * name for a stated purpose, creating the folder, and removing temporary recordings. A missing
 * folder is answered without being created. Links or non-folders standing in the archive's place
 * are refused with fixed errors. Links inside the folder resolve only when their target stays
 * inside it. Permission failures are reported according to the caller's purpose, checked in a
 * forked child running without superuser rights.
 */
#include "audio_archive/archive_folder.h"

#include "archive_fixture.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

using namespace tovrelin;
using namespace tovrelin::audio_archive;
using namespace tovrelin::audio_archive::testing_support;

namespace {

// The paths do not exist and still succeed, so archive_folder only composes them. An empty or
// relative data folder is refused with appDataDirUnavailable.
TEST(ArchiveFolderPath, BuildsUnderTheDataFolderWithoutTouchingIt)
{
    auto meetings = archive_folder("/nowhere/ai.tovrelin.desktop", Archive::Meetings);
    ASSERT_TRUE(meetings);
    EXPECT_EQ(*meetings, fs::path("/nowhere/ai.tovrelin.desktop/Halvenor/MeetingAudio"));
    EXPECT_EQ(*archive_folder("/nowhere/ai.tovrelin.desktop", Archive::Dictations), fs::path("/nowhere/ai.tovrelin.desktop/Halvenor/DictationAudio"));
    EXPECT_EQ(meeting_audio_folder_path("/d"), fs::path("/d/Halvenor/MeetingAudio"));
    for (fs::path unknown : { fs::path(), fs::path("relative/data") }) {
        auto refused = archive_folder(unknown, Archive::Meetings);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error(), app_error("appDataDirUnavailable", "Le dossier de données Tovrelin est indisponible."));
    }
}

// The result nests an optional inside a Result: success with an empty optional means the file is
// absent, not that the lookup failed.
TEST(LocateAudioFile, MissingFolderIsAbsentAndStaysMissing)
{
    TempFolder temp;
    fs::path const folder = temp.path / "data" / "Halvenor" / "MeetingAudio";
    auto located = locate_audio_file(folder, "a.wav", LocateFor::Lookup);
    ASSERT_TRUE(located) << located.error().debug();
    EXPECT_FALSE(*located);
    EXPECT_FALSE(fs::exists(temp.path / "data"));
    // The name is checked before the folder.
    auto refused = locate_audio_file(folder, "a:b", LocateFor::Lookup);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, "meetingAudioNameRejected");
}

// The data folder is a link to "real". The answer is the canonical path through "real", with the
// missing Halvenor and DictationAudio created under it.
TEST(EnsureAudioFolder, CreatesTheFolderWithMissingParentsAndAnswersItsCanonicalPath)
{
    TempFolder temp;
    fs::create_directories(temp.path / "real");
    fs::create_directory_symlink(temp.path / "real", temp.path / "data");
    // The data folder may be a link: both sides of the comparison follow it.
    auto ensured = ensure_audio_folder(temp.path / "data" / "Halvenor" / "DictationAudio");
    ASSERT_TRUE(ensured) << ensured.error().debug();
    EXPECT_EQ(*ensured, fs::canonical(temp.path) / "real" / "Halvenor" / "DictationAudio");
    EXPECT_TRUE(fs::is_directory(*ensured));
}

// The function pointer lets each case replace the archive folder inside that test's own temporary
// tree.
struct FolderCase {
    char const* label;
    // Puts something in place of <data>/Halvenor/MeetingAudio.
    void (*plant)(fs::path const& folder, fs::path const& outside);
    AppError expected;
};

void PrintTo(FolderCase const& c, std::ostream* out)
{
    *out << c.label;
}

class BrokenArchiveFolder : public testing::TestWithParam<FolderCase> {};

// Every operation on a folder that is a link or not a folder fails the same
// way, and ensure never replaces what stands there.
TEST_P(BrokenArchiveFolder, RefusesEveryOperation)
{
    TempFolder temp;
    fs::path const folder = temp.path / "data" / "Halvenor" / "MeetingAudio";
    fs::path const outside = temp.path / "outside";
    fs::create_directories(folder.parent_path());
    fs::create_directories(outside);
    write_file(outside / "a.wav", "recording");
    GetParam().plant(folder, outside);

    auto canonical = canonical_audio_folder(folder);
    ASSERT_FALSE(canonical);
    EXPECT_EQ(canonical.error(), GetParam().expected);
    auto located = locate_audio_file(folder, "a.wav", LocateFor::Lookup);
    ASSERT_FALSE(located);
    EXPECT_EQ(located.error(), GetParam().expected);
    auto ensured = ensure_audio_folder(folder);
    ASSERT_FALSE(ensured);
    EXPECT_EQ(ensured.error(), GetParam().expected);
    EXPECT_EQ(read_file(outside / "a.wav"), "recording");
}

// Every link form, whether outside, a relative sibling or dangling, gives the "cannot be a link"
// message, while a regular file gives the "leaves the data folder" message.
INSTANTIATE_TEST_SUITE_P(Cases, BrokenArchiveFolder,
    testing::Values(
        FolderCase { "a link to a folder outside", [](fs::path const& folder, fs::path const& outside) { fs::create_directory_symlink(outside, folder); },
            app_error("meetingAudioOutsideDirectory", "Le dossier des enregistrements ne peut pas être un lien.") },
        FolderCase { "a link to a sibling folder", [](fs::path const& folder, fs::path const&) { fs::create_directory(folder.parent_path() / "Other"); fs::create_directory_symlink("Other", folder); },
            app_error("meetingAudioOutsideDirectory", "Le dossier des enregistrements ne peut pas être un lien.") },
        FolderCase { "a dangling link", [](fs::path const& folder, fs::path const&) { fs::create_directory_symlink("/nonexistent/place", folder); },
            app_error("meetingAudioOutsideDirectory", "Le dossier des enregistrements ne peut pas être un lien.") },
        FolderCase { "a regular file", [](fs::path const& folder, fs::path const&) { write_file(folder, "not a folder"); },
            app_error("meetingAudioOutsideDirectory", "Le dossier des enregistrements sort du dossier de données.") }),
    [](auto const& instance) { return std::to_string(instance.index); });

TEST(LocateAudioFile, LinksInsideResolveOnlyWhenTheyStayInTheFolder)
{
    ArchiveFolders f;
    write_file(f.meetings / "a.wav", "a");
    write_file(f.outside / "secret.txt", "secret");
    fs::create_symlink("a.wav", f.meetings / "alias.wav");
    fs::create_symlink(f.outside / "secret.txt", f.meetings / "escape.wav");
    // From data/Halvenor/MeetingAudio, three ".." steps reach the temporary root, then
    // outside/secret.txt, so this relative link escapes just as the absolute one does.
    fs::create_symlink("../../../outside/secret.txt", f.meetings / "climb.wav");
    fs::create_symlink("missing.wav", f.meetings / "dangling.wav");
    fs::create_directory(f.meetings / "folder.wav");
    fs::path const canonical = fs::canonical(f.meetings);

    auto direct = locate_audio_file(f.meetings, "a.wav", LocateFor::Lookup);
    ASSERT_TRUE(direct && *direct);
    EXPECT_EQ(**direct, canonical / "a.wav");
    auto alias = locate_audio_file(f.meetings, "alias.wav", LocateFor::Lookup);
    ASSERT_TRUE(alias && *alias);
    EXPECT_EQ(**alias, canonical / "a.wav");

    for (char const* name : { "escape.wav", "climb.wav" }) {
        auto refused = locate_audio_file(f.meetings, name, LocateFor::Lookup);
        ASSERT_FALSE(refused) << name;
        EXPECT_EQ(refused.error().code, "meetingAudioOutsideDirectory");
        EXPECT_EQ(refused.error().message, "Cet enregistrement ne se trouve pas dans le dossier des réunions.");
        // The detail is the link's path, an arrow, then the canonical target.
        EXPECT_EQ(refused.error().detail, (canonical / name).string() + " → " + fs::canonical(f.outside / "secret.txt").string());
    }
    auto dangling = locate_audio_file(f.meetings, "dangling.wav", LocateFor::Lookup);
    ASSERT_FALSE(dangling);
    EXPECT_EQ(dangling.error().code, "meetingAudioOutsideDirectory");
    // A dangling link's detail starts with its path and " : ", followed by the failure text.
    EXPECT_TRUE(dangling.error().detail->starts_with((canonical / "dangling.wav").string() + " : "));

    auto folder = locate_audio_file(f.meetings, "folder.wav", LocateFor::Lookup);
    ASSERT_FALSE(folder);
    EXPECT_EQ(folder.error(), app_error_with_detail("meetingAudioNotAFile", "Ce chemin n'est pas un fichier.", (canonical / "folder.wav").string()));
}

// A file that cannot be examined is reported as what the caller was doing,
// not always as a failed deletion. The folder can be listed but not
// searched; the lookups run as an unprivileged user, since permissions do not
// bind the superuser.
TEST(LocateAudioFile, AnUnreadableFileIsReportedForItsPurpose)
{
    ArchiveFolders f;
    write_file(f.meetings / "a.wav", "a");
    // The parents are opened to others for read and search, so the unprivileged child can reach
    // the meetings folder.
    for (fs::path const& folder : { f.temp.path, f.data, f.data / "Halvenor" })
        fs::permissions(folder, fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    // Others may read the meetings folder but not search it, so names can be listed while lstat on
    // a file inside fails.
    fs::permissions(f.meetings, fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);

    int answers[2];
    ASSERT_EQ(::pipe(answers), 0);
    pid_t const child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(answers[0]);
        // As superuser, switch to group and then user 65534; the group must change first, because
        // after setuid the process can no longer change it. A failure exits with 2, which fails
        // the parent's status check.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(2);
        std::string report;
        // One line per purpose, in the order Removal, Reading, Lookup, is written to the pipe for
        // the parent to compare.
        for (LocateFor purpose : { LocateFor::Removal, LocateFor::Reading, LocateFor::Lookup }) {
            auto located = locate_audio_file(f.meetings, "a.wav", purpose);
            report += located ? std::string("located") : located.error().code + " " + located.error().detail.value_or("");
            report += "\n";
        }
        // _exit skips the test framework's teardown in the child, which shares the parent's state
        // after fork.
        [[maybe_unused]] auto written = ::write(answers[1], report.data(), report.size());
        ::_exit(0);
    }
    ::close(answers[1]);
    std::string report;
    char buffer[4096];
    // Reads until end of file, which comes once the child's write end is closed when it exits.
    for (ssize_t n; (n = ::read(answers[0], buffer, sizeof buffer)) > 0;)
        report.append(buffer, std::size_t(n));
    ::close(answers[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "could not become an unprivileged user";

    std::string const detail = (fs::canonical(f.meetings) / "a.wav").string() + " : lstat: Permission denied";
    // One detail, three codes: Removal gives meetingAudioRemoveFailed, Reading gives
    // fileReadFailed and Lookup gives meetingAudioDirectoryUnavailable.
    EXPECT_EQ(report, "meetingAudioRemoveFailed " + detail + "\nfileReadFailed " + detail + "\nmeetingAudioDirectoryUnavailable " + detail + "\n");
}

// A file that was never written counts as removed. A folder at the path is refused, with the path
// in parentheses at the end of the detail.
TEST(RemoveTempRecording, NeverWrittenIsFineAndAFailureNamesThePath)
{
    TempFolder temp;
    EXPECT_TRUE(remove_temp_recording(temp.path / "tovrelin-meeting-x.wav"));
    write_file(temp.path / "tovrelin-meeting-y.wav", "pcm");
    EXPECT_TRUE(remove_temp_recording(temp.path / "tovrelin-meeting-y.wav"));
    EXPECT_FALSE(fs::exists(temp.path / "tovrelin-meeting-y.wav"));
    fs::create_directory(temp.path / "busy");
    auto refused = remove_temp_recording(temp.path / "busy");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, "meetingAudioRemoveFailed");
    EXPECT_EQ(refused.error().message, "Impossible de supprimer un enregistrement temporaire.");
    EXPECT_TRUE(refused.error().detail->ends_with(" (" + (temp.path / "busy").string() + ")"));
}

}
