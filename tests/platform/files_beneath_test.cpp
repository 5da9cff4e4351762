/*
 * Tests the platform helpers that confine file access to a data folder. read_file_beneath,
 * open_file_beneath and replace_file_beneath must refuse links, special files and paths that climb
 * out, and must leave a file planted outside untouched. Folder gives each test a fresh temporary
 * tree, with root() and outside() side by side, removed on destruction. Further tests check that
 * atomic writes use close-on-exec temporaries and that a writer killed mid-write leaves a whole
 * file plus only temporaries remove_leftover_temporaries sweeps. ensure_private_folder must accept
 * only an owned 0700 folder that is not a link.
 */
#include "platform/atomic_file.h"
#include "platform/files_beneath.h"
#include "platform/linux/posix_file_steps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <iterator>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace tovrelin::platform;
namespace fs = std::filesystem;

namespace {

struct Folder {
    // mkdtemp creates a unique folder and fills in the XXXXXX in place, so pattern must be a
    // writable buffer; data and elsewhere are then made inside it.
    Folder()
    {
        std::string pattern = (fs::temp_directory_path() / "tovrelin-beneath-XXXXXX").string();
        path = ::mkdtemp(pattern.data());
        fs::create_directories(root());
        fs::create_directories(outside());
    }
    ~Folder() { fs::remove_all(path); }

    fs::path root() const { return path / "data"; }
    fs::path outside() const { return path / "elsewhere"; }

    // Binary mode keeps the bytes exactly as given; the temporary stream is flushed and closed at
    // the end of the statement.
    static void write(fs::path const& file, std::string const& content) { std::ofstream(file, std::ios::binary) << content; }
    static std::string read(fs::path const& file)
    {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Sorted so that comparisons do not depend on directory order.
    static std::vector<std::string> names(fs::path const& folder)
    {
        std::vector<std::string> out;
        for (auto const& entry : fs::directory_iterator(folder))
            out.push_back(entry.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }

    fs::path path;
};

std::span<std::uint8_t const> bytes_of(std::string const& text)
{
    // A view over the string's bytes, valid only while text lives; callers pass it straight into
    // the call, so the temporary string outlives it.
    return { reinterpret_cast<std::uint8_t const*>(text.data()), text.size() };
}

// A character device like /dev/null. Making one needs privileges the tests
// have here; elsewhere a FIFO stands in (refused the same way).
void make_device(fs::path const& path)
{
    // A failing ASSERT here only returns from this helper, not from the test that called it.
    if (::mknod(path.c_str(), S_IFCHR | 0600, makedev(1, 3)) != 0) {
        ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    }
}

// What is planted at Halvenor/library.json (or on the way to it) inside the
// data folder; the real file "secret" lies outside it.
struct PlantCase {
    // name labels the case, plant builds what lies at or on the way to Halvenor/library.json, and
    // error is the errno all three functions must report.
    char const* name;
    std::function<void(Folder const&)> plant;
    int error;
};

void PrintTo(PlantCase const& value, std::ostream* out)
{
    *out << value.name;
}

class Planted : public testing::TestWithParam<PlantCase> {
protected:
    void SetUp() override
    {
        // The secret is written before plant runs, so the links planted to it point at a real
        // file.
        Folder::write(m_folder.outside() / "library.json", "secret");
        GetParam().plant(m_folder);
    }
    Folder m_folder;
};

TEST_P(Planted, NeitherReadNorWrittenThrough)
{
    fs::path const relative = "Halvenor/library.json";
    // The cap of 1 << 20 bytes is far above the secret's six bytes, so a refusal can only come
    // from what was planted.
    auto read = read_file_beneath(m_folder.root(), relative, 1 << 20);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().error, GetParam().error) << read.error().text;
    auto opened = open_file_beneath(m_folder.root(), relative);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().error, GetParam().error) << opened.error().text;

    // The write must fail with the same error and must neither change the outside file nor leave a
    // temporary next to it.
    auto written = replace_file_beneath(m_folder.root(), relative, bytes_of("new"));
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().error, GetParam().error) << written.error().text;
    EXPECT_EQ(Folder::read(m_folder.outside() / "library.json"), "secret");
    EXPECT_EQ(Folder::names(m_folder.outside()), std::vector<std::string> { "library.json" });
}

// A link anywhere on the path, absolute or relative, gives ELOOP. A FIFO, a device or a folder
// where the file should be gives EINVAL. A file where a folder should be gives ENOTDIR.
INSTANTIATE_TEST_SUITE_P(Cases, Planted, testing::Values(PlantCase { "file_is_a_link_out", [](Folder const& f) {
        fs::create_directories(f.root() / "Halvenor");
        fs::create_symlink(f.outside() / "library.json", f.root() / "Halvenor/library.json"); }, ELOOP }, PlantCase { "folder_is_a_link_out", [](Folder const& f) { fs::create_directory_symlink(f.outside(), f.root() / "Halvenor"); }, ELOOP }, PlantCase { "folder_is_a_relative_link_out", [](Folder const& f) { fs::create_directory_symlink("../elsewhere", f.root() / "Halvenor"); }, ELOOP }, PlantCase { "file_is_a_fifo", [](Folder const& f) {
        fs::create_directories(f.root() / "Halvenor");
        ASSERT_EQ(::mkfifo((f.root() / "Halvenor/library.json").c_str(), 0600), 0); }, EINVAL }, PlantCase { "file_is_a_device", [](Folder const& f) {
        fs::create_directories(f.root() / "Halvenor");
        make_device(f.root() / "Halvenor/library.json"); }, EINVAL }, PlantCase { "file_is_a_folder", [](Folder const& f) { fs::create_directories(f.root() / "Halvenor/library.json"); }, EINVAL }, PlantCase { "folder_is_a_file", [](Folder const& f) { Folder::write(f.root() / "Halvenor", "x"); }, ENOTDIR }),
    [](auto const& case_info) { return std::string(case_info.param.name); });

TEST(FilesBeneath, ClimbingOutIsRefusedWhateverTheText)
{
    Folder f;
    Folder::write(f.outside() / "x.json", "secret");
    // Parent steps (even after a real step, as in a/../..), an absolute path, an empty path and
    // "." are all refused with EINVAL for reading, and the write must fail for each of them too.
    for (fs::path const& relative : { fs::path("../elsewhere/x.json"), fs::path("a/../../elsewhere/x.json"), f.outside() / "x.json", fs::path(""), fs::path(".") }) {
        auto read = read_file_beneath(f.root(), relative, 100);
        ASSERT_FALSE(read) << relative;
        EXPECT_EQ(read.error().error, EINVAL) << relative;
        EXPECT_FALSE(replace_file_beneath(f.root(), relative, bytes_of("new"))) << relative;
    }
    EXPECT_EQ(Folder::read(f.outside() / "x.json"), "secret");
}

TEST(FilesBeneath, WritesMakeTheirFoldersAndReadBack)
{
    Folder f;
    fs::path const root = f.root() / "fresh";
    // The first write creates Halvenor and deeper under a root that does not exist yet; the second
    // replaces the file.
    ASSERT_TRUE(replace_file_beneath(root, "Halvenor/deeper/s.json", bytes_of("one")));
    ASSERT_TRUE(replace_file_beneath(root, "Halvenor/deeper/s.json", bytes_of("two")));
    // Only s.json remains, so neither replacement left a temporary behind.
    EXPECT_EQ(Folder::names(root / "Halvenor/deeper"), std::vector<std::string> { "s.json" });
    // The created folder must be exactly 0700 and the file exactly 0600.
    EXPECT_EQ(fs::status(root / "Halvenor").permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(fs::status(root / "Halvenor/deeper/s.json").permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    // A cap of 3 equals the file size and is allowed. The "./" and "//" steps are accepted because
    // nothing in them climbs out.
    auto read = read_file_beneath(root, "./Halvenor//deeper/s.json", 3);
    ASSERT_TRUE(read) << read.error().text;
    EXPECT_EQ(std::string(read->begin(), read->end()), "two");
    auto opened = open_file_beneath(root, "Halvenor/deeper/s.json");
    ASSERT_TRUE(opened);
    EXPECT_EQ((*opened)->size(), 3u);

    // A cap one byte below the file's size gives EFBIG instead of a shortened read.
    auto longer = read_file_beneath(root, "Halvenor/deeper/s.json", 2);
    ASSERT_FALSE(longer);
    EXPECT_EQ(longer.error().error, EFBIG);
    // A missing file and a missing folder on the way both give ENOENT.
    EXPECT_EQ(read_file_beneath(root, "Halvenor/absent.json", 10).error().error, ENOENT);
    EXPECT_EQ(read_file_beneath(root, "Missing/absent.json", 10).error().error, ENOENT);
    // The data folder itself is the user's to place: a link to it is fine.
    fs::create_directory_symlink(root, f.path / "link-to-data");
    EXPECT_TRUE(read_file_beneath(f.path / "link-to-data", "Halvenor/deeper/s.json", 10));
}

TEST(AtomicWrites, TheirTemporaryFilesAreClosedOnExec)
{
    Folder f;
    auto folder = posix::open_folder(f.root(), false);
    ASSERT_TRUE(folder);
    auto temporary = posix::create_temporary(folder->get(), 0600);
    ASSERT_TRUE(temporary) << temporary.error().text;
    // FD_CLOEXEC keeps the temporary's descriptor out of any program started through exec while a
    // write is under way.
    int const flags = ::fcntl(temporary->fd.get(), F_GETFD);
    EXPECT_NE(flags & FD_CLOEXEC, 0);
    temporary->discard(folder->get());
}

// A writer killed while it writes leaves the old file whole and, at worst, a
// temporary file under the prefix that the start-up sweep removes.
TEST(AtomicWrites, AWriterKilledMidWriteLeavesTheOldFileAndNothingTheSweepKeeps)
{
    Folder f;
    fs::path const file = f.root() / "store.json";
    Folder::write(file, "old");
    Folder::write(f.root() / "user-file.txt", "kept");
    // The pipe tells the parent that the child has started. The child then rewrites 8 MiB in a
    // loop until it is killed, so the kill can land in the middle of a write.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t const child = ::fork();
    ASSERT_GE(child, 0);
    // The child never leaves this branch; only the SIGKILL below ends it.
    if (child == 0) {
        std::string const big(8 * 1024 * 1024, 'x');
        char const go = 1;
        (void)::write(ready[1], &go, 1);
        for (;;)
            (void)write_file_atomically(file, bytes_of(big));
    }
    char go = 0;
    ASSERT_EQ(::read(ready[0], &go, 1), 1);
    // Some writes are under way once a temporary file shows up or, where
    // temporary files have no name, once the first one was published.
    for (int i = 0; i < 2000; ++i) {
        std::error_code ec;
        // More than 3 bytes means a big write was already published over "old". The error_code
        // overload keeps a missing or moving file from throwing.
        bool busy = fs::file_size(file, ec) > 3;
        for (auto const& name : Folder::names(f.root()))
            busy = busy || name.starts_with(temporary_file_prefix);
        if (busy)
            break;
        ::usleep(1000);
    }
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(ready[0]);
    ::close(ready[1]);

    std::string const now = Folder::read(file);
    // The file must be wholly old or wholly new; any other size means a torn write.
    EXPECT_TRUE(now == "old" || now == std::string(8 * 1024 * 1024, 'x')) << "a torn file of " << now.size() << " bytes";
    // The sweep must remove files named with temporary_file_prefix and keep user-file.txt, which
    // does not carry it.
    remove_leftover_temporaries(f.root());
    EXPECT_EQ(Folder::names(f.root()), (std::vector<std::string> { "store.json", "user-file.txt" }));
}

struct PrivateCase {
    char const* name;
    std::function<void(fs::path const&)> make;
    int error; // 0 when accepted
};

void PrintTo(PrivateCase const& value, std::ostream* out)
{
    *out << value.name;
}

class PrivateFolder : public testing::TestWithParam<PrivateCase> {};

TEST_P(PrivateFolder, IsOursClosedAndNoLink)
{
    Folder f;
    // make prepares whatever the case needs at this path, which starts out absent.
    fs::path const folder = f.path / "tovrelin-1000";
    GetParam().make(folder);
    auto checked = ensure_private_folder(folder);
    if (GetParam().error == 0) {
        ASSERT_TRUE(checked) << checked.error().text;
        struct stat info {};
        ASSERT_EQ(::lstat(folder.c_str(), &info), 0);
        EXPECT_TRUE(S_ISDIR(info.st_mode));
        // Whether the folder was created or already there, its permission bits must be exactly
        // 0700.
        EXPECT_EQ(info.st_mode & 0777, 0700u);
    } else {
        ASSERT_FALSE(checked);
        EXPECT_EQ(checked.error().error, GetParam().error) << checked.error().text;
    }
}

// A missing folder is created and an owned 0700 folder is kept. Any group or other bits give
// EPERM, and so does another owner, whose case is skipped where chown needs privileges. A link
// gives ELOOP even when it points at a private folder, and a plain file gives ENOTDIR.
INSTANTIATE_TEST_SUITE_P(Cases, PrivateFolder, testing::Values(PrivateCase { "made_when_missing", [](fs::path const&) {}, 0 }, PrivateCase { "kept_when_ours_and_closed", [](fs::path const& p) { ASSERT_EQ(::mkdir(p.c_str(), 0700), 0); }, 0 }, PrivateCase { "open_to_others", [](fs::path const& p) { ASSERT_EQ(::mkdir(p.c_str(), 0700), 0); ASSERT_EQ(::chmod(p.c_str(), 0755), 0); }, EPERM }, PrivateCase { "open_to_the_group", [](fs::path const& p) { ASSERT_EQ(::mkdir(p.c_str(), 0700), 0); ASSERT_EQ(::chmod(p.c_str(), 0770), 0); }, EPERM }, PrivateCase { "another_owner", [](fs::path const& p) {
                                                                                                                                                                                                                                                                                                                                                                                                              ASSERT_EQ(::mkdir(p.c_str(), 0700), 0);
                                                                                                                                                                                                                                                                                                                                                                                                              // The other owner is the uid one above ours; giving
                                                                                                                                                                                                                                                                                                                                                                                                              // the folder to it needs privileges.
                                                                                                                                                                                                                                                                                                                                                                                                              if (::chown(p.c_str(), ::geteuid() + 1, ::getegid()) != 0)
                                                                                                                                                                                                                                                                                                                                                                                                                  GTEST_SKIP() << "giving a folder away needs privileges";
                                                                                                                                                                                                                                                                                                                                                                                                          },
                                                                                                                                                                                                                                                                                                                                                                                                 EPERM },
                                                   PrivateCase { "a_link_to_a_private_folder", [](fs::path const& p) {
        // The link's target is itself an owned 0700 folder, so only the link can cause the
        // refusal.
        fs::path const real = p.parent_path() / "real";
        ASSERT_EQ(::mkdir(real.c_str(), 0700), 0);
        fs::create_directory_symlink(real, p); }, ELOOP }, PrivateCase { "a_file", [](fs::path const& p) { std::ofstream(p) << "x"; }, ENOTDIR }),
    [](auto const& case_info) { return std::string(case_info.param.name); });

}
