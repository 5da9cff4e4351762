/*
 * Lets undecorated, resizable, unmaximized windows be resized by pressing within a thin band along
 * the webview's edges, and keeps other presses for a later move drag. on_button_press starts a
 * resize drag for a left press in the band and otherwise stores the press in last_press; on_motion
 * sets a matching resize cursor while the pointer is in the band.
 */
#include "platform/linux/gtk_webview_host.h"

namespace tovrelin::platform::linux_gtk {

namespace {

// How close to an edge of an undecorated window a press starts a resize.
constexpr int resize_border_px = 6;

// Returns a pointer to storage holding the edge under the point, or null away from every edge;
// corners are tested first, so a point in both the top and left bands is NORTH_WEST. With width
// 800 the right band is x 794 to 799.
GdkWindowEdge const* edge_at(double x, double y, int width, int height, GdkWindowEdge& storage)
{
    bool const left = x < resize_border_px;
    bool const right = x >= width - resize_border_px;
    bool const top = y < resize_border_px;
    bool const bottom = y >= height - resize_border_px;
    if (top && left)
        storage = GDK_WINDOW_EDGE_NORTH_WEST;
    else if (top && right)
        storage = GDK_WINDOW_EDGE_NORTH_EAST;
    else if (bottom && left)
        storage = GDK_WINDOW_EDGE_SOUTH_WEST;
    else if (bottom && right)
        storage = GDK_WINDOW_EDGE_SOUTH_EAST;
    else if (top)
        storage = GDK_WINDOW_EDGE_NORTH;
    else if (bottom)
        storage = GDK_WINDOW_EDGE_SOUTH;
    else if (left)
        storage = GDK_WINDOW_EDGE_WEST;
    else if (right)
        storage = GDK_WINDOW_EDGE_EAST;
    else
        return nullptr;
    return &storage;
}

char const* cursor_name_for(GdkWindowEdge edge)
{
    switch (edge) {
    case GDK_WINDOW_EDGE_NORTH_WEST:
        return "nw-resize";
    case GDK_WINDOW_EDGE_NORTH_EAST:
        return "ne-resize";
    case GDK_WINDOW_EDGE_SOUTH_WEST:
        return "sw-resize";
    case GDK_WINDOW_EDGE_SOUTH_EAST:
        return "se-resize";
    case GDK_WINDOW_EDGE_NORTH:
        return "n-resize";
    case GDK_WINDOW_EDGE_SOUTH:
        return "s-resize";
    case GDK_WINDOW_EDGE_WEST:
        return "w-resize";
    case GDK_WINDOW_EDGE_EAST:
        return "e-resize";
    }
    // Fallback for enum values not listed.
    return "default";
}

}

bool HostWindow::begin_edge_resize(GtkWidget* view_widget, GdkEventButton const& event)
{
    if (event.button != 1 || !undecorated || !resizable || gtk_window_is_maximized(window))
        return false;
    GdkWindowEdge storage;
    if (!edge_at(event.x, event.y, gtk_widget_get_allocated_width(view_widget), gtk_widget_get_allocated_height(view_widget), storage))
        return false;
    // Uses the same button and the press's root coordinates and time.
    gtk_window_begin_resize_drag(window, storage, int(event.button), int(event.x_root), int(event.y_root), event.time);
    return true;
}

bool HostWindow::show_edge_cursor(GtkWidget* view_widget, GdkEventMotion const& event)
{
    if (!undecorated || !resizable || gtk_window_is_maximized(window))
        return false;
    GdkWindowEdge storage;
    GdkWindowEdge const* edge = edge_at(event.x, event.y, gtk_widget_get_allocated_width(view_widget), gtk_widget_get_allocated_height(view_widget), storage);
    if (!edge)
        return false;
    GdkWindow* gdk = gtk_widget_get_window(view_widget);
    linux_glib::GObjectPtr<GdkCursor> cursor(gdk_cursor_new_from_name(gdk_window_get_display(gdk), cursor_name_for(*edge)));
    gdk_window_set_cursor(gdk, cursor.get());
    return true;
}

gboolean GtkWebviewHost::on_button_press(GtkWidget* widget, GdkEventButton* event, gpointer data)
{
    auto* self = static_cast<GtkWebviewHost*>(data);
    HostWindow* record = self->record_of(widget);
    // Only single presses count; double and triple presses are neither resizes nor recorded.
    if (!record || event->type != GDK_BUTTON_PRESS)
        return FALSE;
    // TRUE keeps the press from the page.
    if (record->begin_edge_resize(widget, *event))
        return TRUE;
    // Kept for WindowOp::StartDragging; FALSE lets the page still receive the press.
    record->last_press = Press { event->button, int(event->x_root), int(event->y_root), event->time, true };
    return FALSE;
}

gboolean GtkWebviewHost::on_motion(GtkWidget* widget, GdkEventMotion* event, gpointer data)
{
    auto* self = static_cast<GtkWebviewHost*>(data);
    HostWindow* record = self->record_of(widget);
    // TRUE stops the view's own motion handling while the resize cursor is shown.
    return record && record->show_edge_cursor(widget, *event);
}

}
