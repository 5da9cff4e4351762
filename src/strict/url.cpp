/*
 * Parses absolute URLs in the manner of the URL standard, narrowed. parse_absolute_url cleans the
 * input, reads the scheme, cuts off the fragment and then the query, and splits the rest into
 * authority and path. Each piece goes to parse_host, parse_path or percent_encode, and the encode
 * set depends on the part and on whether the scheme is one of the special schemes listed here.
 * Input outside what it accepts, such as IPv4 parts with leading zeros or in hex, gives nothing
 * rather than a guess. Url::serialize writes the parts back in the same order.
 */
#include "strict/url.h"

#include <array>
#include <vector>

namespace tovrelin::strict {

namespace {

struct SpecialScheme {
    std::string_view name;
    std::optional<std::uint16_t> default_port;
};

// A parsed URL drops its scheme's default port; "file" has none and takes its own branch in the
// parser.
constexpr std::array<SpecialScheme, 6> special_schemes { {
    { "ftp", 21 },
    { "file", std::nullopt },
    { "http", 80 },
    { "https", 443 },
    { "ws", 80 },
    { "wss", 443 },
} };

SpecialScheme const* find_special(std::string_view scheme)
{
    for (auto const& special : special_schemes) {
        if (special.name == scheme)
            return &special;
    }
    return nullptr;
}

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lower_text(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = lower(c);
    return out;
}

// The standard's first steps: leading and trailing C0 controls and spaces go,
// and so does every tab and line break inside.
std::string clean_input(std::string_view text)
{
    std::size_t begin = 0;
    std::size_t end = text.size();
    // Bytes up to 0x20 are the C0 controls and space; bytes above 0x7f are kept here.
    while (begin < end && static_cast<unsigned char>(text[begin]) <= 0x20)
        ++begin;
    while (end > begin && static_cast<unsigned char>(text[end - 1]) <= 0x20)
        --end;
    std::string out;
    out.reserve(end - begin);
    for (char c : text.substr(begin, end - begin)) {
        if (c != '\t' && c != '\n' && c != '\r')
            out += c;
    }
    return out;
}

enum class EncodeSet {
    Control,
    Fragment,
    Query,
    SpecialQuery,
    Path,
    Userinfo,
};

bool must_encode(unsigned char c, EncodeSet set)
{
    // Controls, DEL and every non-ASCII byte are encoded in every set, so the sets differ only in
    // printable ASCII; Path and Userinfo each add characters to the query set.
    if (c < 0x20 || c >= 0x7f)
        return true;
    bool fragment = c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
    bool query = c == ' ' || c == '"' || c == '#' || c == '<' || c == '>';
    switch (set) {
    case EncodeSet::Control: return false;
    case EncodeSet::Fragment: return fragment;
    case EncodeSet::Query: return query;
    case EncodeSet::SpecialQuery: return query || c == '\'';
    case EncodeSet::Path: return query || c == '?' || c == '`' || c == '{' || c == '}';
    case EncodeSet::Userinfo:
        return query || c == '?' || c == '`' || c == '{' || c == '}' || c == '/' || c == ':' || c == ';' || c == '='
            || c == '@' || (c >= '[' && c <= '^') || c == '|';
    }
    return true;
}

std::string percent_encode(std::string_view text, EncodeSet set)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        if (must_encode(byte, set)) {
            out += '%';
            // Each byte becomes three characters in upper-case hex: a space becomes "%20", and a
            // UTF-8 "é" (C3 A9) becomes "%C3%A9".
            out += digits[byte >> 4];
            out += digits[byte & 15];
        } else {
            out += c;
        }
    }
    return out;
}

bool is_single_dot(std::string_view segment)
{
    // Lower-casing first makes "%2E" count as a dot just as "%2e" does.
    return segment == "." || lower_text(segment) == "%2e";
}

bool is_double_dot(std::string_view segment)
{
    std::string s = lower_text(segment);
    return s == ".." || s == ".%2e" || s == "%2e." || s == "%2e%2e";
}

// The path of a hierarchical URL: segments split at "/" (and "\" for the
// special schemes), dot segments resolved, each segment percent-encoded.
std::string parse_path(std::string_view text, bool special)
{
    std::vector<std::string> segments;
    std::size_t at = 0;
    // A leading separator starts the path; it is not a segment of its own.
    if (!text.empty() && (text[0] == '/' || (special && text[0] == '\\')))
        at = 1;
    // The loop runs at least once, so an empty text gives one empty segment and the path "/".
    bool done = false;
    while (!done) {
        std::size_t end = at;
        while (end < text.size() && text[end] != '/' && !(special && text[end] == '\\'))
            ++end;
        done = end >= text.size();
        std::string_view segment = text.substr(at, end - at);
        // A ".." removes the previous segment and never climbs above the root. At the end of the
        // text it leaves an empty segment, so "/a/b/.." becomes "/a/" with its trailing slash.
        if (is_double_dot(segment)) {
            if (!segments.empty())
                segments.pop_back();
            if (done)
                segments.emplace_back();
        } else if (is_single_dot(segment)) {
            if (done)
                segments.emplace_back();
        } else {
            segments.push_back(percent_encode(segment, EncodeSet::Path));
        }
        // After the last segment `at` may pass the text's end, but `done` has already ended the
        // loop.
        at = end + 1;
    }
    std::string path;
    for (auto const& segment : segments) {
        path += '/';
        path += segment;
    }
    return path.empty() ? "/" : path;
}

std::optional<std::string> parse_ipv4(std::string_view host)
{
    std::string_view rest = host;
    int parts = 0;
    while (true) {
        std::size_t dot = rest.find('.');
        std::string_view part = rest.substr(0, dot);
        // Each part is one to three decimal digits. "1.2.3" and "1.2.3.4.5" fail on the count
        // below, "256" and "08" on the value check.
        if (part.empty() || part.size() > 3)
            return std::nullopt;
        unsigned value = 0;
        for (char c : part) {
            if (!is_digit(c))
                return std::nullopt;
            value = value * 10 + static_cast<unsigned>(c - '0');
        }
        // A leading zero would be octal to the standard; refuse rather than guess.
        if (value > 255 || (part.size() > 1 && part[0] == '0'))
            return std::nullopt;
        ++parts;
        if (dot == std::string_view::npos)
            break;
        rest.remove_prefix(dot + 1);
    }
    if (parts != 4)
        return std::nullopt;
    // The address is returned as written, which after these checks is already plain dotted
    // decimal.
    return std::string(host);
}

std::optional<std::string> parse_host(std::string_view text, bool special)
{
    if (text.empty())
        return special ? std::nullopt : std::optional<std::string>(std::string());
    if (text.front() == '[') {
        // The bracketed text needs at least two characters inside and may hold only hex digits,
        // colons and dots; it is kept as written, lower-cased.
        if (text.size() < 4 || text.back() != ']')
            return std::nullopt;
        for (char c : text.substr(1, text.size() - 2)) {
            if (!is_hex(c) && c != ':' && c != '.')
                return std::nullopt;
        }
        return lower_text(text);
    }
    for (char c : text) {
        // Only ASCII letters, digits and "-._~" pass, so percent-escapes and non-ASCII names are
        // refused.
        if (!is_alpha(c) && !is_digit(c) && c != '-' && c != '.' && c != '_' && c != '~')
            return std::nullopt;
    }
    std::string host = lower_text(text);
    if (!special)
        return host;
    // A name whose last label is numeric is an IPv4 address to the standard.
    std::string_view name = host;
    if (name.ends_with('.'))
        name.remove_suffix(1);
    // For "a.b.10." the final dot is dropped and the last label is "10"; a name with no dot is its
    // own last label.
    std::string_view last = name.substr(name.rfind('.') == std::string_view::npos ? 0 : name.rfind('.') + 1);
    // A label such as "0x1f" counts as numeric and is then refused by parse_ipv4, which reads
    // decimal only.
    bool numeric = !last.empty() && (last.starts_with("0x") || last.find_first_not_of("0123456789") == std::string_view::npos);
    if (numeric)
        return parse_ipv4(name);
    // Empty labels, from ".." inside the name or a leading dot, are refused for special hosts; one
    // trailing dot is kept.
    if (host.find("..") != std::string::npos || host.front() == '.')
        return std::nullopt;
    return host;
}

}

bool Url::is_special() const
{
    return find_special(scheme) != nullptr;
}

std::string Url::serialize() const
{
    std::string out = scheme + ":";
    // A path that starts with "//" must not read back as an authority.
    if (!host && path.starts_with("//"))
        out += "/.";
    // A URL without a host writes no "//", and its path follows the colon directly.
    if (host) {
        out += "//";
        // The "@" is written when there is a username or a password, even an empty username.
        if (!username.empty() || password) {
            out += username;
            if (password)
                out += ":" + *password;
            out += "@";
        }
        out += *host;
        // The parser sets a port only when it differs from the scheme's default, so writing any
        // port present keeps the default out.
        if (port)
            out += ":" + std::to_string(*port);
    }
    out += path;
    if (query)
        out += "?" + *query;
    if (fragment)
        out += "#" + *fragment;
    return out;
}

std::optional<Url> parse_absolute_url(std::string_view raw)
{
    std::string input = clean_input(raw);
    std::string_view text = input;

    // The scheme must start with a letter and run to the first colon over letters, digits, "+",
    // "-" and "."; "1http:" and "http" both fail.
    if (text.empty() || !is_alpha(text[0]))
        return std::nullopt;
    std::size_t colon = 0;
    while (colon < text.size() && (is_alpha(text[colon]) || is_digit(text[colon]) || text[colon] == '+' || text[colon] == '-' || text[colon] == '.'))
        ++colon;
    if (colon >= text.size() || text[colon] != ':')
        return std::nullopt;

    Url url;
    url.scheme = lower_text(text.substr(0, colon));
    text.remove_prefix(colon + 1);
    SpecialScheme const* special = find_special(url.scheme);

    // The fragment and the query end every form of URL.
    if (auto hash = text.find('#'); hash != std::string_view::npos) {
        url.fragment = percent_encode(text.substr(hash + 1), EncodeSet::Fragment);
        text = text.substr(0, hash);
    }
    if (auto question = text.find('?'); question != std::string_view::npos) {
        url.query = percent_encode(text.substr(question + 1), special ? EncodeSet::SpecialQuery : EncodeSet::Query);
        text = text.substr(0, question);
    }

    auto is_slash = [&](char c) { return c == '/' || (special && c == '\\'); };
    if (special && special->name == "file") {
        // A file URL's host is whatever stands between "//" and the next
        // slash, possibly nothing; without "//" it has an empty host.
        url.host = std::string();
        if (text.size() >= 2 && is_slash(text[0]) && is_slash(text[1])) {
            text.remove_prefix(2);
            std::size_t end = 0;
            while (end < text.size() && !is_slash(text[end]))
                ++end;
            auto host = parse_host(text.substr(0, end), false);
            if (!host)
                return std::nullopt;
            // "localhost" is stored as the empty host.
            url.host = *host == "localhost" ? std::string() : std::move(*host);
            text.remove_prefix(end);
        }
        url.path = parse_path(text, true);
        return url;
    }
    bool has_authority;
    if (special) {
        // The special schemes take any run of slashes before the authority.
        while (!text.empty() && is_slash(text.front()))
            text.remove_prefix(1);
        has_authority = true;
    } else {
        has_authority = text.starts_with("//");
        if (has_authority)
            text.remove_prefix(2);
    }

    if (!has_authority) {
        // An opaque path: kept as written, controls and non-ASCII encoded.
        url.path = !text.empty() && text.front() == '/' ? parse_path(text, false) : percent_encode(text, EncodeSet::Control);
        return url;
    }

    std::size_t authority_end = 0;
    while (authority_end < text.size() && !is_slash(text[authority_end]))
        ++authority_end;
    std::string_view authority = text.substr(0, authority_end);
    std::string_view rest = text.substr(authority_end);

    if (auto at = authority.rfind('@'); at != std::string_view::npos) {
        std::string_view userinfo = authority.substr(0, at);
        authority.remove_prefix(at + 1);
        std::string_view user = userinfo;
        if (auto separator = userinfo.find(':'); separator != std::string_view::npos) {
            user = userinfo.substr(0, separator);
            std::string password = percent_encode(userinfo.substr(separator + 1), EncodeSet::Userinfo);
            if (!password.empty())
                url.password = std::move(password);
        }
        url.username = percent_encode(user, EncodeSet::Userinfo);
        // Credentials with no host after them are a failure.
        if (authority.empty())
            return std::nullopt;
    }

    std::string_view host_text = authority;
    std::optional<std::string_view> port_text;
    std::size_t port_colon = std::string_view::npos;
    // A bracketed host may hold colons, so the port colon is looked for only right after "]", and
    // anything else after "]" fails.
    if (!authority.empty() && authority.front() == '[') {
        auto close = authority.find(']');
        if (close == std::string_view::npos)
            return std::nullopt;
        if (close + 1 < authority.size()) {
            if (authority[close + 1] != ':')
                return std::nullopt;
            port_colon = close + 1;
        }
    } else {
        port_colon = authority.find(':');
    }
    if (port_colon != std::string_view::npos) {
        host_text = authority.substr(0, port_colon);
        port_text = authority.substr(port_colon + 1);
    }

    auto host = parse_host(host_text, special != nullptr);
    if (!host)
        return std::nullopt;
    url.host = std::move(*host);
    if (port_text && !port_text->empty()) {
        std::uint32_t port = 0;
        for (char c : *port_text) {
            if (!is_digit(c))
                return std::nullopt;
            port = port * 10 + static_cast<std::uint32_t>(c - '0');
            if (port > 65535)
                return std::nullopt;
        }
        if (!special || port != special->default_port)
            url.port = static_cast<std::uint16_t>(port);
    }
    // A special scheme never reaches here with an empty host, since parse_host refuses it, so this
    // refuses credentials or a port on an empty non-special host.
    if (url.host->empty() && (!url.username.empty() || url.password || url.port))
        return std::nullopt;

    url.path = special || !rest.empty() ? parse_path(rest, special != nullptr) : std::string();
    return url;
}

}
