/*
 * Turns off the caret blink in watched webviews once the desktop's blink timeout passes without
 * input, and restores it on input. Key and button presses in a view and focus-in on its window all
 * call user_active, which stamps the time, undoes only a blink-off this object set, and arms one
 * one-shot timer if none is pending; on_timeout re-arms for the rest of the timeout or stills the
 * caret.
 */
#include "platform/linux/gtk_caret_blink.h"

#include <algorithm>

namespace tovrelin::platform::linux_gtk {

namespace {

// GTK's own default for gtk-cursor-blink-timeout, in seconds.
constexpr gint default_timeout_s = 10;

gboolean on_activity(GtkWidget*, GdkEvent*, gpointer data)
{
    static_cast<CaretBlinkTimeout*>(data)->user_active();
    // FALSE lets the view still handle the event.
    return FALSE;
}

}

CaretBlinkTimeout::~CaretBlinkTimeout()
{
    if (m_timer)
        g_source_remove(m_timer);
}

void CaretBlinkTimeout::watch(GtkWidget* window, GtkWidget* view)
{
    if (!m_settings)
        m_settings = gtk_settings_get_default();
    g_signal_connect(view, "key-press-event", G_CALLBACK(on_activity), this);
    g_signal_connect(view, "button-press-event", G_CALLBACK(on_activity), this);
    g_signal_connect(window, "focus-in-event", G_CALLBACK(on_activity), this);
    user_active();
}

void CaretBlinkTimeout::user_active()
{
    if (!m_settings)
        return;
    m_last_activity_us = g_get_monotonic_time();
    if (m_stilled) {
        // Back to the desktop's own choice, which may be no blink at all.
        gtk_settings_reset_property(m_settings, "gtk-cursor-blink");
        m_stilled = false;
    }
    if (!m_timer) {
        gint timeout_s = default_timeout_s;
        g_object_get(m_settings, "gtk-cursor-blink-timeout", &timeout_s, nullptr);
        // A timeout of 0 or less still arms for 1 second.
        arm(guint(std::max(timeout_s, 1)));
    }
}

void CaretBlinkTimeout::arm(guint seconds)
{
    m_timer = g_timeout_add_seconds(seconds, &CaretBlinkTimeout::on_timeout, this);
}

gboolean CaretBlinkTimeout::on_timeout(gpointer data)
{
    auto* self = static_cast<CaretBlinkTimeout*>(data);
    self->m_timer = 0;
    gint timeout_s = default_timeout_s;
    gboolean blinks = FALSE;
    g_object_get(self->m_settings, "gtk-cursor-blink-timeout", &timeout_s, "gtk-cursor-blink", &blinks, nullptr);
    // Timeout 10, last input 4 s after arming: quiet_s is 6, so the timer is re-armed for 4 s.
    gint64 const quiet_s = (g_get_monotonic_time() - self->m_last_activity_us) / G_USEC_PER_SEC;
    if (quiet_s < timeout_s) {
        // Activity since the timer was set: wait out the rest.
        self->arm(guint(std::max<gint64>(timeout_s - quiet_s, 1)));
    } else if (blinks) {
        g_object_set(self->m_settings, "gtk-cursor-blink", FALSE, nullptr);
        self->m_stilled = true;
    }
    return G_SOURCE_REMOVE;
}

}
