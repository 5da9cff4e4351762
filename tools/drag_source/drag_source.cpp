// A GTK 3 window that offers a drag of the URIs given on its command line,
// as a file manager does: the source of the tests of drops on our windows.
// The test drives the pointer itself (press on the source area, move onto
// the target, release), so the drop is a real XDND exchange between two
// processes. It reports on stdout, one JSON object a line:
//
//   {"ready":true,"window":X id}              once shown; the source area
//                                             fills the window
//   {"event":"begin"}                         the drag started
//   {"event":"data"}                          a target asked for the URIs
//   {"event":"delete"}                        a target took a move as done
//   {"event":"end","result":TEXT}             "dropped" or the failure's name
//
// Usage: tovrelin-drag-source [--move] URI...
// --move offers a move before a copy, so that a target that takes it would
// ask the source to delete its file.
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <nlohmann/json.hpp>

#include <iostream>
#include <string>
#include <vector>

namespace {

using Json = nlohmann::ordered_json;

struct Source {
    std::vector<std::string> uris;
    GtkWidget* window = nullptr;
    GtkWidget* area = nullptr;
    bool ended = false;
};

void say(Json const& line)
{
    std::cout << line.dump() << std::endl;
}

char const* failure_name(GtkDragResult result)
{
    switch (result) {
    case GTK_DRAG_RESULT_SUCCESS:
        return "dropped";
    case GTK_DRAG_RESULT_NO_TARGET:
        return "no-target";
    case GTK_DRAG_RESULT_USER_CANCELLED:
        return "cancelled";
    case GTK_DRAG_RESULT_TIMEOUT_EXPIRED:
        return "timeout";
    case GTK_DRAG_RESULT_GRAB_BROKEN:
        return "grab-broken";
    case GTK_DRAG_RESULT_ERROR:
        return "error";
    }
    return "unknown";
}

void on_data_get(GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint, gpointer user)
{
    auto* source = static_cast<Source*>(user);
    std::vector<gchar*> list;
    for (std::string& uri : source->uris)
        list.push_back(uri.data());
    list.push_back(nullptr);
    if (gtk_selection_data_get_target(data) == gdk_atom_intern_static_string("text/uri-list")) {
        gtk_selection_data_set_uris(data, list.data());
    } else {
        std::string text;
        for (std::string const& uri : source->uris)
            text += uri + "\n";
        gtk_selection_data_set_text(data, text.c_str(), gint(text.size()));
    }
    say({ { "event", "data" } });
}

gboolean on_failed(GtkWidget*, GdkDragContext*, GtkDragResult result, gpointer user)
{
    auto* source = static_cast<Source*>(user);
    source->ended = true;
    say({ { "event", "end" }, { "result", failure_name(result) } });
    // Handled: no snap-back animation to wait for.
    return TRUE;
}

void on_end(GtkWidget*, GdkDragContext*, gpointer user)
{
    auto* source = static_cast<Source*>(user);
    // "drag-failed" comes first when the drop did not happen.
    if (!source->ended)
        say({ { "event", "end" }, { "result", "dropped" } });
    source->ended = false;
}

void on_mapped(GtkWidget*, GdkEvent*, gpointer user)
{
    auto* source = static_cast<Source*>(user);
    say({ { "ready", true }, { "window", GDK_WINDOW_XID(gtk_widget_get_window(source->window)) } });
}

}

int main(int argc, char** argv)
{
    gtk_init(&argc, &argv);
    Source source;
    bool move = false;
    for (int i = 1; i < argc; ++i) {
        std::string const argument = argv[i];
        if (argument == "--move")
            move = true;
        else
            source.uris.push_back(argument);
    }
    if (source.uris.empty()) {
        std::cerr << "usage: tovrelin-drag-source [--move] URI...\n";
        return 2;
    }

    source.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(source.window), "Source de glisser");
    gtk_window_set_default_size(GTK_WINDOW(source.window), 160, 120);
    // Above the target, in a corner of the screen, so that the pointer's
    // path onto the target's middle crosses no third window.
    gtk_window_set_keep_above(GTK_WINDOW(source.window), TRUE);
    gtk_window_move(GTK_WINDOW(source.window), 0, 0);
    g_signal_connect(source.window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

    source.area = gtk_event_box_new();
    gtk_container_add(GTK_CONTAINER(source.area), gtk_label_new("Fichier"));
    gtk_container_add(GTK_CONTAINER(source.window), source.area);
    GtkTargetEntry targets[] = {
        { const_cast<gchar*>("text/uri-list"), 0, 0 },
        { const_cast<gchar*>("text/plain;charset=utf-8"), 0, 1 },
    };
    auto const actions = move ? GdkDragAction(GDK_ACTION_MOVE | GDK_ACTION_COPY) : GDK_ACTION_COPY;
    gtk_drag_source_set(source.area, GDK_BUTTON1_MASK, targets, G_N_ELEMENTS(targets), actions);
    g_signal_connect(source.area, "drag-begin", G_CALLBACK(+[](GtkWidget*, GdkDragContext*, gpointer) { say({ { "event", "begin" } }); }), nullptr);
    g_signal_connect(source.area, "drag-data-get", G_CALLBACK(on_data_get), &source);
    g_signal_connect(source.area, "drag-data-delete", G_CALLBACK(+[](GtkWidget*, GdkDragContext*, gpointer) { say({ { "event", "delete" } }); }), nullptr);
    g_signal_connect(source.area, "drag-failed", G_CALLBACK(on_failed), &source);
    g_signal_connect(source.area, "drag-end", G_CALLBACK(on_end), &source);
    g_signal_connect(source.area, "map-event", G_CALLBACK(on_mapped), &source);
    gtk_widget_add_events(source.area, GDK_STRUCTURE_MASK);

    gtk_widget_show_all(source.window);
    gtk_main();
    return 0;
}
