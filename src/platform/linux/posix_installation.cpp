/*
 * Finds a user-owned installation laid out as prefix/bin/tovrelin, a link into
 * prefix/lib/tovrelin/<version>/tovrelin, and moves it to a version from a tar package.
 * install_version unpacks into a staging folder beside the versions, refusing entries that could
 * reach outside it, renames it to the version's name and then renames a new link over the
 * launcher, flushing each folder on the way. tidy_installation removes every other version and any
 * leftover staging, removal and link names. Both take the Installation from find_installation and
 * report each finished step through after_step.
 */
#include "platform/installation.h"
#include "platform/linux/system_error_text.h"

#include <archive.h>
#include <archive_entry.h>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace tovrelin::platform {

namespace fs = std::filesystem;

namespace {

// Leftovers under these prefixes are what tidy_installation recognises; none can be a version
// name, since versions may not start with '.'.
constexpr char const* program_name = "tovrelin";
constexpr std::string_view staging_prefix = ".staging-";
constexpr std::string_view removing_prefix = ".removing-";
constexpr std::string_view new_link_prefix = ".tovrelin-new-";

// Move assignment swaps, so the descriptor held before ends up in the source and is closed when
// that is destroyed.
class Descriptor {
public:
    explicit Descriptor(int fd = -1)
        : m_fd(fd)
    {
    }
    Descriptor(Descriptor&& other) noexcept
        : m_fd(std::exchange(other.m_fd, -1))
    {
    }
    Descriptor& operator=(Descriptor&& other) noexcept
    {
        std::swap(m_fd, other.m_fd);
        return *this;
    }
    Descriptor(Descriptor const&) = delete;
    Descriptor& operator=(Descriptor const&) = delete;
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int get() const { return m_fd; }
    explicit operator bool() const { return m_fd >= 0; }

private:
    int m_fd;
};

void step_done(InstallStep const& after_step, std::string_view step)
{
    if (after_step)
        after_step(step);
}

bool flush_folder(fs::path const& folder)
{
    Descriptor const fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return fd && ::fsync(fd.get()) == 0;
}

// Owned by this user, who may write there.
bool users_own(fs::path const& path)
{
    struct stat facts {};
    // The owner is compared with the effective user id, and access must also allow writing and
    // searching.
    return ::stat(path.c_str(), &facts) == 0 && facts.st_uid == ::geteuid() && ::access(path.c_str(), W_OK | X_OK) == 0;
}

// Reads errno, so it goes right after the failing call; install_version restores errno after its
// unlink for this reason.
std::string error_text(std::string const& what)
{
    return what + ": " + posix::system_error_text(errno);
}

// A name that nothing else in `folder` uses yet, for a fresh entry there.
std::string unused_name(fs::path const& folder, std::string_view prefix)
{
    // Counts up from 0 until lstat reports ENOENT: with prefix ".staging-1.3-" and process id 4321
    // the first try is ".staging-1.3-4321-0".
    for (unsigned attempt = 0;; ++attempt) {
        std::string name = std::string(prefix) + std::to_string(::getpid()) + "-" + std::to_string(attempt);
        struct stat facts {};
        if (::lstat((folder / name).c_str(), &facts) != 0 && errno == ENOENT)
            return name;
    }
}

// The components of an archive entry's name, or nothing when it could lead
// out of the folder ("/x", "a/../b") or is no name at all.
std::optional<std::vector<std::string>> entry_components(std::string_view name)
{
    if (name.empty() || name.front() == '/')
        return std::nullopt;
    // Empty and "." parts are dropped: "./a//b/" gives a and b, while "./" gives no parts, which
    // unpack_entry accepts only for a folder.
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t const slash = name.find('/', start);
        std::string_view const part = name.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (part == "..")
            return std::nullopt;
        if (!part.empty() && part != ".")
            parts.emplace_back(part);
        if (slash == std::string_view::npos)
            break;
        start = slash + 1;
    }
    return parts;
}

// True when a link at `parts` with this target stays inside the folder. Its
// ".." may only lead: after a name, that name could be a link itself, and
// going up from where it leads is not going up from the name.
bool link_stays_inside(std::vector<std::string> const& parts, std::string_view target)
{
    if (target.empty() || target.front() == '/')
        return false;
    // place starts as the link's own folder; parts is never empty here. With parts bin, tool:
    // "../lib/x" ends at lib/x and passes, "../../x" climbs above the root and fails, and
    // "lib/../x" fails because ".." follows a name.
    std::vector<std::string> place(parts.begin(), parts.end() - 1);
    bool descended = false;
    std::size_t start = 0;
    while (start <= target.size()) {
        std::size_t const slash = target.find('/', start);
        std::string_view const part = target.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (part == "..") {
            if (place.empty() || descended)
                return false;
            place.pop_back();
        } else if (!part.empty() && part != ".") {
            place.emplace_back(part);
            descended = true;
        }
        if (slash == std::string_view::npos)
            break;
        start = slash + 1;
    }
    return true;
}

struct ArchiveFree {
    void operator()(archive* a) const { archive_read_free(a); }
};

// Unpacks one archive into a root folder and records each folder entry, so finish_folders, called
// after a successful unpack, can set their modes.
class Unpacker {
public:
    explicit Unpacker(fs::path root)
        : m_root(std::move(root))
    {
    }

    std::optional<std::string> unpack(fs::path const& package)
    {
        m_root_fd = Descriptor(::open(m_root.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!m_root_fd)
            return error_text("open of the unpacking folder");
        std::unique_ptr<archive, ArchiveFree> reader(archive_read_new());
        // Any compression filter is accepted, but only tar formats.
        archive_read_support_filter_all(reader.get());
        archive_read_support_format_tar(reader.get());
        archive_read_support_format_gnutar(reader.get());
        if (archive_read_open_filename(reader.get(), package.c_str(), 65536) != ARCHIVE_OK)
            return std::string("the package is not an archive: ") + archive_error_string(reader.get());
        archive_entry* entry = nullptr;
        for (;;) {
            int const status = archive_read_next_header(reader.get(), &entry);
            if (status == ARCHIVE_EOF)
                return std::nullopt;
            if (status != ARCHIVE_OK) {
                char const* why = archive_error_string(reader.get());
                return std::string("the package is damaged: ") + (why ? why : "unreadable entry");
            }
            // The first refused or failing entry ends unpacking; what was written so far stays in
            // the folder.
            if (auto refused = unpack_entry(reader.get(), entry))
                return refused;
        }
    }

private:
    std::optional<std::string> unpack_entry(archive* reader, archive_entry* entry)
    {
        char const* raw_name = archive_entry_pathname(entry);
        std::string const name = raw_name ? raw_name : "";
        auto const parts = entry_components(name);
        if (!parts)
            return "the package names a file outside its folder: " + name;
        mode_t const type = archive_entry_filetype(entry);
        if (parts->empty()) {
            if (type == AE_IFDIR)
                return std::nullopt;
            return "the package holds an entry without a name";
        }
        if (archive_entry_hardlink(entry))
            return "the package holds a hard link: " + name;
        // Only the last component is created, so each folder on the way must come from an earlier
        // entry; a missing one is refused with the same message as a link or a file.
        auto parent = open_parent(*parts);
        if (!parent)
            return "the package places a file through a link or a file: " + name;
        std::string const& leaf = parts->back();
        // Setuid, setgid and sticky bits are dropped and the owner may always read and write: 0777
        // gives 0755, 0444 gives 0644, 0000 gives 0600.
        mode_t const permissions = (archive_entry_perm(entry) & 0755) | 0600;
        if (type == AE_IFDIR) {
            // Made 0700 so its content can be written; its own mode comes later from
            // finish_folders. A repeated folder entry passes, while a name already taken by a file
            // or link is refused below.
            if (::mkdirat(parent->get(), leaf.c_str(), 0700) != 0 && errno != EEXIST)
                return error_text("folder " + name);
            struct stat facts {};
            if (::fstatat(parent->get(), leaf.c_str(), &facts, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(facts.st_mode))
                return "the package holds two entries named " + name;
            m_folders.emplace_back(m_root / name, permissions | 0700);
            return std::nullopt;
        }
        if (type == AE_IFLNK) {
            char const* target = archive_entry_symlink(entry);
            if (!target || !link_stays_inside(*parts, target))
                return "the package holds a link that leaves its folder: " + name;
            // symlinkat fails when the name is already in use, so a link never replaces an entry.
            if (::symlinkat(target, parent->get(), leaf.c_str()) != 0)
                return error_text("link " + name);
            return std::nullopt;
        }
        if (type != AE_IFREG)
            return "the package holds a special file: " + name;
        // O_EXCL and O_NOFOLLOW make a second entry of the same name, or a link in its place, fail
        // instead of being written through.
        Descriptor const out(::openat(parent->get(), leaf.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, permissions));
        if (!out)
            return error_text("file " + name);
        for (;;) {
            void const* block = nullptr;
            std::size_t size = 0;
            la_int64_t offset = 0;
            int const status = archive_read_data_block(reader, &block, &size, &offset);
            if (status == ARCHIVE_EOF)
                break;
            if (status != ARCHIVE_OK)
                return "the package is damaged at " + name;
            // Each block is written at its own offset, so holes in a sparse entry are skipped.
            if (::lseek(out.get(), offset, SEEK_SET) < 0)
                return error_text("file " + name);
            auto const* bytes = static_cast<char const*>(block);
            while (size > 0) {
                ssize_t const wrote = ::write(out.get(), bytes, size);
                if (wrote < 0 && errno == EINTR)
                    continue;
                if (wrote <= 0)
                    return error_text("file " + name);
                bytes += wrote;
                size -= std::size_t(wrote);
            }
        }
        // A sparse end leaves the size short of what the entry says.
        if (::ftruncate(out.get(), archive_entry_size(entry)) != 0 || ::fsync(out.get()) != 0)
            return error_text("file " + name);
        return std::nullopt;
    }

    // The folder an entry goes in, every step taken without following a link.
    std::optional<Descriptor> open_parent(std::vector<std::string> const& parts) const
    {
        // A duplicate, so replacing at never closes m_root_fd; with the swapping move, the
        // previous folder closes when next goes out of scope.
        Descriptor at(::dup(m_root_fd.get()));
        for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
            Descriptor next(::openat(at.get(), parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (!next)
                return std::nullopt;
            at = std::move(next);
        }
        return at;
    }

public:
    // Gives the folders their modes once their content is in, and flushes
    // them, deepest first.
    bool finish_folders()
    {
        // Folders are recorded in archive order, where a parent always comes before what it holds,
        // so walking backwards handles the deepest first; the root ends at 0755.
        for (auto it = m_folders.rbegin(); it != m_folders.rend(); ++it) {
            if (::chmod(it->first.c_str(), it->second) != 0 || !flush_folder(it->first))
                return false;
        }
        return ::fchmod(m_root_fd.get(), 0755) == 0 && ::fsync(m_root_fd.get()) == 0;
    }

private:
    fs::path m_root;
    Descriptor m_root_fd;
    std::vector<std::pair<fs::path, mode_t>> m_folders;
};

// Allows letters, digits, '.', '+' and '-' with no leading '.', so a version has no '/' and cannot
// be ".", ".." or a leftover name. Example: "1.4.0-rc+2" is allowed.
bool version_name_allowed(std::string const& version)
{
    return !version.empty() && version.front() != '.' && version.find_first_not_of("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz.+-") == std::string::npos;
}

// Moves a folder out of the way under a name no version has, then removes it,
// so that a half-removed folder never passes for a version.
void remove_folder(fs::path const& versions_dir, std::string const& name, InstallStep const& after_step)
{
    std::string const aside = unused_name(versions_dir, removing_prefix);
    // If this rename fails, nothing is removed and no error is reported.
    if (::rename((versions_dir / name).c_str(), (versions_dir / aside).c_str()) != 0)
        return;
    step_done(after_step, "renamed aside " + name);
    flush_folder(versions_dir);
    step_done(after_step, "flushed versions folder");
    std::error_code ignored;
    fs::remove_all(versions_dir / aside, ignored);
    step_done(after_step, "removed " + name);
}

}

// Example: prefix/lib/tovrelin/1.3/tovrelin gives current prefix/lib/tovrelin/1.3, versions_dir
// prefix/lib/tovrelin and launcher prefix/bin/tovrelin, which must be a link resolving to the same
// file. An installation not owned by the user is still returned, with replaceable false and a
// refusal.
std::optional<Installation> find_installation(fs::path const& executable)
{
    if (executable.filename() != program_name)
        return std::nullopt;
    Installation found;
    found.current = executable.parent_path();
    found.versions_dir = found.current.parent_path();
    if (found.versions_dir.filename() != "tovrelin" || found.versions_dir.parent_path().filename() != "lib")
        return std::nullopt;
    fs::path const prefix = found.versions_dir.parent_path().parent_path();
    found.launcher = prefix / "bin" / program_name;
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(found.launcher, ec)) || fs::canonical(found.launcher, ec) != fs::canonical(executable, ec) || ec)
        return std::nullopt;
    found.replaceable = users_own(prefix) && users_own(found.launcher.parent_path()) && users_own(found.versions_dir) && users_own(found.current);
    if (!found.replaceable)
        found.refusal = "this installation belongs to the system, not to the user";
    return found;
}

std::optional<std::string> install_version(Installation const& installation, fs::path const& package, std::string const& version, InstallStep const& after_step)
{
    if (!installation.replaceable)
        return installation.refusal;
    if (!version_name_allowed(version))
        return "the version cannot name a folder: " + version;
    fs::path const& versions = installation.versions_dir;
    fs::path const target = versions / version;
    // The running version's folder would be moved aside and replaced, so installing it again is
    // refused.
    if (target == installation.current)
        return "this version is the one running";
    fs::path const staging = versions / unused_name(versions, std::string(staging_prefix) + version + "-");
    if (::mkdir(staging.c_str(), 0700) != 0)
        return error_text("folder beside the installation");
    step_done(after_step, "made staging folder");

    // Removes the staging folder; used only until that folder has been renamed into place.
    auto fail = [&](std::string text) -> std::optional<std::string> {
        std::error_code ignored;
        fs::remove_all(staging, ignored);
        return text;
    };
    Unpacker unpacker(staging);
    if (auto refused = unpacker.unpack(package))
        return fail(*refused);
    struct stat facts {};
    // lstat, so a link named tovrelin is refused; the file must be regular and executable by its
    // owner.
    if (::lstat((staging / program_name).c_str(), &facts) != 0 || !S_ISREG(facts.st_mode) || (facts.st_mode & S_IXUSR) == 0)
        return fail("the package holds no program named tovrelin at its top");
    step_done(after_step, "unpacked");
    if (!unpacker.finish_folders())
        return fail(error_text("flush of the unpacked folder"));
    step_done(after_step, "flushed staging folder");

    // A folder of this version left by an attempt that never switched.
    if (::lstat(target.c_str(), &facts) == 0)
        remove_folder(versions, version, after_step);
    // If the old folder of this version could not be moved aside and still holds entries, this
    // rename fails and the staging folder is removed.
    if (::rename(staging.c_str(), target.c_str()) != 0)
        return fail(error_text("rename of the unpacked folder"));
    step_done(after_step, "renamed staging folder");
    // From here on the version folder is in place and stays on failure.
    if (!flush_folder(versions))
        return error_text("flush of the versions folder");
    step_done(after_step, "flushed versions folder");

    fs::path const bin = installation.launcher.parent_path();
    fs::path const fresh = bin / unused_name(bin, new_link_prefix);
    // Relative from bin: ../lib/tovrelin is versions_dir in the layout find_installation requires.
    std::string const link_target = "../lib/tovrelin/" + version + "/" + program_name;
    if (::symlink(link_target.c_str(), fresh.c_str()) != 0)
        return error_text("new link");
    step_done(after_step, "made new link");
    // rename puts the new link over the launcher in one step, so it names either the old or the
    // new version; on failure the new link is removed and errno restored for error_text.
    if (::rename(fresh.c_str(), installation.launcher.c_str()) != 0) {
        int const saved = errno;
        ::unlink(fresh.c_str());
        errno = saved;
        return error_text("replacement of the link");
    }
    step_done(after_step, "replaced link");
    if (!flush_folder(bin))
        return error_text("flush of the link's folder");
    step_done(after_step, "flushed link folder");
    return std::nullopt;
}

// Acts only when the launcher resolves into the running folder, so once install_version has
// switched the link, the old process removes nothing. Names are gathered before any removal so the
// iteration is not disturbed.
void tidy_installation(Installation const& installation, InstallStep const& after_step)
{
    if (!installation.replaceable)
        return;
    std::error_code ec;
    fs::path const running = fs::canonical(installation.current, ec);
    if (ec || fs::canonical(installation.launcher, ec).parent_path() != running || ec)
        return;
    std::vector<std::string> names;
    for (auto const& entry : fs::directory_iterator(installation.versions_dir, ec))
        names.push_back(entry.path().filename().string());
    for (std::string const& name : names) {
        if (name == installation.current.filename())
            continue;
        // Leftover staging and removal folders are removed directly; any other name is taken for a
        // version and goes through remove_folder.
        if (name.starts_with(staging_prefix) || name.starts_with(removing_prefix)) {
            fs::remove_all(installation.versions_dir / name, ec);
            step_done(after_step, "removed leftover " + name);
        } else {
            remove_folder(installation.versions_dir, name, after_step);
        }
    }
    fs::path const bin = installation.launcher.parent_path();
    std::vector<fs::path> links;
    // Only leftover new-link names are removed; the launcher's own name does not start with that
    // prefix.
    for (auto const& entry : fs::directory_iterator(bin, ec)) {
        if (entry.path().filename().string().starts_with(new_link_prefix))
            links.push_back(entry.path());
    }
    for (fs::path const& link : links) {
        ::unlink(link.c_str());
        step_done(after_step, "removed leftover link");
    }
}

}
