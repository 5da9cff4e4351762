#pragma once

#include "app/result.h"
#include "platform/http_client.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace tovrelin::platform {

// An address a connection is about to be opened to.
struct ConnectAddress {
    bool ipv6 = false;
    std::array<std::uint8_t, 16> bytes {}; // four used for IPv4
};

struct PageFetchSettings {
    std::string user_agent;
    std::chrono::milliseconds total_timeout { 5000 }; // connection, redirects, head and body
    long max_redirects = 3;                           // one more is a failure
    std::size_t body_limit = 262'144;                 // reading stops once this much has arrived
    // Asked before every connection, for every address of every resolution
    // and every redirect; false refuses that connection.
    std::function<bool(ConnectAddress const&)> may_connect;
    HttpTrust trust;
};

// The final answer's head, and its body when the caller wanted it.
struct PageResponse {
    long status = 0;
    std::string reason;                      // the status line's phrase; may be empty
    std::optional<std::string> content_type; // the raw header value
    std::string body;
};

struct PageFetchFailure {
    std::string text;                   // the transport's description
    std::optional<std::string> refused; // the last address may_connect refused
};

// One GET of an http or https page, following redirects to http and https
// only, through no proxy. `want_body` sees the final status and content type
// before any body byte is kept; false ends the exchange there. Blocks the
// calling thread for at most the total time-out.
Result<PageResponse, PageFetchFailure> fetch_page(std::string const& url, PageFetchSettings const& settings,
    std::function<bool(long status, std::optional<std::string> const& content_type)> const& want_body);

}
