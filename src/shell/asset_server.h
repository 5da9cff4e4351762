#pragma once

#include "shell/asset_table.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tovrelin::shell {

// One directive of a content security policy, sources in order.
struct CspDirective {
    std::string name;
    std::vector<std::string> sources;
};
using ContentSecurityPolicy = std::vector<CspDirective>;

std::string format_csp(ContentSecurityPolicy const& policy);
// The page's policy: its script hashes added to "script-src".
ContentSecurityPolicy page_csp(ContentSecurityPolicy policy, std::vector<std::string> const& script_hashes);

struct AssetResponse {
    int status = 200;
    std::string content_type;
    std::vector<std::pair<std::string, std::string>> headers;
    std::vector<std::uint8_t> body;
};

// Answers one request to the asset origin: the path of the request URI, still
// percent-encoded, without query or fragment. Any thread.
AssetResponse serve_asset(AssetTable const& table, ContentSecurityPolicy const& policy, std::string_view request_path);

// Text types by extension, pictures and fonts by their bytes.
std::string content_type_for(std::string_view path, std::span<std::uint8_t const> bytes);

std::string percent_decode(std::string_view text);

}
