#pragma once

#include <gtk/gtk.h>

namespace tovrelin::platform::linux_gtk {

// Ends the caret's blink in our webviews once the user has left them alone
// for the desktop's gtk-cursor-blink-timeout, as GTK's own text fields do.
// WebKit honours gtk-cursor-blink but not that timeout, so a focused field
// would blink, and the whole page be composited again, twice a second for
// as long as the program runs. Past the timeout the caret stays shown; the
// next key or button press in a view, or the window regaining the focus,
// gives the blink back. GTK thread only.
class CaretBlinkTimeout {
public:
    CaretBlinkTimeout() = default;
    ~CaretBlinkTimeout();
    CaretBlinkTimeout(CaretBlinkTimeout const&) = delete;
    CaretBlinkTimeout& operator=(CaretBlinkTimeout const&) = delete;

    // Follows the user's activity in `view`, the webview of `window`.
    void watch(GtkWidget* window, GtkWidget* view);

    // The user did something in a view: the caret blinks again, for the
    // timeout from now.
    void user_active();

private:
    static gboolean on_timeout(gpointer data);
    void arm(guint seconds);

    GtkSettings* m_settings = nullptr;
    gint64 m_last_activity_us = 0;
    guint m_timer = 0;
    // True while our own setting keeps the caret still.
    bool m_stilled = false;
};

}
