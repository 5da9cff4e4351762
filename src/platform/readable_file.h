#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <variant>

namespace tovrelin::platform {

// A regular file opened for reading at any offset. Other programs may read,
// write, rename or delete it meanwhile. One owner thread; every call blocks
// for as long as the disk takes.
class ReadableFile {
public:
    virtual ~ReadableFile() = default;

    // The size when the file was opened.
    virtual std::uint64_t size() const = 0;

    // Fills `into` from `offset` on; answers the bytes read (0 at the end of
    // the file) or the failing call with the system's error text.
    virtual std::variant<std::size_t, std::string> read_at(std::uint64_t offset, std::span<std::byte> into) = 0;
};

// Opens `path` for reading. A folder, a pipe, a device or a socket is refused
// without waiting for a writer. The failure is the system's error text.
std::variant<std::unique_ptr<ReadableFile>, std::string> open_readable_file(std::filesystem::path const& path);

// Takes over an open descriptor of a regular file of `size` bytes.
std::unique_ptr<ReadableFile> readable_file_from_descriptor(int descriptor, std::uint64_t size);

}
