// A bare WebKitGTK window showing a static page, the yardstick the idle and
// memory benchmarks (tests/e2e/idle_benchmark.mjs) compare the program with.
// Once the page has painted it prints one line on standard output:
//   first-paint <milliseconds since the epoch> navigation <milliseconds since the epoch>
// taken from the page's own paint timing and its navigation's start, then
// runs until it is ended.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>

namespace {

constexpr char const* page = R"(<!doctype html>
<html><head><meta charset="utf-8"><title>Fenêtre nue</title></head>
<body style="font-family:sans-serif;margin:40px">
<h1>Fenêtre nue</h1>
<p>Une page statique, sans script ni animation.</p>
</body></html>
)";

// The first contentful paint and the navigation's start on the page's clock,
// as milliseconds since the epoch; null until the page has painted.
constexpr char const* first_paint_script = R"((() => {
  const paint = performance.getEntriesByType("paint").find((e) => e.name === "first-contentful-paint");
  return paint ? `first-paint ${(performance.timeOrigin + paint.startTime).toFixed(1)} navigation ${performance.timeOrigin.toFixed(1)}` : null;
})())";

void ask_first_paint(WebKitWebView* view);

void on_first_paint(GObject* object, GAsyncResult* result, gpointer)
{
    auto* view = WEBKIT_WEB_VIEW(object);
    JSCValue* value = webkit_web_view_evaluate_javascript_finish(view, result, nullptr);
    if (value && jsc_value_is_string(value)) {
        char* line = jsc_value_to_string(value);
        std::printf("%s\n", line);
        g_free(line);
        std::fflush(stdout);
    } else {
        g_timeout_add(
            20, +[](gpointer data) -> gboolean {
                ask_first_paint(WEBKIT_WEB_VIEW(data));
                return G_SOURCE_REMOVE;
            },
            view);
    }
    if (value)
        g_object_unref(value);
}

void ask_first_paint(WebKitWebView* view)
{
    webkit_web_view_evaluate_javascript(view, first_paint_script, -1, nullptr, nullptr, nullptr, on_first_paint, nullptr);
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer)
{
    if (event == WEBKIT_LOAD_FINISHED)
        ask_first_paint(view);
}

}

int main(int argc, char** argv)
{
    gtk_init(&argc, &argv);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "Fenêtre nue");
    gtk_window_set_default_size(GTK_WINDOW(window), 1180, 780);
    gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
    GtkWidget* view = webkit_web_view_new();
    gtk_container_add(GTK_CONTAINER(window), view);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), page, "about:blank");
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
