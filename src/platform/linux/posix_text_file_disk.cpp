#include "platform/text_file_disk.h"
#include "platform/linux/system_error_text.h"

#include "platform/linux/posix_file_steps.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace tovrelin::platform {

namespace {

std::string system_text(int error)
{
    return posix::system_error_text(error);
}

}

Result<std::string, ReadFailure> read_whole_file(std::filesystem::path const& path, std::uint64_t max_bytes, LastLink last_link)
{
    // Non-blocking so that a pipe or a device put in the file's place cannot
    // hold the call; the flag plays no part in a regular file's reads.
    int const flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | (last_link == LastLink::Refuse ? O_NOFOLLOW : 0);
    posix::Descriptor fd(::open(path.c_str(), flags));
    if (fd.get() < 0) {
        int const error = errno;
        if (error == ENOENT || error == ENOTDIR)
            return ReadFailure { ReadRefusal::Missing, system_text(error) };
        if (error == ELOOP || error == ENXIO || error == EISDIR)
            return ReadFailure { ReadRefusal::NotAFile, system_text(error) };
        return ReadFailure { ReadRefusal::Failed, system_text(error) };
    }
    struct stat facts {};
    if (::fstat(fd.get(), &facts) != 0)
        return ReadFailure { ReadRefusal::Failed, system_text(errno) };
    if (!S_ISREG(facts.st_mode))
        return ReadFailure { ReadRefusal::NotAFile, S_ISDIR(facts.st_mode) ? system_text(EISDIR) : std::string("Not a regular file") };
    if (std::uint64_t(facts.st_size) > max_bytes)
        return ReadFailure { ReadRefusal::TooLarge, {}, std::uint64_t(facts.st_size) };
    std::string bytes;
    bytes.reserve(std::size_t(facts.st_size));
    char buffer[1 << 16];
    for (;;) {
        ssize_t const n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return ReadFailure { ReadRefusal::Failed, system_text(errno) };
        }
        if (n == 0)
            return bytes;
        if (bytes.size() + std::size_t(n) > max_bytes)
            return ReadFailure { ReadRefusal::TooLarge, {}, bytes.size() + std::uint64_t(n) };
        bytes.append(buffer, std::size_t(n));
    }
}

Result<void, ReplaceFailure> replace_text_file(std::filesystem::path const& target, std::string_view bytes)
{
    std::filesystem::path const folder = posix::folder_of(target);
    std::string const name = target.filename().string();
    // The folder is the user's to choose, a link to one included.
    auto opened = posix::open_folder(folder, true);
    if (!opened)
        return ReplaceFailure { ReplaceStep::CreateTemporary, opened.error().text };
    if (name.empty() || name == "." || name == "..")
        return ReplaceFailure { ReplaceStep::Rename, system_text(EISDIR) };
    int const folder_fd = opened->get();

    // An existing regular target's permission bits go to its replacement;
    // until then the temporary file is readable by the owner only.
    struct stat target_facts {};
    std::optional<mode_t> target_mode;
    if (::fstatat(folder_fd, name.c_str(), &target_facts, 0) == 0 && S_ISREG(target_facts.st_mode))
        target_mode = target_facts.st_mode & 07777;

    auto temporary = posix::create_temporary(folder_fd, target_mode ? 0600 : 0666);
    if (!temporary)
        return ReplaceFailure { ReplaceStep::CreateTemporary, temporary.error().text };
    auto fail = [&](ReplaceStep step, std::string text) {
        temporary->fd.close_checked();
        temporary->discard(folder_fd);
        return ReplaceFailure { step, std::move(text) };
    };
    if (auto written = posix::write_all(temporary->fd.get(), reinterpret_cast<std::uint8_t const*>(bytes.data()), bytes.size()); !written)
        return fail(ReplaceStep::WriteTemporary, written.error().text);
    if (target_mode && ::fchmod(temporary->fd.get(), *target_mode) != 0)
        return fail(ReplaceStep::WriteTemporary, posix::failure("fchmod", errno).text);
    if (::fsync(temporary->fd.get()) != 0)
        return fail(ReplaceStep::SyncTemporary, posix::failure("fsync", errno).text);
    if (temporary->name.empty()) {
        if (auto named = posix::name_temporary(folder_fd, *temporary); !named)
            return fail(ReplaceStep::CreateTemporary, named.error().text);
    }
    if (int const error = temporary->fd.close_checked(); error != 0)
        return fail(ReplaceStep::SyncTemporary, posix::failure("close", error).text);
    // rename replaces the target in one step; when it cannot, the target is
    // left alone rather than deleted, and the new contents stay in the
    // temporary file.
    if (::renameat(folder_fd, temporary->name.c_str(), folder_fd, name.c_str()) != 0)
        return ReplaceFailure { ReplaceStep::Rename, system_text(errno), folder / temporary->name };
    ::fsync(folder_fd);
    return {};
}

}
