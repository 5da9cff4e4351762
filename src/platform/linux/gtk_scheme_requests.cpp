/*
 * Sets up the shared WebKit web context and connects its two custom URI schemes to the delegate.
 * ensure_context builds the context once, with data and cache directories, a slower
 * memory-footprint poll, both schemes marked secure and CORS-enabled, and optional automation
 * support. Each scheme request becomes a SchemeRequest through read_request: method, headers, a
 * body bounded by a size cap, and the window that asked. reply_for pairs it with a one-shot reply
 * callable that may run on any thread. That callable posts to the GTK thread, where finish builds
 * the WebKit response unless the asking window has closed in the meantime.
 */
#include "platform/linux/gtk_webview_host.h"
#include "platform/linux/webkit_tls_allowance.h"

#include <libsoup/soup.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <atomic>
#include <cstdio>
#include <memory>

namespace tovrelin::platform::linux_gtk {

namespace {

using linux_glib::GObjectPtr;
using ApplicationInfoPtr = linux_glib::GLibPtr<WebKitApplicationInfo, webkit_application_info_unref>;

// WebKit's own default is 30 s. The check frees caches only once a web
// process passes a third of its 3 GiB limit; ours stays near 100 MiB.
constexpr double footprint_poll_seconds = 120.0;

// Compares names without regard to ASCII case and returns the first match. It returns an empty
// string when no header matches, so a caller cannot tell a missing header from an empty one.
std::string soup_header(HeaderList const& headers, char const* name)
{
    for (auto const& [key, value] : headers) {
        if (g_ascii_strcasecmp(key.c_str(), name) == 0)
            return value;
    }
    return {};
}

std::string path_of_uri(std::string const& uri)
{
    std::size_t const scheme_end = uri.find("://");
    if (scheme_end == std::string::npos)
        return {};
    // The search starts past "://" so that the separator's own slashes are not taken for the start
    // of the path.
    std::size_t const path_start = uri.find('/', scheme_end + 3);
    if (path_start == std::string::npos)
        return "/";
    std::size_t const path_end = uri.find_first_of("?#", path_start);
    return uri.substr(path_start, path_end == std::string::npos ? std::string::npos : path_end - path_start);
}

}

void GtkWebviewHost::ensure_context()
{
    // Only the first call does any work; later calls keep the first context and its scheme
    // handlers.
    if (m_context.get())
        return;
    GObjectPtr<WebKitWebsiteDataManager> data(webkit_website_data_manager_new("base-data-directory", m_settings.data_dir.c_str(), "base-cache-directory",
        m_settings.cache_dir.c_str(), nullptr));
    // An idle page's web process wakes only to measure its own footprint,
    // by reading its whole memory map: that read is most of what the
    // program costs at idle. The system's own memory pressure still reaches
    // it at once, through the UI process's monitor.
    WebKitMemoryPressureSettings* pressure = webkit_memory_pressure_settings_new();
    // The idle web process measures its footprint only every 120 s instead of WebKit's 30 s.
    webkit_memory_pressure_settings_set_poll_interval(pressure, footprint_poll_seconds);
    m_context = GObjectPtr<WebKitWebContext>(WEBKIT_WEB_CONTEXT(
        g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data.get(), "memory-pressure-settings", pressure, nullptr)));
    webkit_memory_pressure_settings_free(pressure);
    webkit_web_context_set_cache_model(m_context.get(), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(m_context.get());
    // Both schemes get the same treatment, so pages on either are treated as secure origins and
    // may make cross-origin requests to each other.
    for (std::string const* scheme : { &m_settings.asset_scheme, &m_settings.ipc_scheme }) {
        webkit_security_manager_register_uri_scheme_as_secure(security, scheme->c_str());
        webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme->c_str());
    }
    // The host is passed as user data with no destroy notify, so it must outlive the context for
    // these handlers to stay valid.
    webkit_web_context_register_uri_scheme(m_context.get(), m_settings.asset_scheme.c_str(), &GtkWebviewHost::on_asset_request, this, nullptr);
    webkit_web_context_register_uri_scheme(m_context.get(), m_settings.ipc_scheme.c_str(), &GtkWebviewHost::on_ipc_request, this, nullptr);
    allow_tls_certificates(m_context.get(), m_settings.tls_allowances);
    g_signal_connect(m_context.get(), "download-started", G_CALLBACK(&GtkWebviewHost::on_download_started), this);
    if (m_settings.allow_automation) {
        webkit_web_context_set_automation_allowed(m_context.get(), TRUE);
        g_signal_connect(m_context.get(), "automation-started", G_CALLBACK(&GtkWebviewHost::on_automation_started), this);
    }
}

void GtkWebviewHost::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data)
{
    auto* self = static_cast<GtkWebviewHost*>(data);
    ApplicationInfoPtr info(webkit_application_info_new());
    webkit_application_info_set_name(info.get(), self->m_settings.program_name.c_str());
    // "major.minor.micro"; a part that is missing or not a number stays 0.
    std::array<unsigned, 3> parts {};
    std::string const& version = self->m_settings.version;
    char const* at = version.data();
    char const* const end = version.data() + version.size();
    // Parses "major.minor.micro". For "1.2.3" the third read stops at the end after storing 3. For
    // "2" the loop stops after storing 2. For "1.x" the second read fails and leaves that part at
    // 0, since from_chars writes nothing on error.
    for (unsigned& part : parts) {
        auto const [next, error] = std::from_chars(at, end, part);
        if (error != std::errc() || next == end || *next != '.')
            break;
        at = next + 1;
    }
    webkit_application_info_set_version(info.get(), guint64(parts[0]), guint64(parts[1]), guint64(parts[2]));
    webkit_automation_session_set_application_info(session, info.get());
    // Builds no new view: the session is handed the existing view of the window labelled "main",
    // or null when there is none.
    g_signal_connect(session, "create-web-view", G_CALLBACK(+[](WebKitAutomationSession*, gpointer host) -> WebKitWebView* {
        auto* me = static_cast<GtkWebviewHost*>(host);
        auto found = me->m_windows.find("main");
        return found == me->m_windows.end() ? nullptr : found->second.view;
    }),
        self);
}

SchemeRequest GtkWebviewHost::read_request(WebKitURISchemeRequest* request)
{
    SchemeRequest out;
    out.uri = webkit_uri_scheme_request_get_uri(request);
    out.path = path_of_uri(out.uri);
    char const* method = webkit_uri_scheme_request_get_http_method(request);
    // When WebKit reports no method, the request is treated as a GET.
    out.method = method ? method : "GET";
    if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request)) {
        soup_message_headers_foreach(
            headers, +[](char const* name, char const* value, gpointer list) {
                static_cast<HeaderList*>(list)->emplace_back(name, value);
            },
            &out.headers);
    }
    // The body sits in memory already; reading it is a copy, stopped one
    // byte past the cap so that a huge body costs no more than a big one.
    std::size_t const cap = m_settings.max_body_bytes_for_path ? std::min(m_settings.max_body_bytes, m_settings.max_body_bytes_for_path(out.path)) : m_settings.max_body_bytes;
    std::string const declared = soup_header(out.headers, "Content-Length");
    // A Content-Length of more than 19 digits can exceed what stoull holds, so it counts as over
    // the cap without being parsed. Example: "104857600" against a 1048576 cap marks the body over
    // the cap before any byte is read. A value that is not all digits falls through to the read.
    if (!declared.empty() && declared.find_first_not_of("0123456789") == std::string::npos && (declared.size() > 19 || std::stoull(declared) > cap)) {
        out.body_over_cap = true;
    } else if (GObjectPtr<GInputStream> body { webkit_uri_scheme_request_get_http_body(request) }) {
        // Room for the declared length at once: growing by doubling would
        // copy a large body several times on this thread.
        if (!declared.empty() && declared.find_first_not_of("0123456789") == std::string::npos)
            out.body.reserve(std::stoull(declared));
        std::uint8_t buffer[65536];
        for (;;) {
            // Zero means end of stream. A negative value means a read error and also ends the
            // loop, keeping what was read so far.
            gssize const got = g_input_stream_read(body.get(), buffer, sizeof buffer, nullptr, nullptr);
            if (got <= 0)
                break;
            // The check runs before the append, so the stored body never exceeds the cap. With a
            // cap of 100, 80 bytes held and 30 more read, 110 > 100 and the body is dropped.
            if (out.body.size() + std::size_t(got) > cap) {
                out.body_over_cap = true;
                // Clearing and shrinking release the memory reserved from the declared length, not
                // just the bytes read.
                out.body.clear();
                out.body.shrink_to_fit();
                break;
            }
            out.body.insert(out.body.end(), buffer, buffer + got);
        }
    }
    // A request with no view leaves window and page_uri empty. A view with no record leaves only
    // window empty.
    if (WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request)) {
        if (HostWindow* record = record_of(view))
            out.window = record->label;
        char const* page = webkit_web_view_get_uri(view);
        out.page_uri = page ? page : "";
    }
    return out;
}

SchemeReply GtkWebviewHost::reply_for(WebKitURISchemeRequest* request)
{
    // This extra reference is owned by Pending and dropped by its deleter.
    g_object_ref(request);
    WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
    // Zero stands for "no view", and finish then skips its liveness check.
    std::uint64_t const window_id = view ? std::uint64_t(GPOINTER_TO_SIZE(g_object_get_data(G_OBJECT(view), "tovrelin-window-id"))) : 0;
    // Owns the request until it is finished; released on the GTK thread.
    struct Pending {
        GtkWebviewHost* host;
        WebKitURISchemeRequest* request;
        std::uint64_t window_id;
        std::atomic<bool> answered { false };
    };
    // Whichever thread drops the last copy, the deleter posts the unref so the request is released
    // on the GTK thread. If the reply is never called, the deleter only drops the reference.
    auto pending = std::shared_ptr<Pending>(new Pending { this, request, window_id }, [](Pending* p) {
        WebKitURISchemeRequest* held = p->request;
        GtkWebviewHost* host = p->host;
        delete p;
        host->post([held] { g_object_unref(held); });
    });
    // The atomic exchange lets only the first call through, even across threads. The posted task
    // captures pending, which keeps the request referenced until finish has run.
    return [pending](SchemeResponse response) {
        if (pending->answered.exchange(true))
            return;
        pending->host->post([pending, response = std::move(response)]() mutable { pending->host->finish(pending->request, pending->window_id, std::move(response)); });
    };
}

void GtkWebviewHost::finish(WebKitURISchemeRequest* request, std::uint64_t window_id, SchemeResponse response)
{
    if (window_id != 0) {
        bool alive = false;
        // Window ids are never reused, so a missing id means this window has closed and the
        // request is left unanswered.
        for (auto const& [label, record] : m_windows)
            alive = alive || record.id == window_id;
        if (!alive)
            return; // the window closed; its page is gone
    }
    // The body moves into a heap vector that the GBytes owns without copying bytes. The free
    // function deletes the vector when the last reference to the bytes goes.
    auto* copy = new std::vector<std::uint8_t>(std::move(response.body));
    linux_glib::GBytesPtr bytes(g_bytes_new_with_free_func(
        copy->data(), copy->size(), +[](gpointer data) { delete static_cast<std::vector<std::uint8_t>*>(data); }, copy));
    GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes.get()));
    GObjectPtr<WebKitURISchemeResponse> answer(webkit_uri_scheme_response_new(stream.get(), gint64(g_bytes_get_size(bytes.get()))));
    // The null reason phrase leaves the status text to WebKit.
    webkit_uri_scheme_response_set_status(answer.get(), guint(response.status), nullptr);
    if (!response.content_type.empty())
        webkit_uri_scheme_response_set_content_type(answer.get(), response.content_type.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (auto const& [name, value] : response.headers)
        soup_message_headers_append(headers, name.c_str(), value.c_str());
    // Replacing, rather than appending, makes content_type win over any Content-Type entry in
    // response.headers.
    if (!response.content_type.empty())
        soup_message_headers_replace(headers, "Content-Type", response.content_type.c_str());
    // The response takes the headers over.
    webkit_uri_scheme_response_set_http_headers(answer.get(), headers);
    // The wrappers release the local references to answer, stream and bytes when the function
    // returns.
    webkit_uri_scheme_request_finish_with_response(request, answer.get());
}

void GtkWebviewHost::on_asset_request(WebKitURISchemeRequest* request, gpointer data)
{
    auto* self = static_cast<GtkWebviewHost*>(data);
    // Asset and IPC requests take the same path and differ only in which delegate method receives
    // them.
    self->m_delegate.serve_asset(self->read_request(request), self->reply_for(request));
}

void GtkWebviewHost::on_ipc_request(WebKitURISchemeRequest* request, gpointer data)
{
    auto* self = static_cast<GtkWebviewHost*>(data);
    self->m_delegate.serve_ipc(self->read_request(request), self->reply_for(request));
}

}
