#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

namespace tovrelin::platform {

// Overwrites memory with zeros in a way the compiler may not drop.
void secure_zero(void* data, std::size_t size);

// A fixed-size buffer for secret bytes, zeroed when released. It never grows,
// so no stale copy of its content is ever left behind by a reallocation.
class SecretBytes {
public:
    SecretBytes() = default;
    // `size` zero bytes.
    explicit SecretBytes(std::size_t size);
    explicit SecretBytes(std::span<std::uint8_t const> bytes);
    static SecretBytes copy_of(std::string_view text);

    ~SecretBytes() { wipe(); }
    SecretBytes(SecretBytes&& other) noexcept;
    SecretBytes& operator=(SecretBytes&& other) noexcept;
    SecretBytes(SecretBytes const&) = delete;
    SecretBytes& operator=(SecretBytes const&) = delete;

    std::uint8_t* data() { return m_data.get(); }
    std::uint8_t const* data() const { return m_data.get(); }
    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    std::span<std::uint8_t const> bytes() const { return { m_data.get(), m_size }; }
    std::string_view text() const { return { reinterpret_cast<char const*>(m_data.get()), m_size }; }

    // Zeroes and releases the content; the buffer is then empty.
    void wipe();

private:
    std::unique_ptr<std::uint8_t[]> m_data;
    std::size_t m_size = 0;
};

}
