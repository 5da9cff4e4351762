// The caret of a webview stops blinking once the user has left it alone for
// the desktop's blink timeout, and blinks again at the next key press, on
// the headless desktop's X server with a real WebKitGTK view.
#include "platform/linux/gtk_caret_blink.h"

#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

namespace {

using tovrelin::platform::linux_gtk::CaretBlinkTimeout;

bool blinks()
{
    gboolean value = FALSE;
    g_object_get(gtk_settings_get_default(), "gtk-cursor-blink", &value, nullptr);
    return value;
}

// Runs the main loop until the blink setting is `wanted` (at most 10 s).
bool wait_for_blink(bool wanted)
{
    gint64 const end = g_get_monotonic_time() + 10 * G_USEC_PER_SEC;
    while (blinks() != wanted && g_get_monotonic_time() < end)
        g_main_context_iteration(nullptr, TRUE);
    return blinks() == wanted;
}

// Wakes the loop now and then, so that the waits above see their deadline.
guint heartbeat() { return g_timeout_add(100, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr); }

void press_key(GtkWidget* view)
{
    GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
    event->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(view)));
    event->key.keyval = GDK_KEY_a;
    event->key.time = GDK_CURRENT_TIME;
    gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_display_get_default())));
    gtk_widget_event(view, event);
    gdk_event_free(event);
}

TEST(CaretBlinkTimeout, StopsAfterTheTimeoutAndComesBackWithAKeyPress)
{
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    GtkSettings* settings = gtk_settings_get_default();
    g_object_set(settings, "gtk-cursor-blink-timeout", 1, nullptr);
    gtk_settings_reset_property(settings, "gtk-cursor-blink");
    ASSERT_TRUE(blinks());
    guint const beat = heartbeat();

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWidget* view = webkit_web_view_new();
    gtk_container_add(GTK_CONTAINER(window), view);
    gtk_widget_show_all(window);
    {
        CaretBlinkTimeout caret;
        caret.watch(window, view);
        EXPECT_TRUE(blinks());
        EXPECT_TRUE(wait_for_blink(false)) << "still blinking past the timeout";

        press_key(view);
        EXPECT_TRUE(blinks()) << "a key press did not bring the blink back";
        EXPECT_TRUE(wait_for_blink(false)) << "the blink did not stop again";
        press_key(view);
    }
    EXPECT_TRUE(blinks());
    gtk_widget_destroy(window);
    g_source_remove(beat);
}

}
