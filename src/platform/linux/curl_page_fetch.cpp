/*
 * Fetches one web page for a caller who vets it twice: may_connect is asked about every address
 * libcurl is about to connect to, and want_body decides on the final status and content type
 * before any body is kept. Redirects are followed up to max_redirects, and the header callback
 * starts the response afresh at each status line. The body is gathered up to body_limit bytes. A
 * stop of our own choosing still answers the response gathered so far; other failures answer
 * libcurl's message with the refused address, if any.
 */
#include "platform/page_fetch.h"
#include "platform/linux/curl_common.h"

#include <curl/curl.h>

#include <arpa/inet.h>
#include <cstring>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tovrelin::platform {

namespace {

// Shared by the header, body and socket callbacks for the length of one perform; settings and
// want_body are fetch_page's own parameters.
struct Exchange {
    PageFetchSettings const& settings;
    std::function<bool(long, std::optional<std::string> const&)> const& want_body;
    PageResponse response;
    // The address or family on_open_socket turned down, passed on with the failure.
    std::optional<std::string> refused;
    bool asked = false;
    bool stopped = false; // by us: not wanted, or enough read
};

// Only the end drops CR and LF, as each header line arrives with its line ending: " text/html\r\n"
// gives "text/html".
std::string trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
        text.remove_suffix(1);
    return std::string(text);
}

// Each answer's head starts again at its status line, so the values kept are
// those of the final answer.
size_t on_header(char* data, size_t size, size_t count, void* user)
{
    auto& exchange = *static_cast<Exchange*>(user);
    std::string_view const line(data, size * count);
    if (line.starts_with("HTTP/")) {
        exchange.response = {};
        auto const first_space = line.find(' ');
        if (first_space != std::string_view::npos) {
            auto const second_space = line.find(' ', first_space + 1);
            // The three characters after the first space are the status: "HTTP/1.1 404 Not Found"
            // gives 404 and reason "Not Found", while "HTTP/2 200" has no second space and leaves
            // reason empty.
            exchange.response.status = std::strtol(std::string(line.substr(first_space + 1, 3)).c_str(), nullptr, 10);
            if (second_space != std::string_view::npos)
                exchange.response.reason = trimmed(line.substr(second_space + 1));
        }
        return size * count;
    }
    auto const colon = line.find(':');
    // Only the first Content-Type of an answer is kept; the name is compared without regard to
    // case, as header names are.
    if (colon != std::string_view::npos && !exchange.response.content_type) {
        std::string_view const name = line.substr(0, colon);
        if (name.size() == 12 && strncasecmp(name.data(), "content-type", 12) == 0)
            exchange.response.content_type = trimmed(line.substr(colon + 1));
    }
    return size * count;
}

// want_body is asked at most once, and its answer stays in stopped for every later chunk.
bool ask(Exchange& exchange)
{
    if (!exchange.asked) {
        exchange.asked = true;
        if (!exchange.want_body(exchange.response.status, exchange.response.content_type))
            exchange.stopped = true;
    }
    return !exchange.stopped;
}

size_t on_body(char* data, size_t size, size_t count, void* user)
{
    auto& exchange = *static_cast<Exchange*>(user);
    // CURL_WRITEFUNC_ERROR aborts the transfer, and stopped marks it as our choice so fetch_page
    // answers what was read.
    if (!ask(exchange))
        return CURL_WRITEFUNC_ERROR;
    exchange.response.body.append(data, size * count);
    // The check follows the append, so the body can pass the limit by up to one chunk: with a
    // limit of 100, a body of 90 and a chunk of 30, 120 bytes are kept.
    if (exchange.response.body.size() >= exchange.settings.body_limit) {
        exchange.stopped = true;
        return CURL_WRITEFUNC_ERROR;
    }
    return size * count;
}

curl_socket_t on_open_socket(void* user, curlsocktype, curl_sockaddr* address)
{
    auto& exchange = *static_cast<Exchange*>(user);
    ConnectAddress candidate;
    // The length is checked before the address is read, so a short sockaddr is never read past its
    // end.
    if (address->family == AF_INET && address->addrlen >= sizeof(sockaddr_in)) {
        auto const* v4 = reinterpret_cast<sockaddr_in const*>(&address->addr);
        std::memcpy(candidate.bytes.data(), &v4->sin_addr, 4);
    } else if (address->family == AF_INET6 && address->addrlen >= sizeof(sockaddr_in6)) {
        auto const* v6 = reinterpret_cast<sockaddr_in6 const*>(&address->addr);
        candidate.ipv6 = true;
        std::memcpy(candidate.bytes.data(), &v6->sin6_addr, 16);
    } else {
        exchange.refused = "famille d’adresse " + std::to_string(address->family);
        return CURL_SOCKET_BAD;
    }
    // libcurl calls this for each connection it opens, so redirected hosts are checked too;
    // without a may_connect every address is refused.
    if (!exchange.settings.may_connect || !exchange.settings.may_connect(candidate)) {
        char text[64] = {};
        ::inet_ntop(address->family, candidate.ipv6 ? static_cast<void const*>(&reinterpret_cast<sockaddr_in6 const*>(&address->addr)->sin6_addr) : &reinterpret_cast<sockaddr_in const*>(&address->addr)->sin_addr, text, sizeof text);
        exchange.refused = text;
        return CURL_SOCKET_BAD;
    }
    // SOCK_CLOEXEC keeps the socket from being inherited across exec.
    return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

}

Result<PageResponse, PageFetchFailure> fetch_page(std::string const& url, PageFetchSettings const& settings,
    std::function<bool(long, std::optional<std::string> const&)> const& want_body)
{
    curl::Easy handle = curl::new_easy_handle();
    if (!handle)
        return PageFetchFailure { "libcurl could not start", std::nullopt };
    CURL* h = handle.get();
    curl::Headers headers(curl_slist_append(nullptr, "Accept: text/html"));

    Exchange exchange { settings, want_body, {}, std::nullopt };
    exchange.response.body.reserve(8192);
    char error[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    // Redirects stay on http or https, and their number is capped by max_redirects.
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, settings.max_redirects);
    // A proxy would be the address connected to, hiding the page's own.
    curl_easy_setopt(h, CURLOPT_PROXY, "");
    curl::set_verified_peer(h, settings.trust, settings.user_agent);
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(settings.total_timeout.count()));
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &on_header);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &exchange);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &on_body);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &exchange);
    curl_easy_setopt(h, CURLOPT_OPENSOCKETFUNCTION, &on_open_socket);
    curl_easy_setopt(h, CURLOPT_OPENSOCKETDATA, &exchange);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error);

    CURLcode const code = curl_easy_perform(h);
    if (code == CURLE_OK) {
        // An answer without a body is asked about here.
        ask(exchange);
        return std::move(exchange.response);
    }
    // Covers both a body want_body declined (left empty) and one cut at body_limit; either answers
    // as a success.
    if (exchange.stopped)
        return std::move(exchange.response);
    std::string text = error[0] ? error : curl_easy_strerror(code);
    // refused tells which address or family blocked the connection when that caused the failure.
    return PageFetchFailure { std::move(text), exchange.refused };
}

}
