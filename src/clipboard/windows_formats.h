#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace tovrelin::clipboard {

// The Windows clipboard's rules, kept as plain functions: they decide what a
// Windows build writes and saves, and document what the X clipboard does
// instead (X targets are byte strings named by atoms, so none of them apply
// there).

// CF_UNICODETEXT bytes of a text: every CR LF pair becomes LF, then every LF
// becomes CR LF (a lone CR stays), encoded as UTF-16 little-endian with one
// zero unit after it.
std::vector<std::uint8_t> windows_unicode_text(std::string_view text);

// A registered text format's bytes ("HTML Format", "Rich Text Format"): the
// UTF-8 text and one zero byte.
std::vector<std::uint8_t> windows_named_format_bytes(std::string_view text);

enum class WindowsFormatTreatment : std::uint8_t {
    Save = 1,
    // Another listed format holds the same data in a savable form.
    Skip,
    // The format holds a handle, not bytes: the snapshot is incomplete.
    Incomplete,
};

// How a snapshot treats one format of those the clipboard lists.
WindowsFormatTreatment windows_format_treatment(std::uint32_t format, std::span<std::uint32_t const> listed);

}
