/*
 * Sends one HTTPS request at a time over a single reused libcurl handle and streams the answer to
 * an HttpBodyReader: first the final answer's head (status and length), then the body in chunks.
 * The header and write callbacks share a Transfer, which hands the head over once, before any
 * chunk, and records whether the reader asked to stop. send then turns libcurl's result and that
 * state into Complete, StoppedByReader, Interrupted or NotSent. make_http_client answers null when
 * no easy handle can be made.
 */
#include "platform/http_client.h"
#include "platform/linux/curl_common.h"

#include <curl/curl.h>

namespace tovrelin::platform {

namespace {

// The reader's state during one transfer, seen from libcurl's callbacks.
struct Transfer {
    CURL* handle;
    HttpBodyReader& reader;
    bool head_seen = false;
    bool stopped = false;

    // Reached from both callbacks and after perform; only the first call asks the reader, and
    // later calls answer true.
    bool deliver_head()
    {
        if (head_seen)
            return true;
        head_seen = true;
        HttpResponseHead head;
        curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &head.status);
        // A negative length means the server gave none, so content_length stays unset.
        curl_off_t length = -1;
        if (curl_easy_getinfo(handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length >= 0)
            head.content_length = static_cast<std::uint64_t>(length);
        if (!reader.on_head(head))
            stopped = true;
        return !stopped;
    }
};

size_t on_header(char* data, size_t size, size_t count, void* user)
{
    auto& transfer = *static_cast<Transfer*>(user);
    std::size_t const bytes = size * count;
    // The blank line ends the head of the final answer (not of a 1xx one).
    if (bytes <= 2 && (bytes == 0 || data[0] == '\r' || data[0] == '\n')) {
        long status = 0;
        curl_easy_getinfo(transfer.handle, CURLINFO_RESPONSE_CODE, &status);
        // Returning 0 instead of the byte count makes libcurl abort the transfer; 1xx heads
        // (status below 200) are passed over.
        if (status >= 200 && !transfer.deliver_head())
            return 0;
    }
    return bytes;
}

size_t on_body(char* data, size_t size, size_t count, void* user)
{
    auto& transfer = *static_cast<Transfer*>(user);
    std::size_t const bytes = size * count;
    // The reader sees the head before its first chunk, whichever callback comes first.
    if (!transfer.deliver_head())
        return 0;
    if (!transfer.reader.on_chunk({ reinterpret_cast<std::byte const*>(data), bytes })) {
        // Marks the stop as the reader's, so send reports StoppedByReader rather than a plain
        // failure.
        transfer.stopped = true;
        return 0;
    }
    return bytes;
}

class CurlHttpClient final : public HttpClient {
public:
    CurlHttpClient(HttpClientSettings settings, curl::Easy handle)
        : m_settings(std::move(settings))
        , m_handle(std::move(handle))
    {
    }

    HttpResult send(HttpRequest const& request, HttpBodyReader& reader) override
    {
        // One easy handle for the client's whole life: its requests share the
        // connection and the TLS session. The reset forgets the last
        // request's options, not the connections.
        CURL* h = m_handle.get();
        curl_easy_reset(h);
        curl::Headers headers;
        for (auto const& [name, value] : request.headers) {
            std::string line = name;
            line.append(": ").append(value);
            // Each append takes the list and answers its new head, so Headers owns the whole list
            // and frees it after perform has used it.
            headers.reset(curl_slist_append(headers.release(), line.c_str()));
        }

        Transfer transfer { h, reader };
        // Zeroed so that an empty buffer means libcurl wrote no detail, and curl_easy_strerror is
        // used instead.
        char error[CURL_ERROR_SIZE] = {};
        curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
        curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
        // Redirects are not followed, so a 3xx answer reaches the reader as it came.
        curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
        curl::set_verified_peer(h, m_settings.trust, m_settings.user_agent);
        curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(m_settings.connect_timeout.count()));
        curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(m_settings.total_timeout.count()));
        curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
        // Without NOBODY libcurl would wait for a body a HEAD answer never carries.
        if (request.method == "HEAD")
            curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
        // POST and PUT get the body even when empty, so a zero-length body is sent with size 0;
        // the request must outlive perform, which reads from its buffer.
        if (!request.body.empty() || request.method == "POST" || request.method == "PUT") {
            curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body.data());
            curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
        }
        curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
        curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &on_header);
        // The Transfer lives on this stack frame, which lasts as long as perform.
        curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &on_body);
        curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
        curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error);

        CURLcode const code = curl_easy_perform(h);
        if (code == CURLE_OK) {
            // An answer without a body has not been delivered yet.
            if (!transfer.deliver_head())
                return { HttpOutcome::StoppedByReader, {} };
            return { HttpOutcome::Complete, {} };
        }
        std::string text = error[0] ? error : curl_easy_strerror(code);
        if (transfer.stopped)
            return { HttpOutcome::StoppedByReader, text };
        // A failure after the final head arrived is Interrupted; one before any final head is
        // NotSent.
        return { transfer.head_seen ? HttpOutcome::Interrupted : HttpOutcome::NotSent, text };
    }

private:
    HttpClientSettings m_settings;
    curl::Easy m_handle;
};

}

std::unique_ptr<HttpClient> make_http_client(HttpClientSettings settings)
{
    curl::Easy handle = curl::new_easy_handle();
    if (!handle)
        return nullptr;
    return std::make_unique<CurlHttpClient>(std::move(settings), std::move(handle));
}

}
