/*
 * Owns a heap buffer of secret bytes that is overwritten with explicit_bzero before it is released
 * by wipe or replaced by move assignment. A moved-from object is left with a null pointer and size
 * zero.
 */
#include "platform/secret_bytes.h"

#include <cstring>
#include <string.h>
#include <utility>

namespace tovrelin::platform {

void secure_zero(void* data, std::size_t size)
{
    // explicit_bzero is used because, unlike memset, it cannot be dropped as a dead store before
    // the memory is freed.
    if (data && size)
        explicit_bzero(data, size);
}

// A size of zero allocates nothing and leaves m_data null.
SecretBytes::SecretBytes(std::size_t size)
    : m_data(size ? std::make_unique<std::uint8_t[]>(size) : nullptr)
    , m_size(size)
{
}

SecretBytes::SecretBytes(std::span<std::uint8_t const> bytes)
    : SecretBytes(bytes.size())
{
    if (!bytes.empty())
        std::memcpy(m_data.get(), bytes.data(), bytes.size());
}

SecretBytes SecretBytes::copy_of(std::string_view text)
{
    // The text's bytes are copied as they are, with no terminating null.
    return SecretBytes(std::span(reinterpret_cast<std::uint8_t const*>(text.data()), text.size()));
}

SecretBytes::SecretBytes(SecretBytes&& other) noexcept
    : m_data(std::move(other.m_data))
    , m_size(std::exchange(other.m_size, 0))
{
}

SecretBytes& SecretBytes::operator=(SecretBytes&& other) noexcept
{
    if (this != &other) {
        // The bytes already held are zeroed before being replaced, so they do not linger in freed
        // memory.
        wipe();
        m_data = std::move(other.m_data);
        m_size = std::exchange(other.m_size, 0);
    }
    return *this;
}

void SecretBytes::wipe()
{
    secure_zero(m_data.get(), m_size);
    m_data.reset();
    m_size = 0;
}

}
