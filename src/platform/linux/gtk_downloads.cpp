/*
 * Lets downloads through only when they come from the program's own pages, and reports each
 * through the delegate. on_download_started cancels anything not from a known window or not
 * accepted by own_download, and otherwise attaches a DownloadState under "tovrelin-download" that
 * lives as long as the download; decide-destination asks the delegate for a path, failed records
 * the error text, and finished reports destination and failure.
 */
#include "platform/linux/gtk_webview_host.h"

#include <memory>

namespace tovrelin::platform::linux_gtk {

namespace {

// What one download carries from its start to its end.
struct DownloadState {
    WebviewHostDelegate* delegate = nullptr;
    std::string window;
    std::string suggested_name;
    std::string destination;
    std::string failure;
};

DownloadState* state_of(WebKitDownload* download) { return static_cast<DownloadState*>(g_object_get_data(G_OBJECT(download), "tovrelin-download")); }

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer)
{
    DownloadState* state = state_of(download);
    state->suggested_name = suggested ? suggested : "";
    std::optional<std::string> destination = state->delegate->download_destination(state->window, state->suggested_name);
    // No path from the delegate cancels; returning TRUE tells WebKit the destination is decided
    // here.
    if (!destination) {
        webkit_download_cancel(download);
        return TRUE;
    }
    // A path that cannot become a file URI, such as a relative one, also cancels.
    gchar* uri = g_filename_to_uri(destination->c_str(), nullptr, nullptr);
    if (!uri) {
        webkit_download_cancel(download);
        return TRUE;
    }
    // Set only once a URI exists, so an empty destination later means no place was ever given.
    state->destination = *destination;
    // The shell reserved that temporary name with an empty file.
    webkit_download_set_allow_overwrite(download, TRUE);
    webkit_download_set_destination(download, uri);
    g_free(uri);
    return TRUE;
}

void on_failed(WebKitDownload* download, GError* error, gpointer)
{
    DownloadState* state = state_of(download);
    // A missing or empty message falls back to fixed text, so a failure is never reported as
    // empty.
    state->failure = error && error->message && *error->message ? error->message : "download failed";
}

void on_finished(WebKitDownload* download, gpointer)
{
    DownloadState* state = state_of(download);
    // A download cancelled before it had a place was never the page's to hear of.
    if (state->destination.empty())
        return;
    state->delegate->download_finished(state->window, state->suggested_name, state->destination, state->failure);
}

}

bool GtkWebviewHost::own_download(WebKitWebView* view, std::string const& uri) const
{
    std::string const own = m_settings.asset_scheme + "://localhost/";
    char const* page = view ? webkit_web_view_get_uri(view) : nullptr;
    if (!page || std::string_view(page).rfind(own, 0) != 0)
        return false;
    // Blob URLs must carry the same origin prefix; data URLs are accepted from any own page.
    return uri.rfind("blob:" + own, 0) == 0 || uri.rfind("data:", 0) == 0;
}

void GtkWebviewHost::on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer data)
{
    auto* self = static_cast<GtkWebviewHost*>(data);
    WebKitWebView* view = webkit_download_get_web_view(download);
    WebKitURIRequest* request = webkit_download_get_request(download);
    char const* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    HostWindow* record = view ? self->record_of(view) : nullptr;
    if (!record || !uri || !self->own_download(view, uri)) {
        webkit_download_cancel(download);
        return;
    }
    auto state = std::make_unique<DownloadState>();
    state->delegate = &self->m_delegate;
    state->window = record->label;
    g_object_set_data_full(
        G_OBJECT(download), "tovrelin-download", state.release(), +[](gpointer p) { delete static_cast<DownloadState*>(p); });
    g_signal_connect(download, "decide-destination", G_CALLBACK(&on_decide_destination), nullptr);
    g_signal_connect(download, "failed", G_CALLBACK(&on_failed), nullptr);
    g_signal_connect(download, "finished", G_CALLBACK(&on_finished), nullptr);
}

}
