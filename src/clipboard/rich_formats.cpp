/*
 * Turns snippet markup into styled runs and renders them as HTML and RTF for the clipboard.
 * rich_clipboard_texts normalises CR LF, lets parse_snippet_markup split lines and parse_line find
 * marker pairs, then wraps html_fragment and rtf_body output in their documents. The runs' plain
 * text must match the copied text exactly. cf_html_document adds the Windows byte-offset header to
 * the same HTML document.
 */
#include "clipboard/rich_formats.h"

#include "text/utf16.h"
#include "text/utf8.h"

#include <array>
#include <cstdio>

namespace tovrelin::clipboard {

namespace {

struct Marker {
    std::u32string_view text;
    RunStyle style;
};

// "**" is tried before "*" so that a double asterisk reads as bold, not as two italic markers.
constexpr std::array<Marker, 3> markers { {
    { U"**", RunStyle::Bold },
    { U"*", RunStyle::Italic },
    { U"`", RunStyle::Code },
} };

bool starts_at(std::u32string_view line, std::size_t p, std::u32string_view marker)
{
    // substr stops at the line's end, so a marker that would run past it simply does not match.
    return line.substr(p, marker.size()) == marker;
}

void parse_line(std::u32string_view line, std::vector<MarkupRun>& runs)
{
    std::u32string pending;
    std::size_t p = 0;
    while (p < line.size()) {
        Marker const* matched = nullptr;
        for (auto const& marker : markers)
            if (starts_at(line, p, marker.text)) {
                matched = &marker;
                break;
            }
        if (!matched) {
            pending.push_back(line[p]);
            ++p;
            continue;
        }
        std::size_t m = matched->text.size();
        // The closing marker is searched after the opening one. For example, "a *b* c" gives "a "
        // Plain, "b" Italic and " c" Plain, while "****" gives one empty Bold run.
        std::size_t q = line.find(matched->text, p + m);
        if (q == std::u32string_view::npos) {
            // An unpaired marker stays as text and the scan goes on after it, so "**a*" stays
            // "**a*".
            pending.append(matched->text);
            p += m;
            continue;
        }
        if (!pending.empty()) {
            runs.push_back({ text::code_points_to_utf8(pending), RunStyle::Plain });
            pending.clear();
        }
        runs.push_back({ text::code_points_to_utf8(line.substr(p + m, q - (p + m))), matched->style });
        p = q + m;
    }
    if (!pending.empty())
        runs.push_back({ text::code_points_to_utf8(pending), RunStyle::Plain });
}

std::string escape_html(std::string_view run_text)
{
    std::string out;
    std::size_t spaces = 0;
    for (char32_t c : text::utf8_to_code_points(run_text)) {
        if (c == U' ') {
            // Spaces alternate between plain and &nbsp; so that runs of spaces survive HTML
            // whitespace collapsing: three spaces become " &nbsp; ".
            out += spaces % 2 == 0 ? " " : "&nbsp;";
            ++spaces;
            continue;
        }
        spaces = 0;
        switch (c) {
        case U'\n': out += "<br>"; break;
        case U'"': out += "&quot;"; break;
        case U'&': out += "&amp;"; break;
        case U'<': out += "&lt;"; break;
        case U'>': out += "&gt;"; break;
        default: out += text::code_points_to_utf8(std::u32string(1, c)); break;
        }
    }
    return out;
}

std::string escape_rtf(std::string_view run_text)
{
    std::string out;
    for (char32_t c : text::utf8_to_code_points(run_text)) {
        if (c == U'\n') {
            out += "\\par ";
        } else if (c == U'\\' || c == U'{' || c == U'}') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            for (char16_t unit : text::utf8_to_utf16(text::code_points_to_utf8(std::u32string(1, c)))) {
                out += "\\u";
                out += std::to_string(static_cast<std::int16_t>(unit));
                out += '?';
            }
        }
    }
    return out;
}

std::string digits10(std::size_t value)
{
    char buffer[16];
    // Ten zero-padded digits keep each header line at a fixed length.
    std::snprintf(buffer, sizeof buffer, "%010zu", value);
    return buffer;
}

}

std::string crlf_to_lf(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Only a CR followed directly by LF is dropped; a lone CR stays.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            continue;
        out += text[i];
    }
    return out;
}

std::vector<MarkupRun> parse_snippet_markup(std::string_view markup)
{
    std::u32string points = text::utf8_to_code_points(crlf_to_lf(markup));
    std::vector<MarkupRun> runs;
    std::size_t start = 0;
    // A "\n" run goes between lines, never before the first, so "a\n" gives "a" then "\n", and
    // empty markup gives no runs.
    for (bool first = true;; first = false) {
        std::size_t end = points.find(U'\n', start);
        if (!first)
            runs.push_back({ "\n", RunStyle::Plain });
        parse_line(std::u32string_view(points).substr(start, end == std::u32string::npos ? std::u32string::npos : end - start), runs);
        if (end == std::u32string::npos)
            break;
        start = end + 1;
    }
    return runs;
}

std::string html_fragment(std::vector<MarkupRun> const& runs)
{
    std::string out;
    for (auto const& run : runs) {
        std::string escaped = escape_html(run.text);
        switch (run.style) {
        case RunStyle::Bold: out += "<b>" + escaped + "</b>"; break;
        case RunStyle::Italic: out += "<i>" + escaped + "</i>"; break;
        case RunStyle::Code: out += "<code style=\"font-family:Consolas,monospace\">" + escaped + "</code>"; break;
        case RunStyle::Plain: out += escaped; break;
        }
    }
    return out;
}

std::string rtf_body(std::vector<MarkupRun> const& runs)
{
    std::string out;
    for (auto const& run : runs) {
        std::string escaped = escape_rtf(run.text);
        switch (run.style) {
        case RunStyle::Bold: out += "{\\b " + escaped + "}"; break;
        case RunStyle::Italic: out += "{\\i " + escaped + "}"; break;
        case RunStyle::Code: out += "{\\f1 " + escaped + "}"; break;
        case RunStyle::Plain: out += escaped; break;
        }
    }
    return out;
}

std::string cf_html_document(std::string_view fragment)
{
    std::size_t f = fragment.size();
    std::string out = "Version:0.9\r\n";
    // The header is 13 + 22 + 20 + 26 + 24 = 105 bytes. The 34 bytes up to the end of
    // "<!--StartFragment-->" put the fragment at 139, and the 34 bytes after it end the document
    // at 173 + f.
    out += "StartHTML:" + digits10(105) + "\r\n";
    out += "EndHTML:" + digits10(173 + f) + "\r\n";
    out += "StartFragment:" + digits10(139) + "\r\n";
    out += "EndFragment:" + digits10(139 + f) + "\r\n";
    out += html_target_document(fragment);
    return out;
}

std::string html_target_document(std::string_view fragment)
{
    std::string out = "<html><body>\r\n<!--StartFragment-->";
    out += fragment;
    out += "<!--EndFragment-->\r\n</body></html>";
    return out;
}

std::string rtf_document(std::string_view body)
{
    // Font 0 is the body font; Code runs switch to font 1.
    std::string out = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fnil Segoe UI;}{\\f1\\fmodern Consolas;}}\\f0\\fs22 ";
    out += body;
    out += "}";
    return out;
}

std::optional<RichTexts> rich_clipboard_texts(std::string_view text, std::string_view markup)
{
    auto runs = parse_snippet_markup(markup);
    std::string plain;
    for (auto const& run : runs)
        plain += run.text;
    // If the text differs from what the markup yields, the rich forms would not match it.
    if (plain != crlf_to_lf(text))
        return std::nullopt;
    // An unchanged plain text means no marker pair was found.
    if (plain == crlf_to_lf(markup))
        return std::nullopt;
    return RichTexts { html_target_document(html_fragment(runs)), rtf_document(rtf_body(runs)) };
}

}
