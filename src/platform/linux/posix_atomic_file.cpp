#include "platform/atomic_file.h"
#include "platform/linux/posix_file_steps.h"

#include <fcntl.h>

namespace tovrelin::platform {

Result<void, std::string> write_file_atomically(std::filesystem::path const& path, std::span<std::uint8_t const> bytes, FileReaders readers)
{
    using namespace posix;
    std::error_code ec;
    std::filesystem::path const folder = folder_of(path);
    std::filesystem::create_directories(folder, ec);
    if (ec)
        return "mkdir: " + ec.message();
    std::string const name = path.filename().string();
    if (name.empty())
        return failure("open", EISDIR).text;
    auto opened = open_folder(folder, true);
    if (!opened)
        return opened.error().text;
    // Close-on-exec and unnamed until whole (else under the prefix that the
    // start-up sweep knows), so that neither a child process nor a crash
    // keeps a half-written file around.
    auto temporary = create_temporary(opened->get(), readers == FileReaders::everyone ? 0644 : 0600);
    if (!temporary)
        return temporary.error().text;
    if (auto written = write_all(temporary->fd.get(), bytes.data(), bytes.size()); !written) {
        temporary->discard(opened->get());
        return written.error().text;
    }
    if (auto published = publish(opened->get(), *temporary, name); !published)
        return published.error().text;
    return {};
}

}
