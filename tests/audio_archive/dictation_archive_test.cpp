/*
 * Tests the dictation archive's file operations directly on temporary folders: save_dictation_wav
 * writing a WAV named after an id, and purge_audio_files removing recordings by age and answering
 * the names it keeps. Expected bytes come from the same encode_wav_pcm16 the feature uses, so
 * comparisons are byte for byte. Several cases plant symbolic links, either as the target file or
 * as the folder itself, and check that the link and whatever it points to stay untouched.
 */
#include "audio_archive/dictation_archive.h"

#include "archive_fixture.h"
#include "audio/wav.h"

#include <gtest/gtest.h>

using namespace tovrelin;
using namespace tovrelin::audio_archive;
using namespace tovrelin::audio_archive::testing_support;
using namespace std::chrono_literals;

namespace {

// Covers zero, plus and minus one and both int16 extremes, so a clipping or sign error in encoding
// would change the bytes.
std::vector<std::int16_t> const samples { 0, 1, -1, 32767, -32768, 1234 };

// read_file answers a string, so the encoded bytes are turned into one for comparison.
std::string wav_of(std::vector<std::int16_t> const& pcm)
{
    auto bytes = audio::encode_wav_pcm16(pcm).value();
    return std::string(bytes.begin(), bytes.end());
}

TEST(SaveDictationWav, CreatesTheFolderAndReplacesARecordingOfTheSameName)
{
    TempFolder temp;
    // None of these folders exist yet; saving must create the whole chain.
    fs::path const folder = temp.path / "data" / "Halvenor" / "DictationAudio";
    auto saved = save_dictation_wav(folder, "entry-1", samples);
    ASSERT_TRUE(saved) << saved.error().debug();
    EXPECT_EQ(*saved, "entry-1.wav");
    std::string const written = read_file(folder / "entry-1.wav").value();
    // Header plus two bytes per sample: six samples give the header size plus 12.
    EXPECT_EQ(written.size(), audio::wav_header_size + samples.size() * 2);
    EXPECT_EQ(written, wav_of(samples));

    std::vector<std::int16_t> const other { 7, 7, 7 };
    ASSERT_TRUE(save_dictation_wav(folder, "entry-1", other));
    EXPECT_EQ(read_file(folder / "entry-1.wav"), wav_of(other));
    // Replacing leaves one file, with no staged copy beside it.
    EXPECT_EQ(names_in(folder), std::vector<std::string> { "entry-1.wav" });
    // Once the bits beyond the permission set are masked out, only owner read and write remain.
    EXPECT_EQ(fs::status(folder / "entry-1.wav").permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

TEST(SaveDictationWav, AnInvalidIdCreatesNothing)
{
    TempFolder temp;
    fs::path const folder = temp.path / "data" / "Halvenor" / "DictationAudio";
    auto refused = save_dictation_wav(folder, "a:b", samples);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, "meetingAudioNameRejected");
    EXPECT_EQ(refused.error().detail, "« a:b.wav » : caractère interdit ':'");
    // The name is checked before any folder is made, so not even the data folder appears.
    EXPECT_FALSE(fs::exists(temp.path / "data"));
    EXPECT_EQ(save_dictation_wav(folder, "../../escape", samples).error().code, "meetingAudioNameRejected");
}

TEST(SaveDictationWav, APlantedLinkIsLeftUntouched)
{
    ArchiveFolders f;
    write_file(f.outside / "precious.txt", "precious");
    // A link to a real file and a dangling link sit where the two saves will write.
    fs::create_symlink(f.outside / "precious.txt", f.dictations / "entry.wav");
    fs::create_symlink(f.outside / "absent.txt", f.dictations / "dangling.wav");

    for (char const* id : { "entry", "dangling" }) {
        auto refused = save_dictation_wav(f.dictations, id, samples);
        ASSERT_FALSE(refused) << id;
        EXPECT_EQ(refused.error().code, "meetingAudioStoreFailed");
        // The detail names the file under the canonical folder path, then the refusal reason.
        EXPECT_EQ(refused.error().detail, (fs::canonical(f.dictations) / (std::string(id) + ".wav")).string() + " : " + id + ".wav is a symbolic link, left as it is");
    }
    EXPECT_EQ(read_file(f.outside / "precious.txt"), "precious");
    // Writing through the dangling link would have created this file.
    EXPECT_FALSE(fs::exists(f.outside / "absent.txt"));
    EXPECT_EQ(fs::read_symlink(f.dictations / "entry.wav"), f.outside / "precious.txt");
    EXPECT_EQ(names_in(f.dictations), (std::vector<std::string> { "dangling.wav", "entry.wav" }));
    EXPECT_EQ(names_in(f.outside), std::vector<std::string> { "precious.txt" });
}

TEST(SaveDictationWav, AFolderThatIsALinkIsRefused)
{
    ArchiveFolders f;
    fs::remove(f.dictations);
    fs::create_directory_symlink(f.outside, f.dictations);
    auto refused = save_dictation_wav(f.dictations, "entry", samples);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), app_error("meetingAudioOutsideDirectory", "Le dossier des enregistrements ne peut pas être un lien."));
    EXPECT_TRUE(names_in(f.outside).empty());
}

// Files dated relative to one clock reading, so the age boundaries are exact.
struct PurgeScene {
    ArchiveFolders f;
    // Taken once; each file's time is set as an offset from this instant, and the same instant is
    // passed to the purge as now.
    std::chrono::system_clock::time_point const now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());

    void file(std::string const& name, std::chrono::system_clock::duration age)
    {
        write_file(f.dictations / name, "x");
        fs::last_write_time(f.dictations / name, std::chrono::file_clock::from_sys(now - age));
    }
};

struct PurgeCase {
    char const* label;
    // No value means recordings are kept forever.
    std::optional<std::chrono::seconds> max_age;
    std::vector<std::string> kept;
};

void PrintTo(PurgeCase const& c, std::ostream* out)
{
    *out << c.label;
}

class PurgeByAge : public testing::TestWithParam<PurgeCase> {};

TEST_P(PurgeByAge, RemovesWhatIsOldEnoughAndAnswersTheRest)
{
    PurgeScene scene;
    scene.file("exactly-a-day.wav", 24h);
    scene.file("a-day-less-a-millisecond.wav", 24h - 1ms);
    scene.file("a-week.wav", 7 * 24h);
    scene.file("from-the-future.wav", -1h);
    scene.file("CON.wav", 30 * 24h);
    scene.file("capitals.WAV", 30 * 24h);
    scene.file("notes.txt", 30 * 24h);

    auto kept = purge_audio_files(scene.f.dictations, GetParam().max_age, scene.now);
    ASSERT_TRUE(kept) << kept.error().debug();
    EXPECT_EQ(*kept, GetParam().kept);
    // The reserved name cannot be removed, and other extensions are never touched.
    for (char const* untouched : { "CON.wav", "capitals.WAV", "notes.txt" })
        EXPECT_TRUE(fs::exists(scene.f.dictations / untouched)) << untouched;
    for (auto const& name : *kept)
        EXPECT_TRUE(fs::exists(scene.f.dictations / name)) << name;
}

// Kept names come back sorted and include CON.wav, which is never removed, while capitals.WAV and
// notes.txt never appear; zero removes even the file dated an hour ahead, and a day removes
// exactly-a-day and a-week but keeps the one a millisecond short and the future one.
INSTANTIATE_TEST_SUITE_P(Cases, PurgeByAge,
    testing::Values(
        PurgeCase { "forever keeps every recording", std::nullopt, { "CON.wav", "a-day-less-a-millisecond.wav", "a-week.wav", "exactly-a-day.wav", "from-the-future.wav" } },
        PurgeCase { "zero removes every recording it can", 0s, { "CON.wav" } },
        PurgeCase { "a day removes what is a day old or more", 86'400s, { "CON.wav", "a-day-less-a-millisecond.wav", "from-the-future.wav" } },
        PurgeCase { "thirty days keeps all but the reserved", 2'592'000s, { "CON.wav", "a-day-less-a-millisecond.wav", "a-week.wav", "exactly-a-day.wav", "from-the-future.wav" } }),
    [](auto const& instance) { return std::to_string(instance.index); });

TEST(PurgeDictationAudio, MissingFolderAnswersNothingAndStaysMissing)
{
    TempFolder temp;
    fs::path const folder = temp.path / "data" / "Halvenor" / "DictationAudio";
    // A missing folder is not an error: the answer is an empty list and nothing is created.
    EXPECT_EQ(purge_audio_files(folder, 0s, std::chrono::system_clock::now()).value(), std::vector<std::string>());
    EXPECT_FALSE(fs::exists(temp.path / "data"));
}

TEST(PurgeDictationAudio, AFolderThatIsALinkIsRefusedAndNothingIsListedOrRemoved)
{
    ArchiveFolders f;
    fs::remove(f.dictations);
    fs::create_directory_symlink(f.outside, f.dictations);
    write_file(f.outside / "b.wav", "x");
    write_file(f.outside / "a.wav", "x");
    auto purged = purge_audio_files(f.dictations, 0s, std::chrono::system_clock::now());
    ASSERT_FALSE(purged);
    EXPECT_EQ(purged.error(), app_error("meetingAudioOutsideDirectory", "Le dossier des enregistrements ne peut pas être un lien."));
    // Both files behind the link are still there.
    EXPECT_EQ(names_in(f.outside), (std::vector<std::string> { "a.wav", "b.wav" }));
}

}
