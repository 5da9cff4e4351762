#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tovrelin::shell {

// -1, 0 or 1 as `a` comes before, with or after `b` in semantic-version
// order (numeric parts, a pre-release before its release, build metadata
// ignored); nothing when either is not a version.
std::optional<int> compare_versions(std::string_view a, std::string_view b);

// The one answer format of the update endpoint (204: no update).
struct UpdateOffer {
    std::string version;
    std::string url;       // https
    std::string signature; // Base64 of the minisign signature file
    std::string notes;
    std::string pub_date;
};

// A 200 answer's body, strictly: exactly those five string fields, a valid
// version and an https address. Nothing otherwise.
std::optional<UpdateOffer> parse_update_offer(std::string_view body);

// The endpoint with its {{target}}, {{arch}} and {{current_version}} filled.
std::string expand_update_endpoint(std::string endpoint, std::string_view target, std::string_view arch, std::string_view current_version);

// The processor architecture this program was built for, as the endpoint names it.
std::string_view built_architecture();

}
