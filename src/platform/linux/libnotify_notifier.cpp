/*
 * Shows desktop notifications through libnotify. The factory returns a LibnotifyNotifier that
 * calls notify_init lazily on its first show, escapes the body only when the server advertises
 * body markup, and sends the notification with the application name and a desktop-entry hint. A
 * failed attempt is retried once after notify_uninit, and only when that retry also fails is the
 * failure text logged. The destructor uninitialises libnotify only if the last init succeeded.
 */
#include "platform/linux/libnotify_notifier.h"

#include "app/log.h"

#include <libnotify/notify.h>

#include <memory>

namespace tovrelin::platform {

namespace {

// Deleters for unique_ptr, so the GError and the notification object are released on every return
// path of show_once.
struct GErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
struct GObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};

// What the notification markup reads as its own: "&" first, so that an
// entity already in the text shows as written. Apostrophes stay.
std::string markup_escape(std::string const& text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

// The capabilities are queried on every show. The result is true when any listed capability equals
// "body-markup", and the list and its strings are freed before returning.
bool server_takes_body_markup()
{
    GList* caps = notify_get_server_caps();
    bool markup = false;
    for (GList* cap = caps; cap; cap = cap->next)
        markup = markup || g_strcmp0(static_cast<char const*>(cap->data), "body-markup") == 0;
    g_list_free_full(caps, g_free);
    return markup;
}

class LibnotifyNotifier final : public Notifier {
public:
    LibnotifyNotifier(std::string application_name, std::string desktop_entry)
        : m_application_name(std::move(application_name))
        , m_desktop_entry(std::move(desktop_entry))
    {
    }

    ~LibnotifyNotifier() override
    {
        if (m_initialised)
            notify_uninit();
    }

    // Each attempt overwrites `failure`, so only the second attempt's reason is logged. When the
    // first attempt failed in notify_init, m_initialised is already false and the retry simply
    // tries init again.
    bool show(std::string const& title, std::string const& body) override
    {
        std::string failure;
        if (show_once(title, body, failure))
            return true;
        // libnotify keeps the server it first reached; after that server
        // went (a restart, a new daemon), only a fresh start finds the next.
        if (m_initialised) {
            notify_uninit();
            m_initialised = false;
        }
        if (show_once(title, body, failure))
            return true;
        log_line("notifications", failure);
        return false;
    }

private:
    bool show_once(std::string const& title, std::string const& body, std::string& failure)
    {
        if (!m_initialised)
            m_initialised = notify_init(m_application_name.c_str());
        if (!m_initialised) {
            failure = "notify_init failed";
            return false;
        }
        // A server that parses markup would read "a < b" as the start of a tag, so the body is
        // escaped only for such servers. Without markup the text is shown as written.
        std::string const shown_body = server_takes_body_markup() ? markup_escape(body) : body;
        std::unique_ptr<NotifyNotification, GObjectUnref> notification(notify_notification_new(title.c_str(), shown_body.c_str(), nullptr));
        if (!notification) {
            failure = "notify_notification_new failed";
            return false;
        }
        notify_notification_set_app_name(notification.get(), m_application_name.c_str());
        notify_notification_set_hint(notification.get(), "desktop-entry", g_variant_new_string(m_desktop_entry.c_str()));
        GError* raw_error = nullptr;
        gboolean const shown = notify_notification_show(notification.get(), &raw_error);
        // The error is taken into ownership right after the call, so it is freed whether or not
        // the show succeeded.
        std::unique_ptr<GError, GErrorFree> error(raw_error);
        if (!shown) {
            failure = std::string("notify_notification_show: ") + (error ? error->message : "refused");
            return false;
        }
        return true;
    }

    std::string m_application_name;
    std::string m_desktop_entry;
    // Set only by a successful notify_init, and cleared when show uninitialises for its retry.
    bool m_initialised = false;
};

}

std::unique_ptr<Notifier> make_libnotify_notifier(std::string application_name, std::string desktop_entry)
{
    return std::make_unique<LibnotifyNotifier>(std::move(application_name), std::move(desktop_entry));
}

}
