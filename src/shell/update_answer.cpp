/*
 * Parses and orders semantic-version strings, validates the update endpoint's JSON answer, and
 * supplies the values put into the endpoint template. parse_version drops build metadata after the
 * first '+'. It splits an optional pre-release after the first '-' into dot-separated identifiers
 * and requires exactly three numeric core parts. compare_versions orders two such parses, and
 * parse_update_offer uses parse_version to refuse an answer whose version does not parse.
 */
#include "shell/update_answer.h"

#include "strict/json_record.h"
#include "strict/url.h"

#include <array>
#include <charconv>
#include <vector>

namespace tovrelin::shell {

namespace {

struct Version {
    std::array<unsigned long long, 3> core {};
    std::vector<std::string_view> pre;
};

bool numeric(std::string_view part)
{
    return !part.empty() && part.find_first_not_of("0123456789") == std::string_view::npos;
}

std::vector<std::string_view> split(std::string_view text, char separator)
{
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        std::size_t const end = text.find(separator, start);
        // Consecutive or trailing separators yield empty parts, which callers refuse: "1..2" gives
        // {"1", "", "2"}.
        parts.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos)
            return parts;
        start = end + 1;
    }
}

std::optional<Version> parse_version(std::string_view text)
{
    if (std::size_t const plus = text.find('+'); plus != std::string_view::npos)
        text = text.substr(0, plus);
    Version version;
    std::string_view core = text;
    // Only the first dash splits core from pre-release; later dashes stay inside identifiers,
    // whose allowed characters include '-'.
    if (std::size_t const dash = text.find('-'); dash != std::string_view::npos) {
        core = text.substr(0, dash);
        version.pre = split(text.substr(dash + 1), '.');
        for (std::string_view part : version.pre) {
            if (part.empty() || part.find_first_not_of("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz-") != std::string_view::npos)
                return std::nullopt;
        }
    }
    auto const parts = split(core, '.');
    if (parts.size() != 3)
        return std::nullopt;
    for (std::size_t i = 0; i < 3; ++i) {
        // At most 18 digits always fits in unsigned long long, so from_chars cannot overflow and
        // its result goes unchecked. Leading zeros pass, so "01.2.3" reads as 1.2.3.
        if (!numeric(parts[i]) || parts[i].size() > 18)
            return std::nullopt;
        std::from_chars(parts[i].data(), parts[i].data() + parts[i].size(), version.core[i]);
    }
    return version;
}

int sign_of(auto a, auto b)
{
    return a < b ? -1 : (a > b ? 1 : 0);
}

}

std::optional<int> compare_versions(std::string_view a, std::string_view b)
{
    auto const left = parse_version(a);
    auto const right = parse_version(b);
    if (!left || !right)
        return std::nullopt;
    // std::array compares element by element, so 1.10.0 is after 1.9.5 because 10 > 9. When
    // exactly one side has a pre-release, that side comes first: "1.0.0" against "1.0.0-rc" gives
    // sign_of(1, 0) = 1.
    if (left->core != right->core)
        return sign_of(left->core, right->core);
    // A release follows its pre-releases.
    if (left->pre.empty() || right->pre.empty())
        return sign_of(right->pre.size() == 0 ? 0 : 1, left->pre.size() == 0 ? 0 : 1);
    // Both sides have pre-releases here. Numeric identifiers compare by length, then by text,
    // which follows numeric order, so "rc.10" is after "rc.9". A numeric identifier comes before
    // an alphanumeric one, and two alphanumeric ones compare by bytes.
    for (std::size_t i = 0; i < std::min(left->pre.size(), right->pre.size()); ++i) {
        std::string_view const x = left->pre[i];
        std::string_view const y = right->pre[i];
        if (x == y)
            continue;
        bool const x_number = numeric(x);
        bool const y_number = numeric(y);
        if (x_number && y_number)
            return x.size() != y.size() ? sign_of(x.size(), y.size()) : sign_of(x, y);
        if (x_number != y_number)
            return x_number ? -1 : 1;
        return sign_of(x, y);
    }
    // When every shared identifier is equal, the longer list is later: "alpha" comes before
    // "alpha.1".
    return sign_of(left->pre.size(), right->pre.size());
}

std::optional<UpdateOffer> parse_update_offer(std::string_view body)
{
    auto const value = strict::parse_json(body);
    if (!value || !value->is_object())
        return std::nullopt;
    static constexpr std::array<std::string_view, 5> fields { "version", "url", "signature", "notes", "pub_date" };
    // found is indexed in the order of fields, and the aggregate initialiser below relies on that
    // order.
    auto const found = strict::record_fields(*value, fields);
    if (!found)
        return std::nullopt;
    std::array<std::string, 5> texts;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        auto text = strict::read_string(*(*found)[i]);
        if (!text)
            return std::nullopt;
        texts[i] = std::move(*text);
    }
    UpdateOffer offer { texts[0], texts[1], texts[2], texts[3], texts[4] };
    auto const url = strict::parse_absolute_url(offer.url);
    // The version is only checked to parse and is kept as text. The address must be absolute https
    // with a non-empty host. The signature only has to be non-empty here; verify_update checks it
    // later.
    if (!parse_version(offer.version) || !url || url->scheme != "https" || !url->host || url->host->empty() || offer.signature.empty())
        return std::nullopt;
    return offer;
}

std::string expand_update_endpoint(std::string endpoint, std::string_view target, std::string_view arch, std::string_view current_version)
{
    for (auto [name, value] : { std::pair<std::string_view, std::string_view> { "{{target}}", target }, { "{{arch}}", arch }, { "{{current_version}}", current_version } }) {
        // The search resumes just past the inserted value, so a value that contains a placeholder
        // is not expanded again. Example: "{{arch}}" replaced by "x86_64" resumes at at + 6.
        for (std::size_t at = endpoint.find(name); at != std::string::npos; at = endpoint.find(name, at + value.size()))
            endpoint.replace(at, name.size(), value);
    }
    return endpoint;
}

std::string_view built_architecture()
{
#if defined(__x86_64__)
    return "x86_64";
#elif defined(__aarch64__)
    return "aarch64";
#elif defined(__i386__)
    return "i686";
#elif defined(__arm__)
    return "armv7";
#else
    // Builds for other processors name themselves "unknown" to the endpoint.
    return "unknown";
#endif
}

}
