#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tovrelin::strict {

// An absolute URL as the WHATWG URL standard parses it, for the subset this
// program meets: hierarchical URLs of the special schemes (http, https, ws,
// wss, ftp, file) with a DNS name, a dotted-decimal IPv4 address or a
// bracketed IPv6 address as host, and any other scheme kept opaque. Where the
// standard would accept a host this parser cannot reason about (non-ASCII
// names, percent-encoded hosts, IPv4 in other bases) it refuses instead:
// refusing is the safe answer for every caller.
struct Url {
    std::string scheme;                  // lower case
    std::string username;                // as written, possibly empty
    std::optional<std::string> password; // none when absent or empty
    std::optional<std::string> host;     // lower case; IPv6 inside brackets
    std::optional<std::uint16_t> port;   // none when absent or the scheme's default
    std::string path;                    // "/…" for hierarchical URLs, dot segments resolved
    std::optional<std::string> query;    // without its "?"
    std::optional<std::string> fragment; // without its "#"

    bool is_special() const;
    std::string serialize() const;
};

std::optional<Url> parse_absolute_url(std::string_view text);

}
