#include "text_files/text_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace tovrelin::text_files {

namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t pid = 4242;

class TextFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_folder = fs::temp_directory_path() / ("tovrelin-text-files-" + std::to_string(::getpid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
    }
    void TearDown() override { fs::remove_all(m_folder); }

    fs::path put(std::string const& name, std::string const& bytes)
    {
        fs::path path = m_folder / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    static std::string contents_of(fs::path const& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::vector<std::string> names() const
    {
        std::vector<std::string> found;
        for (auto const& entry : fs::directory_iterator(m_folder))
            found.push_back(entry.path().filename().string());
        std::sort(found.begin(), found.end());
        return found;
    }

    fs::path m_folder;
    TemporaryCounter m_counter;
};

}

TEST_F(TextFiles, ReadsUpToTheLimitAndRefusesOneByteMore)
{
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
    EXPECT_EQ(read_text_file_blocking(m_folder).error(), app_error_with_detail("pathNotAFile", "Le chemin n'est pas un fichier", m_folder.string()));
    fs::path invalid = put("latin1.txt", "caf\xe9");
    EXPECT_EQ(read_text_file_blocking(invalid).error(), app_error_with_detail("fileNotUtf8", "Le fichier n'est pas encodé en UTF-8.", invalid.string()));
}

TEST_F(TextFiles, KeepsAByteOrderMarkAsText)
{
    auto read = read_text_file_blocking(put("bom.txt", "\xEF\xBB\xBF{}"));
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, "\xEF\xBB\xBF{}");
}

TEST_F(TextFiles, WritesUpToTheLimitAndTouchesNothingOneByteMore)
{
    fs::path target = put("library.json", "old");
    std::string at_limit(text_file_limit_bytes, 'b');
    ASSERT_TRUE(write_text_file_atomic(target, at_limit, m_counter, pid));
    EXPECT_EQ(fs::file_size(target), text_file_limit_bytes);

    auto refused = write_text_file_atomic(target, at_limit + "b", m_counter, pid);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), app_error_with_detail("textContentTooLarge", "Contenu trop volumineux, la limite est de 64 Mio.", "67108865 octets, la limite est de 67108864 octets"));
    EXPECT_EQ(fs::file_size(target), text_file_limit_bytes);
    EXPECT_EQ(names(), std::vector<std::string> { "library.json" });
}

TEST_F(TextFiles, CreatesReplacesAndEmptiesWithoutLeavingTemporaryFiles)
{
    fs::path target = m_folder / "notes.txt";
    ASSERT_TRUE(write_text_file_atomic(target, "première", m_counter, pid));
    EXPECT_EQ(contents_of(target), "première");
    ASSERT_TRUE(write_text_file_atomic(target, "seconde", m_counter, pid));
    EXPECT_EQ(contents_of(target), "seconde");
    ASSERT_TRUE(write_text_file_atomic(target, "", m_counter, pid));
    EXPECT_EQ(contents_of(target), "");
    EXPECT_EQ(names(), std::vector<std::string> { "notes.txt" });
}

TEST_F(TextFiles, TemporaryNamesCountEveryWriteAndAStaleOneIsReused)
{
    fs::path target = m_folder / "a.txt";
    EXPECT_EQ(temporary_path_for(target, pid, 7), m_folder / ".a.txt.4242.7.tmp");
    EXPECT_EQ(temporary_path_for("a.txt", pid, 0), fs::path(".") / ".a.txt.4242.0.tmp");
    EXPECT_EQ(temporary_path_for(m_folder / "caf\xe9", pid, 0), m_folder / ".fichier.4242.0.tmp");

    put(".a.txt.4242.0.tmp", "stale and much longer than the new contents");
    ASSERT_TRUE(write_text_file_atomic(target, "new", m_counter, pid));
    EXPECT_EQ(contents_of(target), "new");
    // A failed write takes its number too.
    EXPECT_FALSE(write_text_file_atomic(m_folder / "missing" / "b.txt", "x", m_counter, pid));
    EXPECT_EQ(m_counter.take(), 2u);
}

TEST_F(TextFiles, AMissingFolderFailsAtTheTemporaryFile)
{
    auto failed = write_text_file_atomic(m_folder / "missing" / "b.txt", "x", m_counter, pid);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().code, "temporaryFileCreateFailed");
    EXPECT_EQ(failed.error().message, "Impossible de créer le fichier temporaire");
    EXPECT_EQ(failed.error().detail.value().rfind((m_folder / "missing" / ".b.txt.4242.0.tmp").string() + " : ", 0), 0u);
}

// rename cannot put a file over a folder: the folder and what it holds stay,
// and the new contents stay in the temporary file the error names.
TEST_F(TextFiles, AFailedRenameKeepsTheTargetAndTheNewContents)
{
    fs::path target = m_folder / "saved";
    fs::create_directories(target);
    put("saved/inside.txt", "old");

    auto failed = write_text_file_atomic(target, "new contents", m_counter, pid);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().code, "fileReplaceFailed");
    EXPECT_EQ(failed.error().message, "Impossible de remplacer le fichier");
    fs::path kept = m_folder / ".saved.4242.0.tmp";
    std::string const& detail = failed.error().detail.value();
    EXPECT_EQ(detail.rfind(target.string() + " : ", 0), 0u) << detail;
    EXPECT_NE(detail.find(kept.string()), std::string::npos) << detail;
    EXPECT_EQ(contents_of(target / "inside.txt"), "old");
    EXPECT_EQ(contents_of(kept), "new contents");
}

TEST_F(TextFiles, AReplacedFileKeepsItsPermissionBits)
{
    fs::path target = put("backup.json", "old");
    ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
    ASSERT_TRUE(write_text_file_atomic(target, "new", m_counter, pid));
    struct stat facts {};
    ASSERT_EQ(::stat(target.c_str(), &facts), 0);
    EXPECT_EQ(facts.st_mode & 07777, 0600u);

    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    ASSERT_TRUE(write_text_file_atomic(target, "newer", m_counter, pid));
    ASSERT_EQ(::stat(target.c_str(), &facts), 0);
    EXPECT_EQ(facts.st_mode & 07777, 0640u);
}

}
