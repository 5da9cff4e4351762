/*
 * Checks page addresses and extracts a page's title from its HTML, for fetching link titles.
 * check_page_url parses and normalises a URL with libcurl's URL API and accepts only http and
 * https. is_public_address decides whether a resolved address may be contacted, unwrapping IPv4
 * addresses carried inside IPv6 forms. extract_page_title decodes the first body bytes leniently
 * and finds the title element, else an og:title meta tag, by searching a lowered copy. It then
 * decodes references, removes controls and direction marks, collapses white space and cuts the
 * title to title_max_characters code points.
 */
#include "page_title/page_title.h"

#include "text/ascii.h"
#include "text/utf8.h"
#include "text/white_space.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <memory>

namespace tovrelin::page_title {

namespace {

AppError invalid_url() { return app_error("linkTitleInvalidUrl", "Cette adresse est illisible."); }

// These deleters let unique_ptr release libcurl's URL handle and the strings curl_url_get
// allocates on every early return.
struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct CurlTextDeleter {
    void operator()(char* text) const { curl_free(text); }
};

// Lowers only A to Z and leaves every other character alone, so the lowered copy keeps the length
// and indices of the original.
char32_t ascii_lower(char32_t c) { return c >= U'A' && c <= U'Z' ? c + 32 : c; }

std::u32string lower_copy(std::u32string_view text)
{
    std::u32string lowered(text);
    for (char32_t& c : lowered)
        c = ascii_lower(c);
    return lowered;
}

constexpr auto npos = std::u32string::npos;

struct NamedReference {
    std::u32string_view name;
    char32_t character;
};
// Only these names decode; any other named reference, such as "&copy;", stays as written.
constexpr NamedReference named_references[] = {
    { U"amp", U'&' },
    { U"lt", U'<' },
    { U"gt", U'>' },
    { U"quot", U'"' },
    { U"apos", U'\'' },
    { U"nbsp", U'\u00A0' },
    { U"hellip", U'\u2026' },
    { U"mdash", U'\u2014' },
    { U"ndash", U'\u2013' },
    { U"ugrave", U'\u00F9' },
    { U"rsquo", U'\u2019' },
    { U"lsquo", U'\u2018' },
    { U"ldquo", U'\u201C' },
    { U"rdquo", U'\u201D' },
    { U"agrave", U'\u00E0' },
    { U"eacute", U'\u00E9' },
    { U"egrave", U'\u00E8' },
    { U"ecirc", U'\u00EA' },
    { U"ocirc", U'\u00F4' },
    { U"ccedil", U'\u00E7' },
};

// Returns -1 for a character that is not a digit of the base; letters count only in base 16.
int digit_value(char32_t c, int base)
{
    if (c >= U'0' && c <= U'9')
        return int(c - U'0');
    if (base == 16 && c >= U'a' && c <= U'f')
        return int(c - U'a') + 10;
    if (base == 16 && c >= U'A' && c <= U'F')
        return int(c - U'A') + 10;
    return -1;
}

// "#233", "#xE9", "#X+e9": the character, or none.
std::optional<char32_t> numeric_reference(std::u32string_view name)
{
    // Drops the leading '#' the caller has checked for; "#" alone is then empty and gives none.
    name.remove_prefix(1);
    int base = 10;
    if (!name.empty() && (name[0] == U'x' || name[0] == U'X')) {
        base = 16;
        name.remove_prefix(1);
    }
    // A '+' after the optional x is skipped, so "#+233" and "#x+e9" decode as well.
    if (!name.empty() && name[0] == U'+')
        name.remove_prefix(1);
    if (name.empty())
        return std::nullopt;
    std::uint64_t value = 0;
    for (char32_t c : name) {
        int const digit = digit_value(c, base);
        if (digit < 0)
            return std::nullopt;
        // The check runs on every digit, so the 64-bit accumulator never comes near overflow.
        value = value * std::uint64_t(base) + std::uint64_t(digit);
        if (value > 0xFFFF'FFFFu)
            return std::nullopt;
    }
    // Values past the last code point, and UTF-16 surrogates, cannot be encoded as UTF-8 text;
    // they give none, and the reference stays as written.
    if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return std::nullopt;
    char32_t const character = char32_t(value);
    // NUL and the control characters other than white space would reach the
    // user's text as invisible bytes.
    bool const control = character < 0x20 || (character >= 0x7F && character <= 0x9F);
    // Example: "&#0;" and "&#x7F;" become U+FFFD, while a control that counts as white space is
    // kept.
    if (control && !text::is_white_space(character))
        return U'\uFFFD';
    return character;
}

std::u32string decode_references(std::u32string_view raw)
{
    std::u32string out;
    // Walks the text once. An '&' that does not start a known reference is copied as it is and
    // scanning resumes right after it: in "A & B;" the name " B" matches nothing, so the text
    // comes out unchanged.
    for (std::size_t at = 0; at < raw.size();) {
        if (raw[at] != U'&') {
            out += raw[at++];
            continue;
        }
        // The name runs to the next ';' anywhere after the '&', not only to the end of a word.
        std::size_t const end = raw.find(U';', at + 1);
        std::optional<char32_t> decoded;
        if (end != npos) {
            std::u32string_view const name = raw.substr(at + 1, end - at - 1);
            // Names are ASCII, so 1 to 10 bytes is 1 to 10 characters; a
            // longer name holding other characters is too long anyway.
            std::size_t bytes = 0;
            for (char32_t c : name)
                bytes += c < 0x80 ? 1 : c < 0x800 ? 2
                    : c < 0x10000                 ? 3
                                                  : 4;
            // An empty name, as in "&;", fails this test and leaves the '&' in place.
            if (bytes >= 1 && bytes <= 10) {
                if (name[0] == U'#') {
                    decoded = numeric_reference(name);
                } else {
                    // The loop goes on past a match, but the table's names are distinct, so at
                    // most one matches.
                    for (auto const& reference : named_references)
                        if (reference.name == name)
                            decoded = reference.character;
                }
            }
            if (decoded) {
                out += *decoded;
                at = end + 1;
                continue;
            }
        }
        out += U'&';
        ++at;
    }
    return out;
}

// Marks that reorder the text around them (embeddings, overrides,
// isolates): a title could make what follows it in the user's text read
// backwards.
bool is_direction_control(char32_t c)
{
    return c == U'\u061C' || c == U'\u200E' || c == U'\u200F' || (c >= U'\u202A' && c <= U'\u202E') || (c >= U'\u2066' && c <= U'\u2069');
}

// Raw controls go the way referenced ones do; direction marks go away.
std::u32string without_controls(std::u32string_view text)
{
    std::u32string out;
    for (char32_t c : text) {
        if (is_direction_control(c))
            continue;
        bool const control = c < 0x20 || (c >= 0x7F && c <= 0x9F);
        out += control && !text::is_white_space(c) ? U'\uFFFD' : c;
    }
    return out;
}

// Same rule as normalise_message but with no length cap: white space at either end is dropped and
// each inner run becomes one space.
std::u32string collapse_white_space(std::u32string_view text)
{
    std::u32string out;
    bool pending_space = false;
    for (char32_t c : text) {
        if (text::is_white_space(c)) {
            pending_space = !out.empty();
            continue;
        }
        if (pending_space)
            out += U' ';
        pending_space = false;
        out += c;
    }
    return out;
}

// Searches the lowered copy so "<TITLE>" is found, but copies from the original at the same
// offsets, which keeps the title's case. Only the first "<title" counts. If it lacks its '>' or
// closing tag, or holds only white space, this gives none and the caller tries og:title.
std::optional<std::u32string> title_element(std::u32string_view text, std::u32string_view lowered)
{
    std::size_t const open = lowered.find(U"<title");
    if (open == npos)
        return std::nullopt;
    // The search starts past the six characters of "<title", so attributes inside the opening tag
    // are skipped.
    std::size_t const close_of_open = lowered.find(U'>', open + 6);
    if (close_of_open == npos)
        return std::nullopt;
    std::size_t const end = lowered.find(U"</title", close_of_open + 1);
    if (end == npos)
        return std::nullopt;
    std::u32string_view const inner = text::trim_white_space(text.substr(close_of_open + 1, end - close_of_open - 1));
    if (inner.empty())
        return std::nullopt;
    return std::u32string(inner);
}

bool is_ascii_space(char32_t c) { return text::is_white_space(c); }

// The content value of one og:title tag, or none.
std::optional<std::u32string> meta_content(std::u32string_view tag, std::u32string_view lowered_tag)
{
    // Tries each "content" in the tag until one is followed by '=' and a quoted value; an unquoted
    // value or a word merely starting with "content" is passed over. Reaching the end of the tag,
    // an unclosed quote or an empty value ends the search with none.
    for (std::size_t from = 0;;) {
        std::size_t const found = lowered_tag.find(U"content", from);
        if (found == npos)
            return std::nullopt;
        // Advances by one character, so the next search finds any later "content".
        from = found + 1;
        std::size_t at = found + 7;
        while (at < tag.size() && is_ascii_space(tag[at]))
            ++at;
        if (at >= tag.size())
            return std::nullopt;
        if (tag[at] != U'=')
            continue;
        ++at;
        while (at < tag.size() && is_ascii_space(tag[at]))
            ++at;
        if (at >= tag.size())
            return std::nullopt;
        char32_t const quote = tag[at];
        if (quote != U'"' && quote != U'\'')
            continue;
        std::size_t const close = tag.find(quote, at + 1);
        if (close == npos)
            return std::nullopt;
        // The value is still raw here; the caller decodes its references.
        std::u32string_view const value = text::trim_white_space(tag.substr(at + 1, close - at - 1));
        if (value.empty())
            return std::nullopt;
        return std::u32string(value);
    }
}

// Scans each "<meta" tag in order and returns the content of the first one that mentions og:title
// and yields a value. The og:title test is a substring check over the whole tag, so it matches in
// any attribute. A tag without '>' runs to the end of the text.
std::optional<std::u32string> open_graph_title(std::u32string_view text, std::u32string_view lowered)
{
    for (std::size_t from = 0;;) {
        std::size_t const start = lowered.find(U"<meta", from);
        if (start == npos)
            return std::nullopt;
        std::size_t end = lowered.find(U'>', start);
        if (end == npos)
            end = text.size();
        // Resumes after the tag, and always past "<meta", so the same tag is never found twice.
        from = std::max(end, start + 5);
        std::u32string_view const lowered_tag = lowered.substr(start, end - start);
        if (lowered_tag.find(U"og:title") == npos)
            continue;
        if (auto value = meta_content(text.substr(start, end - start), lowered_tag))
            return value;
    }
}

bool in_v4(std::uint8_t const* b, std::uint8_t first, std::uint8_t second_mask, std::uint8_t second, int prefix_bits)
{
    if (prefix_bits <= 8)
        return (b[0] & (0xFF << (8 - prefix_bits))) == first;
    return b[0] == first && (b[1] & second_mask) == second;
}

bool public_v4(std::uint8_t const* b, AllowLoopback loopback)
{
    if (b[0] == 127)
        return loopback == AllowLoopback::Yes;
    return !(b[0] == 0                             // this network, unspecified
        || b[0] == 10                              // private
        || in_v4(b, 100, 0xC0, 64, 10)             // shared address space (CGNAT)
        || in_v4(b, 169, 0xFF, 254, 16)            // link-local
        || in_v4(b, 172, 0xF0, 16, 12)             // private
        || in_v4(b, 192, 0xFF, 168, 16)            // private
        || (b[0] == 192 && b[1] == 0 && b[2] == 0) // protocol assignments
        || in_v4(b, 198, 0xFE, 18, 15)             // benchmarking
        || b[0] >= 224);                           // multicast, reserved, broadcast
}

}

Result<std::string> check_page_url(std::string_view text)
{
    std::string const trimmed = text::trim_white_space_lossy(text);
    if (trimmed.empty())
        return invalid_url();
    std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
    if (!url)
        return invalid_url();
    // Any scheme parses, so that ftp: is told apart from nonsense.
    if (curl_url_set(url.get(), CURLUPART_URL, trimmed.c_str(), CURLU_NON_SUPPORT_SCHEME | CURLU_URLENCODE) != CURLUE_OK)
        return invalid_url();
    char* scheme_text = nullptr;
    if (curl_url_get(url.get(), CURLUPART_SCHEME, &scheme_text, 0) != CURLUE_OK)
        return invalid_url();
    std::unique_ptr<char, CurlTextDeleter> scheme(scheme_text);
    std::string const lowered = text::ascii_lower(scheme.get());
    if (lowered != "http" && lowered != "https")
        return app_error("linkTitleUnsupportedScheme", "Seules les adresses http et https peuvent être consultées.");
    char* host_text = nullptr;
    if (curl_url_get(url.get(), CURLUPART_HOST, &host_text, 0) != CURLUE_OK)
        return invalid_url();
    std::unique_ptr<char, CurlTextDeleter> host(host_text);
    // An address whose host is missing or empty is refused here.
    if (!host || !host.get()[0])
        return invalid_url();
    // Host names compare without case, as the URL standard writes them.
    if (curl_url_set(url.get(), CURLUPART_HOST, text::ascii_lower(host.get()).c_str(), 0) != CURLUE_OK)
        return invalid_url();
    char* whole = nullptr;
    if (curl_url_get(url.get(), CURLUPART_URL, &whole, 0) != CURLUE_OK)
        return invalid_url();
    std::unique_ptr<char, CurlTextDeleter> normalised(whole);
    return std::string(normalised.get());
}

bool is_html_content_type(std::optional<std::string_view> header)
{
    if (!header)
        return false;
    for (char c : *header)
        if (!(c == '\t' || (c >= 0x20 && c <= 0x7E)))
            return false;
    // Parameters after the first ';' are dropped and spaces and tabs trimmed, so "Text/HTML ;
    // charset=utf-8" leaves "Text/HTML", which matches.
    std::string_view media = header->substr(0, header->find(';'));
    while (!media.empty() && (media.front() == ' ' || media.front() == '\t'))
        media.remove_prefix(1);
    while (!media.empty() && (media.back() == ' ' || media.back() == '\t'))
        media.remove_suffix(1);
    return text::equals_ignoring_ascii_case(media, "text/html");
}

std::optional<std::string> extract_page_title(std::string_view body)
{
    // Only the first body_bytes_examined bytes (256 KiB) are decoded, so a title past them is not
    // found. Lenient decoding means bad bytes cannot stop the search.
    std::u32string const decoded = text::decode_utf8_lossy(body.substr(0, std::min(body.size(), body_bytes_examined)));
    // The lowered copy has the decoded text's length, so a position found in one indexes the same
    // character in the other.
    std::u32string const lowered = lower_copy(decoded);
    auto raw = title_element(decoded, lowered);
    if (!raw)
        raw = open_graph_title(decoded, lowered);
    if (!raw)
        return std::nullopt;
    // References are decoded first, so whatever a reference produces goes through the same
    // control, direction-mark and white-space rules as raw text.
    std::u32string const title = collapse_white_space(without_controls(decode_references(*raw)));
    if (title.empty())
        return std::nullopt;
    // The cut counts code points, so it never splits a UTF-8 sequence, and it comes after
    // collapsing, so each inner white-space run counts as one.
    return text::code_points_to_utf8(std::u32string_view(title).substr(0, std::min(title.size(), title_max_characters)));
}

bool is_public_address(IpAddress const& address, AllowLoopback loopback)
{
    // For V4 only the first four bytes are read.
    std::uint8_t const* b = address.bytes.data();
    if (address.family == IpAddress::Family::V4)
        return public_v4(b, loopback);
    static constexpr std::uint8_t zeros[16] = {};
    // The IPv6 checks go from embedded IPv4 forms to reserved prefixes: mapped, unspecified and
    // loopback, compatible, NAT64, 6to4, then multicast, link-local, site-local and unique-local.
    bool const first_ten_zero = std::equal(b, b + 10, zeros);
    // ::ffff:a.b.c.d and the deprecated ::a.b.c.d carry an IPv4 address.
    if (first_ten_zero && b[10] == 0xFF && b[11] == 0xFF)
        return public_v4(b + 12, loopback);
    // Comes before the IPv4-compatible test, so ::1 counts as loopback rather than being read as
    // 0.0.0.1.
    if (std::equal(b, b + 15, zeros))
        return b[15] == 1 && loopback == AllowLoopback::Yes; // :: and ::1
    if (first_ten_zero && b[10] == 0 && b[11] == 0)
        return public_v4(b + 12, loopback);
    // 64:ff9b::/96 translates to the IPv4 address in its last four bytes.
    static constexpr std::uint8_t nat64[12] = { 0x00, 0x64, 0xFF, 0x9B };
    if (std::equal(b, b + 12, nat64))
        return public_v4(b + 12, loopback);
    // 2002::/16 (6to4) carries its IPv4 address in bytes 2 to 5.
    if (b[0] == 0x20 && b[1] == 0x02)
        return public_v4(b + 2, AllowLoopback::No);
    if (b[0] == 0xFF)
        return false; // multicast
    if (b[0] == 0xFE && (b[1] & 0xC0) == 0x80)
        return false; // link-local
    if (b[0] == 0xFE && (b[1] & 0xC0) == 0xC0)
        return false; // site-local, deprecated but still private
    if ((b[0] & 0xFE) == 0xFC)
        return false; // unique-local
    // Everything not matched above counts as public.
    return true;
}

std::string address_text(IpAddress const& address)
{
    // INET6_ADDRSTRLEN fits the longest IPv6 text and so any IPv4 text as well; a failed
    // conversion gives "?".
    char buffer[INET6_ADDRSTRLEN] = {};
    int const family = address.family == IpAddress::Family::V4 ? AF_INET : AF_INET6;
    if (!::inet_ntop(family, address.bytes.data(), buffer, sizeof buffer))
        return "?";
    return buffer;
}

}
