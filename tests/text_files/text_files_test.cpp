/*
 * Tests reading and atomically writing text files in a fresh temporary folder for each test. The
 * checks cover the 67108864-byte limit on both sides, refusals whose error codes and French
 * messages name the path, and writes that leave no temporary file behind. They also check that
 * writes keep the target's permission bits and keep the new contents when the final rename fails.
 * Two tests fork a Meddler that keeps planting links and FIFOs, or swapping the target, for three
 * seconds while the parent writes or reads in a loop; every call must still answer, and no planted
 * entry may be written through.
 */
#include "text_files/text_files.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tovrelin::text_files {

namespace fs = std::filesystem;

namespace {

// A second process that runs `body` until the test ends, however it ends.
class Meddler {
public:
    // Forks; the child runs body and leaves through _exit, so it never returns into the test
    // framework or runs the parent's exit handlers. A failed fork leaves m_pid negative, which
    // started() reports as false.
    template<typename Body>
    explicit Meddler(Body body)
        : m_pid(::fork())
    {
        if (m_pid == 0) {
            body();
            ::_exit(0);
        }
    }
    // Copying is deleted so that only one object kills and reaps the child.
    Meddler(Meddler const&) = delete;
    Meddler& operator=(Meddler const&) = delete;
    // SIGKILL cannot be caught, so the endless bodies below stop, and waitpid then reaps the child
    // so that it does not outlive the test as a zombie.
    ~Meddler()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    bool started() const { return m_pid > 0; }

private:
    // Zero in the child, the child's pid in the parent, negative when fork failed.
    pid_t m_pid;
};

class TextFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id and the test name keep parallel runs and separate tests out of each
        // other's folders; leftovers from an earlier run are removed first.
        m_folder = fs::temp_directory_path() / ("tovrelin-text-files-" + std::to_string(::getpid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
    }
    void TearDown() override { fs::remove_all(m_folder); }

    fs::path put(std::string const& name, std::string const& bytes)
    {
        fs::path path = m_folder / name;
        // The temporary stream is flushed and closed at the end of this statement, before the path
        // is handed back.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    static std::string contents_of(fs::path const& path)
    {
        std::ifstream in(path, std::ios::binary);
        // Reads raw bytes without newline translation; a missing file gives an empty string,
        // because the failed stream yields no characters.
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::vector<std::string> names() const
    {
        std::vector<std::string> found;
        for (auto const& entry : fs::directory_iterator(m_folder))
            found.push_back(entry.path().filename().string());
        // Directory order is unspecified, so the names are sorted to compare them with a fixed
        // list.
        std::sort(found.begin(), found.end());
        return found;
    }

    fs::path m_folder;
};

}

TEST_F(TextFiles, ReadsUpToTheLimitAndRefusesOneByteMore)
{
    // A file of exactly text_file_limit_bytes is read; one byte more is refused, with both byte
    // counts in the detail.
    std::string at_limit(text_file_limit_bytes, 'a');
    auto read = read_text_file_blocking(put("limit.txt", at_limit));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->size(), text_file_limit_bytes);

    auto refused = read_text_file_blocking(put("over.txt", at_limit + "a"));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), app_error_with_detail("fileTooLarge", "Fichier trop volumineux, la limite est de 64 Mio.", "67108865 octets, la limite est de 67108864 octets"));
}

TEST_F(TextFiles, ReadRefusalsNameThePath)
{
    fs::path missing = m_folder / "absent.txt";
    EXPECT_EQ(read_text_file_blocking(missing).error(), app_error_with_detail("fileNotFound", "Fichier introuvable", missing.string()));
    // A folder is refused as not a file, and the Latin-1 bytes in latin1.txt as not UTF-8; each
    // detail is the path.
    EXPECT_EQ(read_text_file_blocking(m_folder).error(), app_error_with_detail("pathNotAFile", "Le chemin n'est pas un fichier", m_folder.string()));
    fs::path invalid = put("latin1.txt", "caf\xe9");
    EXPECT_EQ(read_text_file_blocking(invalid).error(), app_error_with_detail("fileNotUtf8", "Le fichier n'est pas encodé en UTF-8.", invalid.string()));
}

TEST_F(TextFiles, KeepsAByteOrderMarkAsText)
{
    // The byte-order mark comes back as part of the text rather than being stripped.
    auto read = read_text_file_blocking(put("bom.txt", "\xEF\xBB\xBF{}"));
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, "\xEF\xBB\xBF{}");
}

TEST_F(TextFiles, WritesUpToTheLimitAndTouchesNothingOneByteMore)
{
    fs::path target = put("library.json", "old");
    std::string at_limit(text_file_limit_bytes, 'b');
    ASSERT_TRUE(write_text_file_atomic(target, at_limit));
    EXPECT_EQ(fs::file_size(target), text_file_limit_bytes);

    // One byte over the limit is refused before anything is written: the earlier file keeps its
    // size and no temporary file remains beside it.
    auto refused = write_text_file_atomic(target, at_limit + "b");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), app_error_with_detail("textContentTooLarge", "Contenu trop volumineux, la limite est de 64 Mio.", "67108865 octets, la limite est de 67108864 octets"));
    EXPECT_EQ(fs::file_size(target), text_file_limit_bytes);
    EXPECT_EQ(names(), std::vector<std::string> { "library.json" });
}

TEST_F(TextFiles, CreatesReplacesAndEmptiesWithoutLeavingTemporaryFiles)
{
    fs::path target = m_folder / "notes.txt";
    ASSERT_TRUE(write_text_file_atomic(target, "première"));
    EXPECT_EQ(contents_of(target), "première");
    ASSERT_TRUE(write_text_file_atomic(target, "seconde"));
    EXPECT_EQ(contents_of(target), "seconde");
    // An empty write still replaces the file, which then exists with zero bytes.
    ASSERT_TRUE(write_text_file_atomic(target, ""));
    EXPECT_EQ(contents_of(target), "");
    EXPECT_EQ(names(), std::vector<std::string> { "notes.txt" });
}

// Another user of a shared folder plants links to a file of theirs and FIFOs
// under every name a temporary file could be given by a guess; the writes go
// on answering, through none of them.
TEST_F(TextFiles, WritesNeverGoThroughALinkOrAFifoPlantedInTheFolder)
{
    fs::path const outside = m_folder / "outside";
    fs::create_directories(outside);
    fs::path const victim = outside / "victim.txt";
    std::ofstream(victim) << "theirs";
    // The 0600 mode is checked again at the end to show that no write changed the victim's
    // permissions through a link.
    ASSERT_EQ(::chmod(victim.c_str(), 0600), 0);
    fs::path const shared = m_folder / "shared";
    fs::create_directories(shared);
    fs::path const target = shared / "notes.txt";

    Meddler const planter([&] {
        for (std::uint64_t round = 0;; ++round) {
            // Inside the child, getpid is the child's own pid and getppid is the test process, so
            // names built from either pid are guessed.
            for (int pid : { int(::getpid()), int(::getppid()) }) {
                for (int n = 0; n < 64; ++n) {
                    fs::path const guess = shared / (".notes.txt." + std::to_string(pid) + "." + std::to_string(n) + ".tmp");
                    ::unlink(guess.c_str());
                    // (round + n) % 2 flips every round, so each guessed name alternates between a
                    // link to the victim and a FIFO.
                    if ((round + n) % 2 == 0)
                        (void)::symlink(victim.c_str(), guess.c_str());
                    else
                        (void)::mkfifo(guess.c_str(), 0666);
                }
            }
        }
    });
    ASSERT_TRUE(planter.started());

    int answered = 0;
    auto const end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    // Each write must succeed and read back its own contents; after the loop the victim must still
    // hold its text and its mode.
    while (std::chrono::steady_clock::now() < end) {
        std::string const contents = "version " + std::to_string(answered);
        auto written = write_text_file_atomic(target, contents);
        ASSERT_TRUE(written) << written.error().detail.value_or("");
        ++answered;
        EXPECT_EQ(contents_of(target), contents);
    }

    EXPECT_GT(answered, 0);
    EXPECT_EQ(contents_of(victim), "theirs");
    struct stat facts {};
    ASSERT_EQ(::stat(victim.c_str(), &facts), 0);
    EXPECT_EQ(facts.st_mode & 07777, 0600u);
}

// The path is swapped between a file, a FIFO and a link to a FIFO while it
// is read; every read answers with the file's text or a refusal.
TEST_F(TextFiles, EveryReadAnswersWhileThePathIsSwappedWithAFifoOrALink)
{
    fs::path const target = m_folder / "swapped.txt";
    fs::path const file = put("file.txt", "le texte");
    fs::path const fifo = m_folder / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    Meddler const swapper([&] {
        fs::path const staged = m_folder / "staged";
        // Each round stages a hard link to the file, a hard link to the FIFO or a symbolic link to
        // the FIFO, and rename swaps it onto the target in one step. Before the first rename the
        // target is absent, which is why fileNotFound is an accepted answer.
        for (std::uint64_t round = 0;; ++round) {
            ::unlink(staged.c_str());
            switch (round % 3) {
            case 0:
                (void)::link(file.c_str(), staged.c_str());
                break;
            case 1:
                (void)::link(fifo.c_str(), staged.c_str());
                break;
            default:
                (void)::symlink(fifo.c_str(), staged.c_str());
                break;
            }
            (void)::rename(staged.c_str(), target.c_str());
        }
    });
    ASSERT_TRUE(swapper.started());

    std::map<std::string, int> answers;
    auto const end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (std::chrono::steady_clock::now() < end) {
        auto read = read_text_file_blocking(target);
        if (read) {
            // A successful read must never return anything but the file's text, even when the path
            // changed during the read.
            EXPECT_EQ(*read, "le texte");
        }
        // Refusals are counted by error code, so an unexpected code is printed below with how
        // often it came.
        ++answers[read ? "text" : read.error().code];
    }

    for (auto const& [answer, count] : answers)
        EXPECT_TRUE(answer == "text" || answer == "pathNotAFile" || answer == "fileNotFound") << answer << " × " << count;
    // At least one read must have reached the file or refused a FIFO or link, so a run where the
    // target never existed fails.
    EXPECT_GT(answers["text"] + answers["pathNotAFile"], 0);
}

TEST_F(TextFiles, AMissingFolderFailsAtTheTemporaryFile)
{
    // The parent folder does not exist, so creating the temporary file beside the target fails;
    // the detail starts with that folder's path and " : ".
    auto failed = write_text_file_atomic(m_folder / "missing" / "b.txt", "x");
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().code, "temporaryFileCreateFailed");
    EXPECT_EQ(failed.error().message, "Impossible de créer le fichier temporaire");
    EXPECT_EQ(failed.error().detail.value().rfind((m_folder / "missing").string() + " : ", 0), 0u);
}

// rename cannot put a file over a folder: the folder and what it holds stay,
// and the new contents stay in the temporary file the error names.
TEST_F(TextFiles, AFailedRenameKeepsTheTargetAndTheNewContents)
{
    // The target is a non-empty folder, so the temporary file can be created beside it but not
    // renamed over it.
    fs::path target = m_folder / "saved";
    fs::create_directories(target);
    put("saved/inside.txt", "old");

    auto failed = write_text_file_atomic(target, "new contents");
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().code, "fileReplaceFailed");
    EXPECT_EQ(failed.error().message, "Impossible de remplacer le fichier");
    std::string const& detail = failed.error().detail.value();
    EXPECT_EQ(detail.rfind(target.string() + " : ", 0), 0u) << detail;
    std::string const marker = " ; le nouveau contenu est conservé dans ";
    ASSERT_NE(detail.find(marker), std::string::npos) << detail;
    // The kept file's path is everything after the marker; it lies in the target's parent folder
    // and holds the new contents.
    fs::path const kept = detail.substr(detail.find(marker) + marker.size());
    EXPECT_EQ(kept.parent_path(), m_folder);
    EXPECT_EQ(contents_of(target / "inside.txt"), "old");
    EXPECT_EQ(contents_of(kept), "new contents");
}

TEST_F(TextFiles, AReplacedFileKeepsItsPermissionBits)
{
    fs::path target = put("backup.json", "old");
    ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
    ASSERT_TRUE(write_text_file_atomic(target, "new"));
    struct stat facts {};
    ASSERT_EQ(::stat(target.c_str(), &facts), 0);
    EXPECT_EQ(facts.st_mode & 07777, 0600u);

    // A second, different mode shows that the bits come from the file being replaced rather than
    // from a fixed value.
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    ASSERT_TRUE(write_text_file_atomic(target, "newer"));
    ASSERT_EQ(::stat(target.c_str(), &facts), 0);
    EXPECT_EQ(facts.st_mode & 07777, 0640u);
}

}
