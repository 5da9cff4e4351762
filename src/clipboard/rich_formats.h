#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovrelin::clipboard {

enum class RunStyle : std::uint8_t {
    Bold = 0,
    Italic = 1,
    Code = 2,
    Plain = 255,
};

struct MarkupRun {
    std::string text;
    RunStyle style = RunStyle::Plain;

    bool operator==(MarkupRun const&) const = default;
};

// A snippet's light markup ("**bold**", "*italic*", "`code`") as runs; markers
// pair only within a line and never nest; unpaired markers stay as text.
std::vector<MarkupRun> parse_snippet_markup(std::string_view markup);

std::string html_fragment(std::vector<MarkupRun> const& runs);
std::string rtf_body(std::vector<MarkupRun> const& runs);

// The Windows "HTML Format" document: a 105-byte header of byte offsets, then
// the fragment inside a minimal document.
std::string cf_html_document(std::string_view fragment);
// What the X clipboard's text/html target carries: the same document without
// the Windows header.
std::string html_target_document(std::string_view fragment);
std::string rtf_document(std::string_view body);

struct RichTexts {
    std::string html;
    std::string rtf;
};

// The rich forms of a snippet for the clipboard (html as the text/html
// target wants it), or nothing when the text no longer matches the markup or
// the markup holds no marker pair.
std::optional<RichTexts> rich_clipboard_texts(std::string_view text, std::string_view markup);

// Every CR LF pair replaced by LF.
std::string crlf_to_lf(std::string_view text);

}
