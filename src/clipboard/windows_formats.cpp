/*
 * Windows clipboard byte forms and per-format save decisions. Text is written as CR LF UTF-16LE
 * with a terminator, and registered formats as UTF-8 with a zero byte. The constants are the
 * standard CF_ numbers for formats that hold handles or duplicate other data.
 */
#include "clipboard/windows_formats.h"

#include "text/utf16.h"

#include <algorithm>

namespace tovrelin::clipboard {

namespace {

constexpr std::uint32_t cf_bitmap = 2;
constexpr std::uint32_t cf_metafilepict = 3;
constexpr std::uint32_t cf_dib = 8;
constexpr std::uint32_t cf_palette = 9;
constexpr std::uint32_t cf_enhmetafile = 14;
constexpr std::uint32_t cf_dibv5 = 17;
constexpr std::uint32_t cf_ownerdisplay = 0x80;
constexpr std::uint32_t cf_dspbitmap = 0x82;
constexpr std::uint32_t cf_dspmetafilepict = 0x83;
constexpr std::uint32_t cf_dspenhmetafile = 0x8E;

}

std::vector<std::uint8_t> windows_unicode_text(std::string_view text)
{
    std::string normalised;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // For example, "a\r\nb\nc" becomes "a\r\nb\r\nc": the existing pair is kept as it is and
        // the bare LF gains a CR.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            continue;
        if (text[i] == '\n')
            normalised += '\r';
        normalised += text[i];
    }
    std::vector<std::uint8_t> out;
    for (char16_t unit : text::utf8_to_utf16(normalised)) {
        // Low byte first.
        out.push_back(static_cast<std::uint8_t>(unit & 0xFF));
        out.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
    out.push_back(0);
    out.push_back(0);
    return out;
}

std::vector<std::uint8_t> windows_named_format_bytes(std::string_view text)
{
    std::vector<std::uint8_t> out(text.begin(), text.end());
    out.push_back(0);
    return out;
}

WindowsFormatTreatment windows_format_treatment(std::uint32_t format, std::span<std::uint32_t const> listed)
{
    auto has = [&](std::uint32_t f) { return std::find(listed.begin(), listed.end(), f) != listed.end(); };
    switch (format) {
    case cf_bitmap:
    case cf_palette:
        // A bitmap or palette is skipped when a DIB form is listed and is incomplete otherwise.
        return has(cf_dib) || has(cf_dibv5) ? WindowsFormatTreatment::Skip : WindowsFormatTreatment::Incomplete;
    case cf_metafilepict:
    case cf_enhmetafile:
    case cf_ownerdisplay:
    case cf_dspbitmap:
    case cf_dspmetafilepict:
    case cf_dspenhmetafile:
        return WindowsFormatTreatment::Incomplete;
    default:
        // 0x200–0x3FF are the private and GDI-object ranges, whose contents are handles.
        return format >= 0x200 && format <= 0x3FF ? WindowsFormatTreatment::Incomplete : WindowsFormatTreatment::Save;
    }
}

}
