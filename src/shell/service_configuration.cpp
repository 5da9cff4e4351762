#include "shell/service_configuration.h"

#include "strict/url.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>
#include <cstdlib>
#include <stdexcept>

namespace tovrelin::shell {

namespace {

std::string env_text(char const* name)
{
    // An unset variable and one set to an empty string both give "". resolve_service_configuration
    // treats that as "not given".
    char const* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

// An origin alone: the scheme asked for, a host, no user, path, query or fragment.
Result<std::string> checked_origin(std::string_view what, std::string_view text, std::string_view scheme, ServiceProfile profile)
{
    auto const url = strict::parse_absolute_url(text);
    bool const origin_only = url && url->scheme == scheme && url->host && !url->host->empty() && url->username.empty() && !url->password
        && (url->path.empty() || url->path == "/") && !url->query && !url->fragment;
    if (!origin_only)
        return app_error_with_detail("serviceOriginInvalid", "L’adresse d’un service Tovrelin est invalide.", std::string(what) + ": " + std::string(text));
    // Only a release build refuses loopback; a development build may point at local services.
    if (profile == ServiceProfile::Release && is_loopback_host(*url->host))
        return app_error_with_detail("serviceOriginLoopback", "Une version publiée ne peut pas utiliser un service local.", std::string(what) + ": " + std::string(text));
    std::string origin = url->scheme + "://" + *url->host;
    if (url->port)
        origin += ":" + std::to_string(*url->port);
    return origin;
}

// The eight groups of an IPv6 address as written inside brackets, a dotted
// IPv4 tail included; the URL parser keeps these texts as written.
std::optional<std::array<std::uint16_t, 8>> ipv6_groups(std::string_view text)
{
    // Parses one side of a "::" into 16-bit groups. Each piece must be one to four lowercase hex
    // digits, otherwise the whole address is refused. When ipv4_tail is set, a dotted last piece
    // adds two groups instead of one.
    auto parse_side = [](std::string_view side, std::vector<std::uint16_t>& out, bool ipv4_tail) {
        std::size_t start = 0;
        // The condition never changes inside the loop; the loop ends through its returns. An empty
        // side, as in "::1", adds no group and succeeds.
        while (!side.empty()) {
            std::size_t const colon = side.find(':', start);
            std::string_view const piece = side.substr(start, colon == std::string_view::npos ? std::string_view::npos : colon - start);
            bool const last = colon == std::string_view::npos;
            if (last && ipv4_tail && piece.find('.') != std::string_view::npos) {
                unsigned parts[4] = {};
                int count = 0;
                std::size_t at = 0;
                while (count < 4) {
                    std::size_t const dot = piece.find('.', at);
                    std::string_view const digits = piece.substr(at, dot == std::string_view::npos ? std::string_view::npos : dot - at);
                    if (digits.empty() || digits.size() > 3 || digits.find_first_not_of("0123456789") != std::string_view::npos)
                        return false;
                    parts[count++] = unsigned(std::stoul(std::string(digits)));
                    // Fails when the text runs out before the fourth part, or when a dot follows
                    // the fourth part, as in "1.2.3" or "1.2.3.4.5".
                    if (parts[count - 1] > 255 || (dot == std::string_view::npos) != (count == 4))
                        return false;
                    at = dot + 1;
                }
                out.push_back(std::uint16_t(parts[0] << 8 | parts[1]));
                out.push_back(std::uint16_t(parts[2] << 8 | parts[3]));
                return true;
            }
            // An empty piece comes from a stray colon, such as "1:" or a leading ":".
            if (piece.empty() || piece.size() > 4 || piece.find_first_not_of("0123456789abcdef") != std::string_view::npos)
                return false;
            out.push_back(std::uint16_t(std::stoul(std::string(piece), nullptr, 16)));
            if (last)
                return true;
            start = colon + 1;
        }
        return true;
    };
    std::vector<std::uint16_t> head;
    std::vector<std::uint16_t> tail;
    // Without "::" there must be exactly eight groups. With it there may be at most seven written
    // groups, since "::" stands for at least one zero group.
    std::size_t const gap = text.find("::");
    if (gap == std::string_view::npos) {
        if (!parse_side(text, head, true) || head.size() != 8)
            return std::nullopt;
    } else {
        // A second "::" is refused; ":::" is refused too, because the search from gap + 1 finds a
        // second "::". The head is parsed without an IPv4 tail, so a dotted quad is accepted only
        // at the end.
        if (text.find("::", gap + 1) != std::string_view::npos || !parse_side(text.substr(0, gap), head, false)
            || !parse_side(text.substr(gap + 2), tail, true) || head.size() + tail.size() > 7)
            return std::nullopt;
    }
    std::array<std::uint16_t, 8> groups {};
    std::copy(head.begin(), head.end(), groups.begin());
    // The tail is placed against the end and zeros fill the gap: "::1" gives seven zero groups
    // followed by 1.
    std::copy(tail.begin(), tail.end(), groups.end() - std::ptrdiff_t(tail.size()));
    return groups;
}

}

// "localhost." is trimmed to "localhost". Bracketed addresses are never trimmed, and a lone "." is
// left as it is.
bool is_loopback_host(std::string_view host)
{
    // A name's one trailing dot makes it absolute; it names the same host.
    if (host.size() > 1 && host.back() == '.' && host.front() != '[')
        host.remove_suffix(1);
    // The size check needs at least one character before ".localhost", so "a.localhost" matches
    // and ".localhost" alone does not.
    if (host == "localhost" || (host.size() > 10 && host.substr(host.size() - 10) == ".localhost"))
        return true;
    // An IPv6 literal that cannot be parsed counts as not loopback.
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
        auto const groups = ipv6_groups(host.substr(1, host.size() - 2));
        if (!groups)
            return false;
        auto const& g = *groups;
        bool const zero_prefix = g[0] == 0 && g[1] == 0 && g[2] == 0 && g[3] == 0 && g[4] == 0;
        // "::" and "::1".
        bool const loopback_or_unspecified = zero_prefix && g[5] == 0 && g[6] == 0 && g[7] <= 1;
        bool const mapped_loopback = zero_prefix && g[5] == 0xffff && ((g[6] >> 8) == 127 || (g[6] == 0 && g[7] == 0));
        // The deprecated IPv4-compatible form ::a.b.c.d reaches 127/8 too.
        bool const compatible_loopback = zero_prefix && g[5] == 0 && (g[6] >> 8) == 127;
        return loopback_or_unspecified || mapped_loopback || compatible_loopback;
    }
    // The URL parser writes IPv4 addresses in dotted decimal.
    bool const ipv4 = !host.empty() && host.find_first_not_of("0123456789.") == std::string_view::npos;
    return ipv4 && (host.substr(0, 4) == "127." || host == "0.0.0.0");
}

// Fixed at compile time; no run-time setting changes it.
ServiceProfile built_service_profile()
{
#ifdef TOVRELIN_DEVELOPMENT_SERVICES
    return ServiceProfile::Development;
#else
    return ServiceProfile::Release;
#endif
}

ServiceOverrides service_overrides_from_environment()
{
    // Aggregate initialisation is positional, so this order must follow the field order of
    // ServiceOverrides.
    return ServiceOverrides {
        env_text("TOVRELIN_DEV_SERVICE_ORIGIN"),
        env_text("TOVRELIN_DEV_AUTH_ORIGIN"),
        env_text("TOVRELIN_DEV_SPEECH_ORIGIN"),
        env_text("TOVRELIN_DEV_CA_FILE"),
        env_text("TOVRELIN_DEV_CERT_FILE"),
        env_text("TOVRELIN_DEV_WEBHOOK_ORIGIN"),
        env_text("TOVRELIN_DEV_UPDATER_PUBKEY"),
    };
}

Result<ServiceConfiguration> resolve_service_configuration(ServiceProfile profile, DeploymentSettings const& built_in, ServiceOverrides const& overrides)
{
    bool const development = profile == ServiceProfile::Development;
    // An override wins only in development and only when it is non-empty; a release build ignores
    // every override.
    auto chosen = [&](std::string const& given, std::string const& fallback) { return development && !given.empty() ? given : fallback; };

    ServiceConfiguration out;
    // Starting from a copy keeps every build setting that nothing below replaces.
    out.deployment = built_in;
    // The service origin must be https and the speech origin wss. The first failure returns at
    // once, and nothing after it is checked.
    auto service = checked_origin("service", chosen(overrides.service_origin, built_in.service_origin), "https", profile);
    if (!service)
        return service.error();
    auto speech = checked_origin("speech", chosen(overrides.speech_origin, built_in.speech_origin), "wss", profile);
    if (!speech)
        return speech.error();
    out.deployment.service_origin = *service;
    out.deployment.speech_origin = *speech;
    // The webhook origin is optional. A development override is checked and wins; otherwise a
    // non-empty build value is checked and normalised; if both are empty it stays empty.
    if (development && !overrides.webhook_origin.empty()) {
        auto webhook = checked_origin("webhook", overrides.webhook_origin, "https", profile);
        if (!webhook)
            return webhook.error();
        out.deployment.webhook_origin = *webhook;
    } else if (!built_in.webhook_origin.empty()) {
        auto webhook = checked_origin("webhook", built_in.webhook_origin, "https", profile);
        if (!webhook)
            return webhook.error();
        out.deployment.webhook_origin = *webhook;
    }

    // Any subdomain of the built-in domain is allowed, so the domain is checked as a host.
    if (auto domain = checked_origin("auth", "https://" + built_in.auth_domain, "https", profile); !domain)
        return domain.error();
    // The build's auth domain is checked even when an override is given. Without an override,
    // auth_origin stays empty.
    if (development && !overrides.auth_origin.empty()) {
        auto auth = checked_origin("auth", overrides.auth_origin, "https", profile);
        if (!auth)
            return auth.error();
        out.auth_origin = *auth;
    }
    if (development && !overrides.updater_pubkey.empty())
        out.deployment.updater_pubkey = overrides.updater_pubkey;
    // Trust is set up only when an authority file is given; the certificate file may be empty.
    if (development && !overrides.authority_file.empty())
        out.trust = DevelopmentTrust { overrides.authority_file, overrides.certificate_file };
    return out;
}

// Only the service, auth and speech origins are read. A host already in the list, or an origin
// that does not parse or has no host, adds nothing.
std::vector<std::string> service_hosts(ServiceConfiguration const& services)
{
    std::vector<std::string> hosts;
    for (std::string const* origin : { &services.deployment.service_origin, &services.auth_origin, &services.deployment.speech_origin }) {
        auto const url = strict::parse_absolute_url(*origin);
        if (url && url->host && std::find(hosts.begin(), hosts.end(), *url->host) == hosts.end())
            hosts.push_back(*url->host);
    }
    return hosts;
}

// Only the authority file reaches the HTTP clients. With no development trust, the default
// HttpTrust is returned.
platform::HttpTrust http_trust(ServiceConfiguration const& services)
{
    platform::HttpTrust trust;
    if (services.trust)
        trust.authority_file = services.trust->authority_file;
    return trust;
}

ServiceConfiguration program_service_configuration()
{
    auto resolved = resolve_service_configuration(built_service_profile(), built_in_deployment(), service_overrides_from_environment());
    if (!resolved)
        throw std::runtime_error(resolved.error().message + " (" + resolved.error().detail.value_or("") + ")");
    return std::move(resolved).value();
}

}
