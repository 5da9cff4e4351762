/*
 * Tests the archive file commands (staging, committing, rolling back, removing, listing, existence
 * checks, export and reading) against real folders built by the shared fixture. Table-driven
 * sequences run the four changing commands step by step on one meetings folder. Each step checks
 * success or the exact refusal detail, and the case then compares the folder's final
 * name-to-content map, so repeats and refusals are shown to leave files as expected. Other tests
 * cover missing folders, how lists filter and order names, and exports aimed back at the recording
 * itself. Two tests make Halvenor a link, or swap it for one while commands run, and check that
 * nothing outside the data folder is read or removed.
 */
#include "audio_archive/archive_files.h"

#include "archive_fixture.h"
#include "audio_archive/archive_folder.h"
#include "audio_archive/dictation_archive.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <iostream>
#include <map>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace tovrelin;
using namespace tovrelin::audio_archive;
using namespace tovrelin::audio_archive::testing_support;

namespace {

using Files = std::map<std::string, std::string>;

// Maps each entry's name to its content, so a whole folder can be compared in one EXPECT_EQ. An
// entry read_file cannot open still appears, with "<unreadable>" as its content.
Files files_in(fs::path const& folder)
{
    Files files;
    for (auto const& name : names_in(folder))
        files[name] = read_file(folder / name).value_or("<unreadable>");
    return files;
}

// Each value picks one branch of the switch in the sequence test; the first four call the command
// of the same name on the step's file name.
enum class Op {
    Stage = 1,
    Commit,
    Rollback,
    Remove,
    // Writes the name (content "new") as a recording appearing meanwhile.
    Appear,
};

// One action in a sequence. A refusal beginning with "/" is shorthand for a path in the canonical
// meetings folder followed by " existe déjà".
struct Step {
    Op op;
    std::string name;
    // Empty: success. Else the start of the error's detail.
    std::string refusal = {};
};

// The before map seeds the meetings folder. The after map is the exact expected end state, so any
// extra file, such as a leftover staged copy, fails the case.
struct SequenceCase {
    char const* label;
    Files before;
    std::vector<Step> steps;
    Files after;
};

// Lets gtest print a case by its label instead of dumping its maps.
void PrintTo(SequenceCase const& c, std::ostream* out)
{
    *out << c.label;
}

class MeetingArchiveSequence : public testing::TestWithParam<SequenceCase> {};

// All steps of a case share one folder, so each step sees what the earlier ones left.
TEST_P(MeetingArchiveSequence, RepeatsSucceedAndRefusalsChangeNothing)
{
    ArchiveFolders f;
    for (auto const& [name, content] : GetParam().before)
        write_file(f.meetings / name, content);
    // Refusal details name the folder by its canonical path, so the expansion of "/" refusals is
    // built from it.
    fs::path const canonical = fs::canonical(f.meetings);
    int index = 0;
    for (Step const& step : GetParam().steps) {
        // Numbers the steps from 0 in failure output; the index is incremented after the label is
        // built.
        SCOPED_TRACE("step " + std::to_string(index++));
        Result<void> done;
        switch (step.op) {
        case Op::Stage:
            done = stage_audio_file(f.meetings, step.name);
            break;
        case Op::Commit:
            done = commit_staged_audio(f.meetings, step.name);
            break;
        case Op::Rollback:
            done = rollback_staged_audio(f.meetings, step.name);
            break;
        case Op::Remove:
            done = remove_audio_file(f.meetings, step.name);
            break;
        case Op::Appear:
            write_file(f.meetings / step.name, "new");
            break;
        }
        if (step.refusal.empty()) {
            EXPECT_TRUE(done) << done.error().debug();
        } else {
            // An assert rather than an expect, so error() is never read from a result that
            // succeeded.
            ASSERT_FALSE(done);
            std::string expected = step.refusal;
            // Example: "/.pending-a.wav" becomes "<canonical meetings>/.pending-a.wav existe
            // déjà".
            if (expected.starts_with("/"))
                expected = (canonical / expected.substr(1)).string() + " existe déjà";
            EXPECT_EQ(done.error().detail, expected) << done.error().debug();
        }
    }
    EXPECT_EQ(files_in(f.meetings), GetParam().after);
}

// 243 'l' plus ".wav" is 247 bytes. Staging prepends ".pending-" (9 bytes), giving 256, which is
// one over the 255-byte limit quoted in the expected refusal.
std::string const long_name = std::string(243, 'l') + ".wav"; // 247 bytes

// Traces: in "stage twice" the second stage of an already staged name succeeds and leaves only
// .pending-a.wav. In "stage, commit, then roll back" the commit drops the staged copy, so the
// later rollback finds nothing and still succeeds, leaving the folder empty. Tests are named by
// index because the labels contain spaces.
INSTANTIATE_TEST_SUITE_P(Cases, MeetingArchiveSequence,
    testing::Values(
        SequenceCase { "stage twice", { { "a.wav", "A" } }, { { Op::Stage, "a.wav" }, { Op::Stage, "a.wav" } }, { { ".pending-a.wav", "A" } } },
        SequenceCase { "stage, commit, then roll back", { { "a.wav", "A" } }, { { Op::Stage, "a.wav" }, { Op::Commit, "a.wav" }, { Op::Rollback, "a.wav" } }, {} },
        SequenceCase { "stage then roll back twice", { { "a.wav", "A" } }, { { Op::Stage, "a.wav" }, { Op::Rollback, "a.wav" }, { Op::Rollback, "a.wav" } }, { { "a.wav", "A" } } },
        SequenceCase { "remove missing, commit and roll back with nothing staged", { { "b.wav", "B" } }, { { Op::Remove, "a.wav" }, { Op::Commit, "a.wav" }, { Op::Rollback, "a.wav" }, { Op::Remove, "b.wav" }, { Op::Remove, "b.wav" } }, {} },
        SequenceCase { "a name appearing between two stages is refused",
            { { "a.wav", "A" } },
            { { Op::Stage, "a.wav" }, { Op::Appear, "a.wav" }, { Op::Stage, "a.wav", "/.pending-a.wav" } },
            { { "a.wav", "new" }, { ".pending-a.wav", "A" } } },
        SequenceCase { "a roll back never replaces a newer recording",
            { { "a.wav", "old" }, { ".pending-a.wav", "staged" } },
            { { Op::Rollback, "a.wav", "/a.wav" } },
            { { "a.wav", "old" }, { ".pending-a.wav", "staged" } } },
        SequenceCase { "commit removes only the staged form", { { "a.wav", "new" }, { ".pending-a.wav", "old" } }, { { Op::Commit, "a.wav" } }, { { "a.wav", "new" } } },
        SequenceCase { "a name too long once staged", { { long_name, "L" } }, { { Op::Stage, long_name, "« .pending-" + long_name + " » : 256 octets, la limite est de 255" } }, { { long_name, "L" } } },
        SequenceCase { "invalid names are refused by every command",
            { { "a.wav", "A" } },
            { { Op::Stage, "../a.wav", "« ../a.wav » : caractère interdit '/'" }, { Op::Commit, "con.wav", "« con.wav » : nom de périphérique réservé" }, { Op::Rollback, "", "«  » : nom vide" }, { Op::Remove, "..", "« .. » : désigne un dossier, pas un fichier" } },
            { { "a.wav", "A" } } }),
    [](auto const& instance) { return std::to_string(instance.index); });

// Every command succeeds as a no-op on a folder whose parents do not exist, and the final check
// shows that not even the top "data" folder was created.
TEST(MeetingArchiveSequence, MissingFolderIsNeverCreated)
{
    TempFolder temp;
    fs::path const folder = temp.path / "data" / "Halvenor" / "MeetingAudio";
    EXPECT_TRUE(stage_audio_file(folder, "a.wav"));
    EXPECT_TRUE(commit_staged_audio(folder, "a.wav"));
    EXPECT_TRUE(rollback_staged_audio(folder, "a.wav"));
    EXPECT_TRUE(remove_audio_file(folder, "a.wav"));
    EXPECT_EQ(list_audio_files(folder).value(), std::vector<std::string>());
    EXPECT_EQ(list_staged_audio(folder).value(), std::vector<std::string>());
    EXPECT_EQ(audio_file_exists(folder, "a.wav").value(), false);
    EXPECT_FALSE(fs::exists(temp.path / "data"));
}

// The folder mixes plain names, staged names, reserved device names, a partial-write name, a name
// with an 0xFF byte, a folder and two links, to show what each list keeps.
TEST(MeetingArchiveLists, KeepRecordingsAndStagedNamesApartInByteOrder)
{
    ArchiveFolders f;
    for (char const* name : { "b.wav", "A.wav", "é.wav", ".pending-c.wav", ".pending-", ".pending-CON.wav", "CON.wav", ".tovrelin-partial-abc123" })
        write_file(f.meetings / name, "x");
    write_file(f.meetings / std::string("bad\xFF.wav"), "x");
    write_file(f.outside / "elsewhere.wav", "x");
    fs::create_directory(f.meetings / "folder.wav");
    fs::create_symlink("b.wav", f.meetings / "link.wav");
    fs::create_symlink(f.outside / "elsewhere.wav", f.meetings / "escape.wav");

    // Byte order puts "A.wav" (0x41) before "b.wav" (0x62) before "é.wav", whose first byte is
    // 0xC3. The folder, both links, CON.wav, the partial name and the 0xFF name are all left out.
    EXPECT_EQ(list_audio_files(f.meetings).value(), (std::vector<std::string> { "A.wav", "b.wav", "é.wav" }));
    // Staged names are returned without their ".pending-" prefix. The bare ".pending-" (empty
    // remainder) and ".pending-CON.wav" are absent, so the remainder must itself be an acceptable
    // recording name.
    EXPECT_EQ(list_staged_audio(f.meetings).value(), (std::vector<std::string> { "c.wav" }));

    // A link inside is left out of the list but found by name when it stays
    // in the folder.
    EXPECT_EQ(audio_file_exists(f.meetings, "link.wav").value(), true);
    // A link whose target lies outside the folder is an error, not a plain false.
    auto escape = audio_file_exists(f.meetings, "escape.wav");
    ASSERT_FALSE(escape);
    EXPECT_EQ(escape.error().code, "meetingAudioOutsideDirectory");
    auto folder = audio_file_exists(f.meetings, "folder.wav");
    ASSERT_FALSE(folder);
    EXPECT_EQ(folder.error().code, "meetingAudioNotAFile");
    auto invalid = audio_file_exists(f.meetings, "a/b.wav");
    ASSERT_FALSE(invalid);
    EXPECT_EQ(invalid.error().code, "meetingAudioNameRejected");
    // A name that simply is not there answers false rather than an error.
    EXPECT_EQ(audio_file_exists(f.meetings, "gone.wav").value(), false);
}

// A function pointer rather than a path, because each test instance builds fresh folders and the
// destination must be derived from them.
struct ExportTarget {
    char const* label;
    // Where the export goes, given the archive's folder and one outside.
    fs::path (*destination)(ArchiveFolders const& f);
};

void PrintTo(ExportTarget const& c, std::ostream* out)
{
    *out << c.label;
}

class ExportOntoItself : public testing::TestWithParam<ExportTarget> {};

// Every case sets up both the symbolic and the hard link, so the final listing of the outside
// folder is the same whatever the destination.
TEST_P(ExportOntoItself, IsRefusedWithTheRecordingIntact)
{
    ArchiveFolders f;
    std::string const recording(300'000, 'r');
    write_file(f.meetings / "a.wav", recording);
    fs::create_symlink(f.meetings / "a.wav", f.outside / "link-to-a.wav");
    fs::create_hard_link(f.meetings / "a.wav", f.outside / "hard-a.wav");
    // The inode is recorded so the test can tell an untouched file from one replaced by a new file
    // with the same bytes.
    struct stat before {};
    ASSERT_EQ(::stat((f.meetings / "a.wav").c_str(), &before), 0);

    fs::path const destination = GetParam().destination(f);
    auto exported = export_audio_file(f.meetings, "a.wav", destination);
    ASSERT_FALSE(exported);
    // The detail names the destination exactly as passed, not its resolved form.
    EXPECT_EQ(exported.error(), app_error_with_detail("meetingAudioStoreFailed", "Impossible d’enregistrer cet audio.", destination.string() + " : the destination is the recording itself"));

    struct stat after {};
    ASSERT_EQ(::stat((f.meetings / "a.wav").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(read_file(f.meetings / "a.wav"), recording);
    EXPECT_TRUE(fs::is_symlink(f.outside / "link-to-a.wav"));
    EXPECT_EQ(names_in(f.meetings), std::vector<std::string> { "a.wav" });
    EXPECT_EQ(names_in(f.outside), (std::vector<std::string> { "hard-a.wav", "link-to-a.wav" }));
}

// Four routes to one file: the direct path, a path with ".." that must be normalised, a symbolic
// link, and a hard link that shares the recording's inode.
INSTANTIATE_TEST_SUITE_P(Cases, ExportOntoItself,
    testing::Values(
        ExportTarget { "its own path", [](ArchiveFolders const& f) { return f.meetings / "a.wav"; } },
        ExportTarget { "its path through the data folder's parent", [](ArchiveFolders const& f) { return f.data / "Halvenor" / ".." / "Halvenor" / "MeetingAudio" / "a.wav"; } },
        ExportTarget { "a symbolic link to it", [](ArchiveFolders const& f) { return f.outside / "link-to-a.wav"; } },
        ExportTarget { "a hard link to it", [](ArchiveFolders const& f) { return f.outside / "hard-a.wav"; } }),
    [](auto const& instance) { return std::to_string(instance.index); });

// Exporting onto a file longer than the recording must leave exactly "recording", so no tail of
// the older content may survive the replacement.
TEST(ExportAudioFile, ReplacesTheDestinationWholeAndReportsWhatFailed)
{
    ArchiveFolders f;
    write_file(f.meetings / "a.wav", "recording");
    write_file(f.outside / "exists.wav", "an older export that is longer than the recording");

    ASSERT_TRUE(export_audio_file(f.meetings, "a.wav", f.outside / "new.wav"));
    ASSERT_TRUE(export_audio_file(f.meetings, "a.wav", f.outside / "exists.wav"));
    EXPECT_EQ(read_file(f.outside / "new.wav"), "recording");
    EXPECT_EQ(read_file(f.outside / "exists.wav"), "recording");
    EXPECT_EQ(names_in(f.outside), (std::vector<std::string> { "exists.wav", "new.wav" }));

    // A missing source is fileNotFound, with the bare name as its detail.
    auto missing = export_audio_file(f.meetings, "gone.wav", f.outside / "x.wav");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), app_error_with_detail("fileNotFound", "Cet audio n’est plus sur ce poste.", "gone.wav"));

    fs::path const nowhere = f.outside / "no-such-folder" / "x.wav";
    auto unreachable = export_audio_file(f.meetings, "a.wav", nowhere);
    ASSERT_FALSE(unreachable);
    EXPECT_EQ(unreachable.error().code, "meetingAudioStoreFailed");
    // The destination's parent is missing; the detail joins the path, the failing step and the
    // system's error text.
    EXPECT_EQ(unreachable.error().detail, nowhere.string() + " : open folder: No such file or directory");

    fs::create_directory(f.outside / "a-folder");
    auto onto_folder = export_audio_file(f.meetings, "a.wav", f.outside / "a-folder");
    ASSERT_FALSE(onto_folder);
    EXPECT_EQ(onto_folder.error().code, "meetingAudioStoreFailed");
    // The refused export left the folder standing where it was.
    EXPECT_TRUE(fs::is_directory(f.outside / "a-folder"));

    // Destinations must be absolute; a relative one is refused before anything is opened.
    auto relative = export_audio_file(f.meetings, "a.wav", "x.wav");
    ASSERT_FALSE(relative);
    EXPECT_EQ(relative.error().detail, "x.wav : not an absolute path");

    // No temporary file is left beside any destination.
    EXPECT_EQ(names_in(f.outside), (std::vector<std::string> { "a-folder", "exists.wav", "new.wav" }));
}

// The content is built with an explicit length of 12 so the embedded zero bytes and "WAVE" after
// them are kept and must come back unchanged.
TEST(ReadAudioFile, AnswersTheBytesOrWhyNot)
{
    ArchiveFolders f;
    std::string const content("RIFF\0\0\0\0WAVE", 12);
    write_file(f.dictations / "a.wav", content);
    auto bytes = read_audio_file(f.dictations, "a.wav");
    ASSERT_TRUE(bytes);
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), content);

    // After removal the same read reports fileNotFound with the name as detail.
    ASSERT_TRUE(remove_audio_file(f.dictations, "a.wav"));
    auto removed = read_audio_file(f.dictations, "a.wav");
    ASSERT_FALSE(removed);
    EXPECT_EQ(removed.error(), app_error_with_detail("fileNotFound", "Cet audio n’est plus sur ce poste.", "a.wav"));
}

}

// With the program's Halvenor folder replaced by a link to a folder outside
// the data folder, the archives there are neither listed, read nor emptied.
TEST(ArchiveFolders, ALinkedHalvenorFolderKeepsEveryArchiveCommandInside)
{
    TempFolder temp;
    fs::path const data = temp.path / "data";
    fs::path const elsewhere = temp.path / "elsewhere";
    for (char const* archive : { "MeetingAudio", "DictationAudio" }) {
        fs::create_directories(elsewhere / archive);
        write_file(elsewhere / archive / "a.wav", "theirs");
    }
    fs::create_directories(data);
    fs::create_directory_symlink(elsewhere, data / "Halvenor");
    // One error value is expected from every command on both archives.
    AppError const refused = app_error("meetingAudioOutsideDirectory", "Le dossier des enregistrements ne peut pas être un lien.");

    for (Archive archive : { Archive::Meetings, Archive::Dictations }) {
        fs::path const folder = archive_folder(data, archive).value();
        EXPECT_EQ(list_audio_files(folder).error(), refused);
        EXPECT_EQ(read_audio_file(folder, "a.wav").error(), refused);
        EXPECT_EQ(audio_file_exists(folder, "a.wav").error(), refused);
        EXPECT_EQ(remove_audio_file(folder, "a.wav").error(), refused);
        // A zero age with the current time would make any file old enough to purge, so the
        // untouched outside folders show the purge never went through the link.
        EXPECT_EQ(purge_audio_files(folder, std::chrono::seconds(0), std::chrono::system_clock::now()).error(), refused);
        EXPECT_EQ(ensure_audio_folder(folder).error(), refused);
    }
    // Its result is not checked; only the unchanged contents of elsewhere below matter.
    remove_archive_leftovers(data);
    for (char const* archive : { "MeetingAudio", "DictationAudio" })
        EXPECT_EQ(names_in(elsewhere / archive), std::vector<std::string> { "a.wav" }) << archive;

    // Nothing is made through a link to a place that has no archive yet.
    fs::remove(data / "Halvenor");
    fs::create_directories(temp.path / "empty");
    fs::create_directory_symlink(temp.path / "empty", data / "Halvenor");
    // Through a link to an empty folder, ensure refuses instead of creating archive folders inside
    // it.
    EXPECT_EQ(ensure_audio_folder(archive_folder(data, Archive::Dictations).value()).error(), refused);
    EXPECT_TRUE(names_in(temp.path / "empty").empty());
}

// Halvenor swapped for a link to another folder and back, over and over,
// while the archive commands run: whatever a command checked, what it reads
// and removes is always inside the data folder.
TEST(ArchiveFolders, AHalvenorSwappedForALinkDuringTheCommandsNeverLetsThemOut)
{
    TempFolder temp;
    fs::path const data = temp.path / "data";
    fs::path const elsewhere = temp.path / "elsewhere";
    for (char const* archive : { "MeetingAudio", "DictationAudio" }) {
        fs::create_directories(data / "Halvenor" / archive);
        fs::create_directories(elsewhere / archive);
        write_file(elsewhere / archive / "a.wav", "theirs");
    }
    // The real folders, wherever the swap has put them.
    int const meetings = ::open((data / "Halvenor" / "MeetingAudio").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int const dictations = ::open((data / "Halvenor" / "DictationAudio").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(meetings, 0);
    ASSERT_GE(dictations, 0);
    // Writes "ours" through a descriptor of the real folder, so the file lands there wherever the
    // rename loop has moved that folder.
    auto plant = [](int folder) {
        int const fd = ::openat(folder, "a.wav", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, "ours", 4), 4);
        ::close(fd);
    };

    std::atomic<bool> stop = false;
    // Repeatedly moves the real Halvenor aside, puts a link to elsewhere in its place, removes the
    // link and moves the real folder back. When the first rename fails the loop retries, and it
    // runs until stop is set.
    std::thread swapper([&] {
        fs::path const halvenor = data / "Halvenor";
        fs::path const stash = data / "stash";
        while (!stop) {
            if (::rename(halvenor.c_str(), stash.c_str()) != 0)
                continue;
            (void)::symlink(elsewhere.c_str(), halvenor.c_str());
            (void)::unlink(halvenor.c_str());
            (void)::rename(stash.c_str(), halvenor.c_str());
        }
    });
    // Counts removals that succeeded. The count is only printed and is not asserted, since the
    // timing of each swap varies from run to run.
    int removed = 0;
    auto const until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (std::chrono::steady_clock::now() < until) {
        plant(meetings);
        plant(dictations);
        for (Archive archive : { Archive::Meetings, Archive::Dictations }) {
            fs::path const folder = archive_folder(data, archive).value();
            // A read may fail while the folder is moved aside, but any read that succeeds must
            // return "ours"; "theirs" would mean the link had been followed.
            if (auto read = read_audio_file(folder, "a.wav"); read) {
                ASSERT_EQ(std::string(read->begin(), read->end()), "ours");
            }
            if (auto listed = list_audio_files(folder); listed) {
                // Only one file is ever planted, so a longer list would come from another folder.
                ASSERT_LE(listed->size(), 1U);
            }
            removed += remove_audio_file(folder, "a.wav") ? 1 : 0;
            // Planted again after the removal, so the purge that follows has a file to consider.
            plant(archive == Archive::Meetings ? meetings : dictations);
            (void)purge_audio_files(folder, std::chrono::seconds(0), std::chrono::system_clock::now());
        }
        // After each round the outside files must still read "theirs": none were removed or
        // overwritten through the link.
        ASSERT_EQ(read_file(elsewhere / "MeetingAudio" / "a.wav"), "theirs");
        ASSERT_EQ(read_file(elsewhere / "DictationAudio" / "a.wav"), "theirs");
    }
    stop = true;
    swapper.join();
    ::close(meetings);
    ::close(dictations);
    std::cout << "# " << removed << " removals went through\n";
}
