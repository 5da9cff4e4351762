/*
 * Fetches the web page named by a text and answers its title, or an app error: unreachable, not
 * HTML or missing title. fetch_page_title checks the address and makes one fetch with at most
 * three redirects, a body limit and a filter that lets it connect only to public addresses
 * (loopback only when the settings allow it). It then judges status, content type and title, in
 * that order. PageTitleFeature registers the "fetch_page_title" command, which passes the "url"
 * argument and the settings it holds to that function.
 */
#include "page_title/page_title_feature.h"

#include "platform/page_fetch.h"

namespace tovrelin::page_title {

namespace {

constexpr char const* user_agent = "Tovrelin-Linux/1.3.0";

// Transport failures, refused addresses and statuses outside 2xx all share the
// "linkTitleUnreachable" code and differ only in the detail.
AppError unreachable(std::string const& detail)
{
    return app_error_with_detail("linkTitleUnreachable", "Cette page n’a pas répondu.", detail);
}

// The phrase of a status line that carried none (HTTP/2 has none).
std::string_view standard_reason(long status)
{
    // Codes not listed give an empty phrase, so the caller falls back to the bare number.
    switch (status) {
    case 300: return "Multiple Choices";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 408: return "Request Timeout";
    case 410: return "Gone";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return "";
    }
}

}

Result<std::string> fetch_page_title(std::string_view text, PageTitleSettings const& settings)
{
    auto url = check_page_url(text);
    if (!url)
        return std::move(url).error();

    platform::PageFetchSettings fetch;
    fetch.user_agent = user_agent;
    fetch.total_timeout = settings.total_timeout;
    fetch.max_redirects = 3;
    fetch.body_limit = body_bytes_examined;
    fetch.trust = settings.trust;
    AllowLoopback const loopback = settings.loopback;
    // Runs for each address the fetch is about to connect to; the ipv6 flag picks which address
    // family the bytes are read as.
    fetch.may_connect = [loopback](platform::ConnectAddress const& address) {
        IpAddress ip { address.ipv6 ? IpAddress::Family::V6 : IpAddress::Family::V4, address.bytes };
        return is_public_address(ip, loopback);
    };

    auto response = platform::fetch_page(*url, fetch, [](long status, std::optional<std::string> const& type) {
        return status >= 200 && status <= 299 && is_html_content_type(type);
    });
    if (!response) {
        auto const& failure = response.error();
        if (failure.refused)
            return unreachable("adresse non autorisée : " + *failure.refused + " (" + failure.text + ")");
        return unreachable(failure.text);
    }
    // The status is checked before the type, so an HTML 404 page reports unreachable rather than a
    // missing title. For example, 404 with no reason gives "404 Not Found", while 418 with no
    // reason gives "418".
    if (response->status < 200 || response->status > 299) {
        std::string reason = response->reason.empty() ? std::string(standard_reason(response->status)) : response->reason;
        return unreachable(reason.empty() ? std::to_string(response->status) : std::to_string(response->status) + " " + reason);
    }
    if (!is_html_content_type(response->content_type))
        return app_error("linkTitleNotHtml", "Cette adresse ne mène pas à une page web.");
    auto title = extract_page_title(response->body);
    if (!title)
        return app_error("linkTitleMissing", "Cette page n’annonce aucun titre.");
    return std::move(*title);
}

PageTitleFeature::PageTitleFeature(CommandRegistry& registry, PageTitleSettings settings)
    : m_settings(std::move(settings))
{
    // The command captures this, so the feature must outlive every call the registry makes to it.
    // An error passes through unchanged, and a title is answered as a JSON string.
    registry.set("fetch_page_title", [this](CommandContext& context) -> CommandResult {
        auto title = fetch_page_title(context.args.text("url"), m_settings);
        if (!title)
            return std::move(title).error();
        return Json(std::move(title).value());
    });
}

}
