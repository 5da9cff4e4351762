#pragma once

#include "app/result.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tovrelin::page_title {

inline constexpr std::size_t body_bytes_examined = 262'144;
inline constexpr std::size_t title_max_characters = 80;

// The trimmed text as an absolute http or https URL, normalised by the URL
// parser; linkTitleInvalidUrl or linkTitleUnsupportedScheme otherwise.
Result<std::string> check_page_url(std::string_view text);

// The media type before any ";" is text/html, ASCII case ignored. A header
// holding anything but visible ASCII and tabs counts as absent.
bool is_html_content_type(std::optional<std::string_view> header);

// The title element's text, else the first og:title meta content, with its
// character references decoded and its white space collapsed, cut to 80
// characters; none when the page announces no title.
std::optional<std::string> extract_page_title(std::string_view body);

// An address a page title may be fetched from: none of loopback, private,
// link-local, unique-local, shared (CGNAT), multicast, broadcast, reserved or
// unspecified, also when an IPv6 address carries one of those IPv4 ones.
struct IpAddress {
    enum class Family : std::uint8_t {
        V4 = 4,
        V6 = 6,
    };
    Family family;
    std::array<std::uint8_t, 16> bytes {}; // four used for V4
};
enum class AllowLoopback : std::uint8_t {
    No = 1,
    Yes, // tests that serve pages on 127.0.0.1 and ::1
};
bool is_public_address(IpAddress const& address, AllowLoopback loopback = AllowLoopback::No);
std::string address_text(IpAddress const& address);

}
