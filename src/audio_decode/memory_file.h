#pragma once

#include "platform/readable_file.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace tovrelin::audio_decode {

// Bytes held in memory behind the file interface, for decoding what never
// was a file (fuzz inputs, test fixtures).
class MemoryFile final : public platform::ReadableFile {
public:
    explicit MemoryFile(std::vector<std::uint8_t> bytes)
        : m_bytes(std::move(bytes))
    {
    }

    std::uint64_t size() const override { return m_bytes.size(); }

    std::variant<std::size_t, std::string> read_at(std::uint64_t offset, std::span<std::byte> into) override
    {
        if (offset >= m_bytes.size())
            return std::size_t { 0 };
        std::size_t count = std::min<std::uint64_t>(into.size(), m_bytes.size() - offset);
        std::memcpy(into.data(), m_bytes.data() + offset, count);
        return count;
    }

private:
    std::vector<std::uint8_t> m_bytes;
};

}
