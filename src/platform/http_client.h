#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace tovrelin::platform {

// Whom a client trusts. Without an authority file: the system's certificate
// store. With one (development and test builds only): that authority alone.
struct HttpTrust {
    std::optional<std::filesystem::path> authority_file;
};

struct HttpClientSettings {
    std::string user_agent;
    std::chrono::milliseconds connect_timeout { 20000 };
    std::chrono::milliseconds total_timeout { 20000 }; // the whole request, body included
    HttpTrust trust;
};

struct HttpRequest {
    std::string method = "GET";
    std::string url; // https only; redirects are answered, never followed
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
};

struct HttpResponseHead {
    long status = 0;
    std::optional<std::uint64_t> content_length;
};

// Receives one answer as it arrives. Returning false from either call stops
// the transfer, which then ends with HttpOutcome::StoppedByReader.
class HttpBodyReader {
public:
    virtual ~HttpBodyReader() = default;
    virtual bool on_head(HttpResponseHead const& head) = 0;
    virtual bool on_chunk(std::span<std::byte const> bytes) = 0;
};

enum class HttpOutcome {
    Complete = 1, // the whole answer arrived
    NotSent,      // no answer: connection, TLS or time-out before the head
    Interrupted,  // the body broke off or the total time-out passed
    StoppedByReader,
};

struct HttpResult {
    HttpOutcome outcome = HttpOutcome::NotSent;
    std::string error; // the transport's text, for diagnostics only
};

// One client, any number of sequential requests on one connection handle,
// from one thread at a time. send() blocks the calling thread until the
// answer ended; call it from a worker, never the GTK thread.
class HttpClient {
public:
    virtual ~HttpClient() = default;
    virtual HttpResult send(HttpRequest const& request, HttpBodyReader& reader) = 0;
};

// Fails (nullptr) only when the transport cannot start.
std::unique_ptr<HttpClient> make_http_client(HttpClientSettings settings);

}
