/*
 * Converts property items between Xlib's in-memory form and a packed form in host byte order. In
 * memory, format 32 items are longs and format 16 items are shorts. Packed, they take four, two or
 * one bytes each.
 */
#include "platform/linux/x11_clipboard_owner.h"

#include <cstring>

namespace tovrelin::platform::linux_x11 {

Bytes pack_items(unsigned char const* data, unsigned long count, int format)
{
    // Each long keeps only its low 32 bits; with 8-byte longs, 3 items read 24 bytes and write 12.
    if (format == 32) {
        Bytes out(count * 4);
        auto const* longs = reinterpret_cast<long const*>(data);
        for (unsigned long i = 0; i < count; ++i) {
            auto value = static_cast<std::uint32_t>(longs[i]);
            std::memcpy(out.data() + i * 4, &value, 4);
        }
        return out;
    }
    // Any format other than 16 or 32 is copied byte for byte, count bytes in all.
    std::size_t unit = format == 16 ? sizeof(short) : 1;
    Bytes out(count * (format == 16 ? 2 : 1));
    if (format == 16) {
        auto const* shorts = reinterpret_cast<short const*>(data);
        for (unsigned long i = 0; i < count; ++i) {
            auto value = static_cast<std::uint16_t>(shorts[i]);
            std::memcpy(out.data() + i * 2, &value, 2);
        }
    } else {
        std::memcpy(out.data(), data, count * unit);
    }
    return out;
}

// The same items as Xlib wants them for XChangeProperty.
std::vector<unsigned char> unpack_items(Bytes const& bytes, std::size_t offset, std::size_t length, int format, int& count)
{
    if (format == 32) {
        // length counts packed bytes and a partial item is dropped: 10 bytes in format 32 give 2
        // longs and count 2.
        std::size_t items = length / 4;
        std::vector<unsigned char> out(items * sizeof(long));
        auto* longs = reinterpret_cast<long*>(out.data());
        for (std::size_t i = 0; i < items; ++i) {
            std::uint32_t value;
            std::memcpy(&value, bytes.data() + offset + i * 4, 4);
            longs[i] = static_cast<long>(value);
        }
        count = static_cast<int>(items);
        return out;
    }
    if (format == 16) {
        std::size_t items = length / 2;
        std::vector<unsigned char> out(items * sizeof(short));
        auto* shorts = reinterpret_cast<short*>(out.data());
        for (std::size_t i = 0; i < items; ++i) {
            std::uint16_t value;
            std::memcpy(&value, bytes.data() + offset + i * 2, 2);
            shorts[i] = static_cast<short>(value);
        }
        count = static_cast<int>(items);
        return out;
    }
    // For format 8 the count is the byte length; offset plus length must lie within bytes.
    count = static_cast<int>(length);
    return std::vector<unsigned char>(bytes.begin() + static_cast<std::ptrdiff_t>(offset), bytes.begin() + static_cast<std::ptrdiff_t>(offset + length));
}

// Packed bytes per item: 4 for format 32, 2 for 16, and 1 for anything else.
std::size_t unit_bytes(int format) { return format == 32 ? 4 : format == 16 ? 2
                                                                            : 1; }

}
