#include "platform/linux/gtk_webview_host.h"

#include <cmath>

namespace tovrelin::platform::linux_gtk {

namespace {

// GTK 3 on X11 has one scale factor for the whole desktop, and GDK reports
// every coordinate divided by it.
int desktop_scale()
{
    GdkDisplay* display = gdk_display_get_default();
    GdkMonitor* monitor = display ? gdk_display_get_monitor(display, 0) : nullptr;
    return monitor ? std::max(1, gdk_monitor_get_scale_factor(monitor)) : 1;
}

Monitor to_monitor(GdkMonitor* monitor)
{
    int const scale = std::max(1, gdk_monitor_get_scale_factor(monitor));
    GdkRectangle area;
    GdkRectangle work;
    gdk_monitor_get_geometry(monitor, &area);
    gdk_monitor_get_workarea(monitor, &work);
    Monitor out;
    // The model is the RandR output's name ("HDMI-1"), the closest thing to
    // a monitor's own name that X11 has.
    if (char const* model = gdk_monitor_get_model(monitor); model && *model)
        out.name = model;
    out.x = area.x * scale;
    out.y = area.y * scale;
    out.width = area.width * scale;
    out.height = area.height * scale;
    out.work_x = work.x * scale;
    out.work_y = work.y * scale;
    out.work_width = work.width * scale;
    out.work_height = work.height * scale;
    out.scale = scale;
    return out;
}

}

void GtkWebviewHost::set_dark_widgets(std::optional<bool> dark)
{
    GtkSettings* settings = gtk_settings_get_default();
    if (!settings)
        return;
    if (!m_desktop_dark) {
        gboolean current = FALSE;
        g_object_get(settings, "gtk-application-prefer-dark-theme", &current, nullptr);
        m_desktop_dark = current != FALSE;
    }
    // WebKitGTK draws a <select>'s list in a GTK popup of the UI process,
    // which ignores the page's color-scheme and follows only this setting.
    gboolean const wanted = dark.value_or(*m_desktop_dark);
    gboolean current = FALSE;
    g_object_get(settings, "gtk-application-prefer-dark-theme", &current, nullptr);
    if (current != wanted)
        g_object_set(settings, "gtk-application-prefer-dark-theme", wanted, nullptr);
}

bool GtkWebviewHost::set_inner_size(std::string const& label, int width, int height)
{
    HostWindow* record = find(label);
    if (!record || width <= 0 || height <= 0)
        return false;
    // GTK sizes a window the user may not resize from its content's request
    // and ignores a smaller size asked for later; so the window stays
    // resizable for GTK, held at this one size by its hints.
    GdkGeometry hints {};
    hints.min_width = hints.max_width = width;
    hints.min_height = hints.max_height = height;
    gtk_window_set_resizable(record->window, TRUE);
    gtk_window_set_geometry_hints(record->window, nullptr, &hints, GdkWindowHints(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
    gtk_window_resize(record->window, width, height);
    return true;
}

std::optional<ScreenPoint> GtkWebviewHost::outer_position(std::string const& label) const
{
    HostWindow const* record = find(label);
    if (!record)
        return std::nullopt;
    int x = 0;
    int y = 0;
    gtk_window_get_position(record->window, &x, &y);
    int const scale = desktop_scale();
    return ScreenPoint { x * scale, y * scale };
}

bool GtkWebviewHost::move_window(std::string const& label, ScreenPoint top_left)
{
    HostWindow* record = find(label);
    if (!record)
        return false;
    int const scale = desktop_scale();
    // A place asked for wins over the one the window was put away at.
    record->hidden_at.reset();
    gtk_window_move(record->window, int(std::floor(double(top_left.x) / scale)), int(std::floor(double(top_left.y) / scale)));
    return true;
}

std::optional<Monitor> GtkWebviewHost::window_monitor(std::string const& label) const
{
    HostWindow const* record = find(label);
    if (!record)
        return std::nullopt;
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(record->window));
    if (!gdk || !gtk_widget_get_mapped(GTK_WIDGET(record->window)))
        return std::nullopt;
    GdkMonitor* monitor = gdk_display_get_monitor_at_window(gdk_window_get_display(gdk), gdk);
    if (!monitor)
        return std::nullopt;
    return to_monitor(monitor);
}

std::vector<Monitor> GtkWebviewHost::monitors() const
{
    std::vector<Monitor> out;
    GdkDisplay* display = gdk_display_get_default();
    if (!display)
        return out;
    int const count = gdk_display_get_n_monitors(display);
    for (int i = 0; i < count; ++i) {
        if (GdkMonitor* monitor = gdk_display_get_monitor(display, i))
            out.push_back(to_monitor(monitor));
    }
    return out;
}

std::optional<Monitor> GtkWebviewHost::primary_monitor() const
{
    GdkDisplay* display = gdk_display_get_default();
    GdkMonitor* monitor = display ? gdk_display_get_primary_monitor(display) : nullptr;
    if (!monitor)
        return std::nullopt;
    return to_monitor(monitor);
}

std::optional<ScreenPoint> GtkWebviewHost::cursor_position() const
{
    GdkDisplay* display = gdk_display_get_default();
    GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (!pointer)
        return std::nullopt;
    int x = 0;
    int y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    int const scale = desktop_scale();
    return ScreenPoint { x * scale, y * scale };
}

}
