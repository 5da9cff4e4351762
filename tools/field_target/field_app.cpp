// A GTK 3 window with named text fields: the target of the field and
// insertion tests and their oracle. It reports its fields from GTK itself,
// never through the accessibility bus, on a line protocol:
//
//   stdin, one JSON object a line:
//     {"op":"report"}
//     {"op":"focus","field":NAME}            presents the window, focuses the field
//     {"op":"set","field":NAME,"text":TEXT}
//     {"op":"select","field":NAME,"start":N,"end":N}   character offsets
//     {"op":"quit"}
//   stdout: "ready" once shown, then one JSON answer a line; a report is
//     {"fields":{NAME:{"text","caret","selection":[s,e]|null}},
//      "pastes":{NAME:N},"activations":{NAME:N},"focus":NAME|null,
//      "active":BOOL,"window":X window id}
//   with caret and selection in characters.
//
// Fields: "line" (entry), "area" (text view), "password", "readonly",
// "search" (search entry), "button" (focusable, no text).
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <iostream>
#include <map>
#include <string>
#include <unistd.h>

namespace {

using Json = nlohmann::ordered_json;

// State shared by all handlers. fields maps each name to its widget (for "area" the text view, not
// its scrolled window); pastes and activations count signals per name; input holds stdin bytes not
// yet ending in a line feed.
struct App {
    GtkWidget* window = nullptr;
    std::map<std::string, GtkWidget*> fields;
    std::map<std::string, int> pastes;
    std::map<std::string, int> activations;
    std::string input;
};

// A focused widget that is no named field gives an empty name, which report turns into null.
std::string name_of(App& app, GtkWidget* widget)
{
    for (auto const& [name, field] : app.fields)
        if (field == widget)
            return name;
    return {};
}

// Both branches give offsets in characters, not bytes, so "é" with the caret after it reports
// caret 1. Widgets of other kinds give an empty object.
Json report_field(GtkWidget* widget)
{
    Json field = Json::object();
    if (GTK_IS_TEXT_VIEW(widget)) {
        GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(widget));
        GtkTextIter start, end;
        gtk_text_buffer_get_bounds(buffer, &start, &end);
        // TRUE keeps invisible text, so offsets match the whole buffer.
        gchar* text = gtk_text_buffer_get_text(buffer, &start, &end, TRUE);
        field["text"] = text;
        g_free(text);
        GtkTextIter caret;
        gtk_text_buffer_get_iter_at_mark(buffer, &caret, gtk_text_buffer_get_insert(buffer));
        field["caret"] = gtk_text_iter_get_offset(&caret);
        GtkTextIter from, to;
        // Without a selection the field reports null rather than an empty range.
        if (gtk_text_buffer_get_selection_bounds(buffer, &from, &to))
            field["selection"] = Json::array({ gtk_text_iter_get_offset(&from), gtk_text_iter_get_offset(&to) });
        else
            field["selection"] = nullptr;
    } else if (GTK_IS_ENTRY(widget)) {
        // The password entry reports its real text; visibility only changes what is drawn.
        field["text"] = gtk_entry_get_text(GTK_ENTRY(widget));
        field["caret"] = gtk_editable_get_position(GTK_EDITABLE(widget));
        gint from = 0, to = 0;
        if (gtk_editable_get_selection_bounds(GTK_EDITABLE(widget), &from, &to))
            field["selection"] = Json::array({ from, to });
        else
            field["selection"] = nullptr;
    }
    return field;
}

Json report(App& app)
{
    Json answer = Json::object();
    Json fields = Json::object();
    // The button holds no text and is left out of fields, though its activations are still
    // counted.
    for (auto const& [name, widget] : app.fields)
        if (GTK_IS_ENTRY(widget) || GTK_IS_TEXT_VIEW(widget))
            fields[name] = report_field(widget);
    answer["fields"] = fields;
    // std::map iterates keys in sorted order, so the JSON key order is the same in every report.
    answer["pastes"] = app.pastes;
    answer["activations"] = app.activations;
    // The window keeps a focus widget even when it is not active, which is why focus and active
    // are reported apart.
    GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(app.window));
    std::string focused = focus ? name_of(app, focus) : "";
    answer["focus"] = focused.empty() ? Json(nullptr) : Json(focused);
    answer["active"] = static_cast<bool>(gtk_window_is_active(GTK_WINDOW(app.window)));
    // Needs the X11 backend and a realized window; show_all runs before the main loop handles any
    // request.
    answer["window"] = static_cast<std::uint64_t>(gdk_x11_window_get_xid(gtk_widget_get_window(app.window)));
    return answer;
}

void answer_line(Json const& answer)
{
    // std::endl flushes, so the test reading the pipe gets each answer at once.
    std::cout << answer.dump() << std::endl;
}

void handle(App& app, std::string const& line)
{
    // Parsing without exceptions gives a discarded value on bad JSON, answered with an error
    // instead of ending the program.
    Json request = Json::parse(line, nullptr, false);
    if (request.is_discarded() || !request.is_object()) {
        answer_line({ { "error", "bad request" } });
        return;
    }
    std::string op = request.value("op", "");
    std::string name = request.value("field", "");
    // count avoids operator[], which would insert a null entry for an unknown name.
    GtkWidget* widget = app.fields.count(name) ? app.fields[name] : nullptr;
    if (op == "report") {
        answer_line(report(app));
    } else if (op == "quit") {
        // gtk_main_quit only stops the loop once this handler returns, so the answer still goes
        // out.
        gtk_main_quit();
        answer_line({ { "ok", true } });
    } else if (!widget && op != "present") {
        answer_line({ { "error", "no such field" } });
    } else if (op == "present") {
        gtk_window_present(GTK_WINDOW(app.window));
        answer_line({ { "ok", true } });
    } else if (op == "focus") {
        gtk_window_present(GTK_WINDOW(app.window));
        gtk_widget_grab_focus(widget);
        answer_line({ { "ok", true } });
    } else if (op == "set") {
        std::string text = request.value("text", "");
        // The button matches neither kind and is left unchanged, though it still answers ok.
        if (GTK_IS_TEXT_VIEW(widget))
            gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(widget)), text.c_str(), -1);
        else if (GTK_IS_ENTRY(widget))
            gtk_entry_set_text(GTK_ENTRY(widget), text.c_str());
        answer_line({ { "ok", true } });
    } else if (op == "select") {
        // Offsets are characters; -1 as end selects to the end of the text in both kinds of field.
        int start = request.value("start", 0);
        int end = request.value("end", 0);
        if (GTK_IS_TEXT_VIEW(widget)) {
            GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(widget));
            GtkTextIter from, to;
            gtk_text_buffer_get_iter_at_offset(buffer, &from, start);
            gtk_text_buffer_get_iter_at_offset(buffer, &to, end);
            // The insert mark is the caret: it goes to the end.
            gtk_text_buffer_select_range(buffer, &to, &from);
        } else if (GTK_IS_ENTRY(widget)) {
            gtk_editable_select_region(GTK_EDITABLE(widget), start, end);
        }
        answer_line({ { "ok", true } });
    } else {
        answer_line({ { "error", "unknown op" } });
    }
}

// HUP or ERR without IN, end-of-file and read errors all quit, so closing the test's pipe ends the
// app.
gboolean on_input(GIOChannel* channel, GIOCondition condition, gpointer data)
{
    auto& app = *static_cast<App*>(data);
    if (!(condition & G_IO_IN)) {
        gtk_main_quit();
        return FALSE;
    }
    char buffer[4096];
    // Read what is there, never more: the channel's own buffering would wait
    // for a full buffer.
    ssize_t count = read(g_io_channel_unix_get_fd(channel), buffer, sizeof buffer);
    if (count <= 0) {
        gtk_main_quit();
        return FALSE;
    }
    app.input.append(buffer, static_cast<std::size_t>(count));
    // Handles every complete line read so far; a partial last line waits in app.input, e.g.
    // "{…}\n{…" handles one request and keeps the rest.
    for (std::size_t end; (end = app.input.find('\n')) != std::string::npos;) {
        std::string line = app.input.substr(0, end);
        app.input.erase(0, end + 1);
        handle(app, line);
    }
    return TRUE;
}

void count_into(std::map<std::string, int>& counts, std::string const& name) { ++counts[name]; }

// shown is what gets packed when it differs from the field, as with the text view inside its
// scrolled window; the field itself gets the name and the counters.
GtkWidget* add_field(App& app, GtkWidget* box, std::string const& name, GtkWidget* widget, GtkWidget* shown = nullptr)
{
    gtk_widget_set_name(widget, name.c_str());
    // The accessible name matches the field name, so accessibility tools find each field under the
    // same name.
    atk_object_set_name(gtk_widget_get_accessible(widget), name.c_str());
    app.fields[name] = widget;
    // Counters start at 0, so every field appears in the report before any signal.
    app.pastes[name] = 0;
    app.activations[name] = 0;
    gtk_box_pack_start(GTK_BOX(box), shown ? shown : widget, FALSE, FALSE, 2);
    return widget;
}

// Signal user data must live as long as the widgets, so these are allocated on the heap and
// deleted by main after gtk_main returns.
struct SignalData {
    App* app;
    std::string name;
};

void on_paste(GtkWidget*, gpointer data)
{
    auto* signal = static_cast<SignalData*>(data);
    count_into(signal->app->pastes, signal->name);
}

void on_activate(GtkWidget*, gpointer data)
{
    auto* signal = static_cast<SignalData*>(data);
    count_into(signal->app->activations, signal->name);
}

}

int main(int argc, char** argv)
{
    gtk_init(&argc, &argv);
    App app;
    std::string title = argc > 1 ? argv[1] : "Champs de test";
    app.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(app.window), title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(app.window), 480, 360);
    g_signal_connect(app.window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
    gtk_container_add(GTK_CONTAINER(app.window), box);

    add_field(app, box, "line", gtk_entry_new());
    GtkWidget* area = gtk_text_view_new();
    GtkWidget* scroll = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_widget_set_size_request(scroll, -1, 100);
    gtk_container_add(GTK_CONTAINER(scroll), area);
    add_field(app, box, "area", area, scroll);
    GtkWidget* password = add_field(app, box, "password", gtk_entry_new());
    gtk_entry_set_visibility(GTK_ENTRY(password), FALSE);
    GtkWidget* readonly = add_field(app, box, "readonly", gtk_entry_new());
    gtk_entry_set_text(GTK_ENTRY(readonly), "lecture seule");
    gtk_editable_set_editable(GTK_EDITABLE(readonly), FALSE);
    add_field(app, box, "search", gtk_search_entry_new());
    add_field(app, box, "button", gtk_button_new_with_label("Bouton"));

    std::vector<SignalData*> signals;
    for (auto const& [name, widget] : app.fields) {
        auto* data = new SignalData { &app, name };
        signals.push_back(data);
        if (GTK_IS_ENTRY(widget) || GTK_IS_TEXT_VIEW(widget))
            g_signal_connect(widget, "paste-clipboard", G_CALLBACK(on_paste), data);
        if (GTK_IS_ENTRY(widget))
            g_signal_connect(widget, "activate", G_CALLBACK(on_activate), data);
        if (GTK_IS_BUTTON(widget))
            g_signal_connect(widget, "clicked", G_CALLBACK(on_activate), data);
    }

    // fd 0 is stdin; a nullptr encoding makes the channel binary, so no UTF-8 checks are made.
    GIOChannel* input = g_io_channel_unix_new(0);
    g_io_channel_set_encoding(input, nullptr, nullptr);
    // Watching HUP and ERR too makes a closed pipe reach on_input, which quits.
    g_io_add_watch(input, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), on_input, &app);

    gtk_widget_show_all(app.window);
    gtk_window_present(GTK_WINDOW(app.window));
    // Printed before gtk_main starts, so requests sent right after "ready" wait in the pipe until
    // the loop runs.
    std::cout << "ready" << std::endl;
    gtk_main();
    for (auto* data : signals)
        delete data;
    g_io_channel_unref(input);
    return 0;
}
