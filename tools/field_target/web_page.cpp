// A GTK 3 window showing a web page with named fields in a WebKitGTK view:
// the target of the tests of fields whose content lives in a helper
// process. The page comes from a small HTTP server of its own on 127.0.0.1,
// so that the document has a real http address. It reports its fields from
// the page's DOM, never through the accessibility bus, on a line protocol:
//
//   stdin, one JSON object a line:
//     {"op":"report"}
//     {"op":"focus","field":NAME}     presents the window, focuses the field
//     {"op":"set","field":NAME,"text":TEXT}
//     {"op":"select","field":NAME,"start":N,"end":N}   UTF-16 offsets
//     {"op":"quit"}
//   stdout: "ready" once the page is loaded, then one JSON answer a line; a
//     report is
//     {"fields":{NAME:{"text","caret","selection":[s,e]|null}},
//      "focus":NAME|null,"url":TEXT,"active":BOOL,"window":X window id}
//   with caret and selection in UTF-16 units, as the DOM counts them.
//
// Fields: "input" (text input), "area" (textarea), "password" (password
// input), "search" (search input), "editable" (contenteditable block).
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <nlohmann/json.hpp>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <unistd.h>

namespace {

using Json = nlohmann::ordered_json;

constexpr char const* page = R"(<!doctype html>
<html><head><meta charset="utf-8"><title>Page de champs</title></head>
<body>
<p><input id="input" type="text" aria-label="input"></p>
<p><textarea id="area" aria-label="area" rows="4"></textarea></p>
<p><input id="password" type="password" aria-label="password"></p>
<p><input id="search" type="search" aria-label="search"></p>
<div id="editable" contenteditable="true" aria-label="editable" style="border:1px solid;min-height:3em"></div>
</body></html>
)";

// The page side of the control channel. Offsets are the DOM's: UTF-16 units.
constexpr char const* page_script = R"(
window.fixture = {
  field(name) { return document.getElementById(name); },
  editable(el) { return el.isContentEditable; },
  // The offset of a point inside a content-editable block, from its start.
  offset(el, node, at) {
    const range = document.createRange();
    range.setStart(el, 0);
    range.setEnd(node, at);
    return range.toString().length;
  },
  read(el) {
    if (!this.editable(el)) {
      const backward = el.selectionDirection === 'backward';
      const caret = backward ? el.selectionStart : el.selectionEnd;
      const selection = el.selectionStart === el.selectionEnd ? null : [el.selectionStart, el.selectionEnd];
      return { text: el.value, caret, selection };
    }
    const s = window.getSelection();
    let caret = null, selection = null;
    if (s.rangeCount > 0 && el.contains(s.focusNode)) {
      caret = this.offset(el, s.focusNode, s.focusOffset);
      const anchor = this.offset(el, s.anchorNode, s.anchorOffset);
      if (anchor !== caret)
        selection = [Math.min(anchor, caret), Math.max(anchor, caret)];
    }
    return { text: el.textContent, caret, selection };
  },
  report() {
    const fields = {};
    for (const name of ['input', 'area', 'password', 'search', 'editable'])
      fields[name] = this.read(this.field(name));
    const active = document.activeElement;
    return JSON.stringify({ fields, focus: active && active.id ? active.id : null, url: document.URL });
  },
  set(name, text) {
    const el = this.field(name);
    if (this.editable(el))
      el.textContent = text;
    else
      el.value = text;
    return 'ok';
  },
  select(name, start, end) {
    const el = this.field(name);
    if (!this.editable(el)) {
      el.setSelectionRange(start, end);
      return 'ok';
    }
    // One text node: the fixture sets the block's text whole.
    const node = el.firstChild || el;
    const range = document.createRange();
    range.setStart(node, start);
    range.setEnd(node, end);
    const s = window.getSelection();
    s.removeAllRanges();
    s.addRange(range);
    return 'ok';
  },
};
)";

struct App {
    GtkWidget* window = nullptr;
    WebKitWebView* view = nullptr;
    SoupServer* server = nullptr;
    std::string input;
    bool ready = false;
};

void answer_line(Json const& answer) { std::cout << answer.dump() << std::endl; }

enum class Answer : std::uint8_t {
    Ok = 1,
    Report,
};

struct Pending {
    App* app;
    Answer answer;
};

void on_script_done(GObject* source, GAsyncResult* result, gpointer data)
{
    auto* pending = static_cast<Pending*>(data);
    App& app = *pending->app;
    Answer answer = pending->answer;
    delete pending;
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
    if (!value) {
        answer_line({ { "error", error ? error->message : "script failed" } });
        if (error)
            g_error_free(error);
        return;
    }
    gchar* text = jsc_value_to_string(value);
    std::string output = text ? text : "";
    g_free(text);
    g_object_unref(value);
    if (answer == Answer::Ok) {
        answer_line({ { "ok", output == "ok" } });
        return;
    }
    Json report = Json::parse(output, nullptr, false);
    if (report.is_discarded()) {
        answer_line({ { "error", "bad report" } });
        return;
    }
    report["active"] = static_cast<bool>(gtk_window_is_active(GTK_WINDOW(app.window)));
    report["window"] = static_cast<std::uint64_t>(gdk_x11_window_get_xid(gtk_widget_get_window(app.window)));
    answer_line(report);
}

void run_script(App& app, std::string const& script, Answer answer)
{
    webkit_web_view_evaluate_javascript(app.view, script.c_str(), -1, nullptr, nullptr, nullptr, on_script_done, new Pending { &app, answer });
}

// A JSON text is a valid JavaScript literal: arguments go in that way.
std::string literal(Json const& value) { return value.dump(); }

void handle(App& app, std::string const& line)
{
    Json request = Json::parse(line, nullptr, false);
    if (request.is_discarded() || !request.is_object()) {
        answer_line({ { "error", "bad request" } });
        return;
    }
    std::string op = request.value("op", "");
    std::string name = request.value("field", "");
    if (op == "report") {
        run_script(app, "fixture.report()", Answer::Report);
    } else if (op == "quit") {
        gtk_main_quit();
        answer_line({ { "ok", true } });
    } else if (op == "focus") {
        gtk_window_present(GTK_WINDOW(app.window));
        gtk_widget_grab_focus(GTK_WIDGET(app.view));
        run_script(app, "fixture.field(" + literal(name) + ").focus(), 'ok'", Answer::Ok);
    } else if (op == "set") {
        run_script(app, "fixture.set(" + literal(name) + ", " + literal(request.value("text", "")) + ")", Answer::Ok);
    } else if (op == "select") {
        run_script(app, "fixture.select(" + literal(name) + ", " + literal(request.value("start", 0)) + ", " + literal(request.value("end", 0)) + ")", Answer::Ok);
    } else {
        answer_line({ { "error", "unknown op" } });
    }
}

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
    for (std::size_t end; (end = app.input.find('\n')) != std::string::npos;) {
        std::string request = app.input.substr(0, end);
        app.input.erase(0, end + 1);
        handle(app, request);
    }
    return TRUE;
}

void serve_page(SoupServer*, SoupServerMessage* message, char const*, GHashTable*, gpointer)
{
    soup_server_message_set_status(message, SOUP_STATUS_OK, nullptr);
    soup_server_message_set_response(message, "text/html; charset=utf-8", SOUP_MEMORY_STATIC, page, std::char_traits<char>::length(page));
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data)
{
    auto& app = *static_cast<App*>(data);
    if (event != WEBKIT_LOAD_FINISHED || app.ready)
        return;
    app.ready = true;
    // Commands are read only once the page can answer them.
    GIOChannel* input = g_io_channel_unix_new(0);
    g_io_channel_set_encoding(input, nullptr, nullptr);
    g_io_add_watch(input, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), on_input, &app);
    g_io_channel_unref(input);
    std::cout << "ready" << std::endl;
}

gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer)
{
    std::cout << "failed " << uri << ": " << (error ? error->message : "") << std::endl;
    gtk_main_quit();
    return TRUE;
}

}

int main(int argc, char** argv)
{
    // The fixture exists to be read through the accessibility bus: an
    // inherited setting that hides it would make every test fail obscurely.
    g_unsetenv("NO_AT_BRIDGE");
    if (g_strcmp0(g_getenv("GTK_A11Y"), "none") == 0)
        g_unsetenv("GTK_A11Y");
    // Mesa's shader cache would be written into the desktop's cache folder,
    // which the test desktop removes while web processes may still exit.
    g_setenv("MESA_SHADER_CACHE_DISABLE", "true", TRUE);
    gtk_init(&argc, &argv);
    App app;
    std::string title = argc > 1 ? argv[1] : "Page de champs";

    GError* error = nullptr;
    app.server = soup_server_new(nullptr, nullptr);
    soup_server_add_handler(app.server, nullptr, serve_page, nullptr, nullptr);
    if (!soup_server_listen_local(app.server, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, &error)) {
        std::cout << "failed to listen: " << (error ? error->message : "") << std::endl;
        return 1;
    }
    GSList* uris = soup_server_get_uris(app.server);
    if (!uris) {
        std::cout << "failed to listen" << std::endl;
        return 1;
    }
    int port = g_uri_get_port(static_cast<GUri*>(uris->data));
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
    std::string address = "http://127.0.0.1:" + std::to_string(port) + "/champs.html";

    app.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(app.window), title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(app.window), 480, 360);
    g_signal_connect(app.window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

    // Ephemeral: the fixture leaves no cache or storage behind.
    WebKitWebContext* context = webkit_web_context_new_ephemeral();
    app.view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(context));
    g_object_unref(context);
    WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(app.view);
    WebKitUserScript* script = webkit_user_script_new(page_script, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
    g_signal_connect(app.view, "load-changed", G_CALLBACK(on_load_changed), &app);
    g_signal_connect(app.view, "load-failed", G_CALLBACK(on_load_failed), &app);
    gtk_container_add(GTK_CONTAINER(app.window), GTK_WIDGET(app.view));

    gtk_widget_show_all(app.window);
    gtk_window_present(GTK_WINDOW(app.window));
    webkit_web_view_load_uri(app.view, address.c_str());
    gtk_main();
    g_object_unref(app.server);
    return 0;
}
