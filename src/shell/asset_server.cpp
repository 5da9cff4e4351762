/*
 * Serves the embedded front end over the asset origin and writes its content security policy.
 * serve_asset decodes the request path and tries the exact file, then page-like variants, then the
 * main page. content_type_for then picks the type from the file actually served. HTML answers get
 * a policy header: page_csp adds the page's script hashes to script-src, and format_csp renders
 * the directives in their given order.
 */
#include "shell/asset_server.h"

#include <array>
#include <optional>

namespace tovrelin::shell {

// Directives are joined with "; " and each source follows its name after a space, so {script-src:
// 'self', 'sha256-x'} gives "script-src 'self' 'sha256-x'".
std::string format_csp(ContentSecurityPolicy const& policy)
{
    std::string text;
    for (CspDirective const& directive : policy) {
        if (!text.empty())
            text += "; ";
        text += directive.name;
        for (std::string const& source : directive.sources)
            text += " " + source;
    }
    return text;
}

// The policy is taken by value, so the caller's copy gains no page's hashes; a policy without
// script-src comes back unchanged.
ContentSecurityPolicy page_csp(ContentSecurityPolicy policy, std::vector<std::string> const& script_hashes)
{
    for (CspDirective& directive : policy) {
        if (directive.name != "script-src")
            continue;
        for (std::string const& hash : script_hashes)
            directive.sources.push_back(hash);
    }
    return policy;
}

std::string percent_decode(std::string_view text)
{
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // An escape needs two hex digits after the percent; a short or non-hex one such as "%4" at
        // the end or "%zz" is copied as written. "%2F" becomes "/" here, before the table lookup.
        if (text[i] == '%' && i + 2 < text.size()) {
            int const high = hex(text[i + 1]);
            int const low = hex(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out += char((high << 4) | low);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

namespace {

bool ends_with(std::string_view text, std::string_view tail)
{
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// Only the last path segment is searched for a dot, so "/a.b/c" has no extension, while
// "/x.tar.gz" gives "gz".
std::string_view extension_of(std::string_view path)
{
    std::size_t const slash = path.rfind('/');
    std::string_view const name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    std::size_t const dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string_view {} : name.substr(dot + 1);
}

// Returns false when the data is shorter than the signature, so an empty file matches no
// signature.
bool starts_with_bytes(std::span<std::uint8_t const> bytes, std::initializer_list<std::uint8_t> magic)
{
    if (bytes.size() < magic.size())
        return false;
    std::size_t i = 0;
    for (std::uint8_t b : magic) {
        if (bytes[i++] != b)
            return false;
    }
    return true;
}

// A request for a script or style sheet that is not there must fail: answering
// it with the main page would hand HTML to the script or style loader.
bool names_script_or_style(std::string_view path)
{
    std::string_view const ext = extension_of(path);
    return ext == "js" || ext == "mjs" || ext == "css";
}

AssetResponse text_response(int status, std::string const& text)
{
    AssetResponse response;
    response.status = status;
    response.content_type = "text/plain";
    response.body.assign(text.begin(), text.end());
    return response;
}

}

// Signatures win over the extension, so PNG bytes served under "x.txt" still come out as
// image/png. Unknown extensions and names without a dot get application/octet-stream.
std::string content_type_for(std::string_view path, std::span<std::uint8_t const> bytes)
{
    if (starts_with_bytes(bytes, { 0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a }))
        return "image/png";
    if (starts_with_bytes(bytes, { 0xff, 0xd8, 0xff }))
        return "image/jpeg";
    if (starts_with_bytes(bytes, { 'w', 'O', 'F', '2' }))
        return "font/woff2";
    if (starts_with_bytes(bytes, { 'w', 'O', 'F', 'F' }))
        return "font/woff";
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 13> by_extension { {
        { "html", "text/html" },
        { "htm", "text/html" },
        { "js", "text/javascript" },
        { "mjs", "text/javascript" },
        { "css", "text/css" },
        { "json", "application/json" },
        { "svg", "image/svg+xml" },
        { "txt", "text/plain" },
        { "ico", "image/vnd.microsoft.icon" },
        { "png", "image/png" },
        { "jpg", "image/jpeg" },
        { "jpeg", "image/jpeg" },
        { "woff2", "font/woff2" },
    } };
    std::string_view const ext = extension_of(path);
    for (auto const& [known, type] : by_extension) {
        if (ext == known)
            return std::string(type);
    }
    return "application/octet-stream";
}

AssetResponse serve_asset(AssetTable const& table, ContentSecurityPolicy const& policy, std::string_view request_path)
{
    std::string_view raw = request_path;
    // One trailing slash is dropped, so "/docs/" is looked up like "/docs".
    if (!raw.empty() && raw.back() == '/')
        raw.remove_suffix(1);
    std::string path = percent_decode(raw);
    // The empty path, the site root, is the main page.
    if (path.empty())
        path = "index.html";
    else if (path.front() == '/')
        path.erase(0, 1);

    std::string served;
    std::optional<std::vector<std::uint8_t>> bytes;
    // Each attempt is skipped once a candidate has been found, so the first hit in the order below
    // wins and served names it.
    auto attempt = [&](std::string candidate) {
        if (bytes)
            return;
        bytes = table.get(candidate);
        if (bytes)
            served = std::move(candidate);
    };
    attempt("/" + path);
    // This is checked only after the exact name fails: a missing "app.js" stops here with 404
    // instead of falling back.
    if (!bytes && names_script_or_style(path))
        return text_response(404, "asset not found: " + path);
    attempt("/" + path + ".html");
    attempt("/" + path + "/index.html");
    // Any other unknown path ends at the main page, so "/settings" answers with index.html when
    // neither "/settings.html" nor "/settings/index.html" exists. Only a table without index.html
    // reaches the 500.
    attempt("/index.html");
    if (!bytes)
        return text_response(500, "asset not found: " + path);

    AssetResponse response;
    // The type follows the file actually served, so a fallback to the main
    // page is always text/html whatever the request named.
    response.content_type = content_type_for(served, *bytes);
    // Only HTML gets a policy header. Its hashes are looked up under the served name, so a
    // fallback carries index.html's inline-script hashes.
    if (ends_with(served, ".html"))
        response.headers.emplace_back("Content-Security-Policy", format_csp(page_csp(policy, table.csp_hashes(served))));
    response.body = std::move(*bytes);
    return response;
}

}
