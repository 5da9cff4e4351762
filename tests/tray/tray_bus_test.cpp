// The tray icon and its menu against a small StatusNotifier watcher and host
// (tools/dbus_fixtures) on a session bus of the test's own: the menu is read
// with the D-Bus menu's layout call and clicked with its event call.
#include "app/arguments.h"
#include "app/command_registry.h"
#include "platform/tray_icon.h"
#include "private_bus.h"
#include "tray/tray_feature.h"
#include "tray_models.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

using namespace tovrelin;
using namespace tovrelin::tray;
using nlohmann::json;

namespace {

// Records the events and the window requests of the tray's clicks.
class ClickLog final : public AppHandle {
public:
    // Stores the event name and the payload's JSON text joined by one space, the form of the
    // expected list in the click test, then wakes any wait_for.
    void emit(std::string_view event, Json const& payload) override
    {
        std::lock_guard lock(m_mutex);
        m_events.push_back(std::string(event) + " " + payload.dump());
        m_changed.notify_all();
    }
    // A window request is logged as its own entry, so its place among the tray commands can be
    // checked.
    void show_main_window() override
    {
        std::lock_guard lock(m_mutex);
        m_events.push_back("show main");
        m_changed.notify_all();
    }
    // Blocks until at least count entries exist or five seconds pass, returning false on the
    // timeout; counts are totals, so callers pass the running number of entries.
    bool wait_for(std::size_t count)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(5), [&] { return m_events.size() >= count; });
    }
    // Returns a copy taken under the lock, since entries may still be added from another thread.
    std::vector<std::string> events()
    {
        std::lock_guard lock(m_mutex);
        return m_events;
    }

private:
    // Guards m_events, which the tray's callbacks may append to from another thread while the test
    // thread waits or reads.
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_events;
};

// A GLib main context served by a thread of its own, as the GTK thread
// serves the program's icon.
class LoopThread {
public:
    // Creates a private context and a loop on it that is not yet running; nothing serves the
    // context until start_with.
    LoopThread()
        : m_context(g_main_context_new())
        , m_loop(g_main_loop_new(m_context, FALSE))
    {
    }
    // The loop must be quit before the join, or g_main_loop_run never returns; the loop and
    // context are released only after the thread has stopped using them.
    ~LoopThread()
    {
        g_main_loop_quit(m_loop);
        if (m_thread.joinable())
            m_thread.join();
        g_main_loop_unref(m_loop);
        g_main_context_unref(m_context);
    }
    // Runs `f` with this context as the thread default, then starts serving it.
    void start_with(std::function<void()> const& f)
    {
        // f runs on the calling thread with this context pushed as the thread default, so GLib
        // sources it creates attach to this loop rather than the global default. The context is
        // popped again before the serving thread takes it.
        g_main_context_push_thread_default(m_context);
        f();
        g_main_context_pop_thread_default(m_context);
        m_thread = std::thread([this] {
            g_main_context_push_thread_default(m_context);
            g_main_loop_run(m_loop);
            g_main_context_pop_thread_default(m_context);
        });
    }
    // Runs `f` on the loop's thread and waits for it.
    void run(std::function<void()> f)
    {
        // The wrapper lives on the heap and is freed by the destroy notify once GLib is done with
        // it. It can capture f and done by reference because run waits for the promise before
        // returning.
        std::promise<void> done;
        auto* work = new std::function<void()>([&] { f(); done.set_value(); });
        // GLib runs the function at once when this thread can acquire the context, otherwise it
        // queues it for the loop thread; either way run returns only after f has finished.
        g_main_context_invoke_full(
            m_context, G_PRIORITY_DEFAULT, [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE; }, work, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
        done.get_future().wait();
    }

private:
    GMainContext* m_context;
    GMainLoop* m_loop;
    std::thread m_thread;
};

class TrayHost {
public:
    // Starts the host helper given at build time and waits for its "ready" line; if none comes
    // before the read times out, ready() stays false.
    TrayHost()
        : m_process({ TOVRELIN_TRAY_HOST })
    {
        m_ready = next_line("ready").has_value();
    }
    bool ready() const { return m_ready; }
    // The next line starting with `prefix`, skipping the host's other notes.
    std::optional<std::string> next_line(std::string const& prefix)
    {
        // Each read waits up to ten seconds, and end of output or a timeout gives nullopt. A line
        // starting with "error" is returned whole, whatever the prefix, so callers can tell it
        // apart. Otherwise the prefix and one separator are cut off: "layout {...}" gives "{...}",
        // and a bare "ready" gives "" because std::min keeps substr at 5.
        for (;;) {
            auto line = m_process.read_line(std::chrono::seconds(10));
            if (!line)
                return std::nullopt;
            if (line->rfind("error", 0) == 0)
                return line;
            if (line->rfind(prefix, 0) == 0)
                return line->substr(std::min(line->size(), prefix.size() + 1));
        }
    }
    std::optional<json> ask(std::string const& command)
    {
        // The host's reply begins with the command's own word, which next_line then strips; an
        // "error" reply gives nullopt instead of being parsed.
        m_process.write(command + "\n");
        auto line = next_line(command);
        if (!line || line->rfind("error", 0) == 0)
            return std::nullopt;
        return json::parse(*line);
    }
    bool click(int id)
    {
        // Success only means the host reported the click as sent; whether the tray acted is
        // checked through ClickLog or the quit counter.
        m_process.write("click " + std::to_string(id) + "\n");
        return next_line("clicked").has_value();
    }

private:
    test::ChildProcess m_process;
    bool m_ready = false;
};

// The entry of the layout with that label, searched depth first.
std::optional<json> entry_labelled(json const& node, std::string const& label)
{
    // Entries carry "props" and "children"; value() gives an empty label when props has none.
    if (node["props"].value("label", "") == label)
        return node;
    // Children are searched in order, so the first match in menu order wins.
    for (json const& child : node["children"])
        if (auto found = entry_labelled(child, label))
            return found;
    return std::nullopt;
}

// "label" of each enabled entry with a "+" when checked, in menu order.
std::vector<std::string> enabled_labels(json const& node)
{
    std::vector<std::string> out;
    for (json const& child : node["children"]) {
        json const& props = child["props"];
        // A separator or a disabled entry is skipped together with its whole submenu, and an entry
        // without "enabled" counts as enabled.
        if (props.value("type", "") == "separator" || !props.value("enabled", true))
            continue;
        out.push_back((props.value("toggle-state", 0) == 1 ? "+" : "") + props.value("label", std::string()));
        // Submenu entries follow their parent with two more spaces per level, the form of the
        // languages list below.
        for (std::string const& inner : enabled_labels(child))
            out.push_back("  " + inner);
    }
    return out;
}

class TrayOnTheBus : public testing::Test {
protected:
    void SetUp() override
    {
        // The private session bus must be up before the icon registers on it.
        ASSERT_TRUE(m_bus.running()) << "dbus-daemon did not start";
        std::ifstream icon(std::string(TOVRELIN_ICON_PNG), std::ios::binary);
        std::vector<std::uint8_t> png((std::istreambuf_iterator<char>(icon)), std::istreambuf_iterator<char>());
        ASSERT_FALSE(png.empty());
        m_feature = std::make_unique<TrayFeature>(m_registry, m_app, std::move(png), platform::make_status_notifier_tray, [this] { ++m_quits; });
        // The icon is built inside start_with so that its GLib objects attach to the loop's
        // context before the serving thread starts. The ASSERT inside the lambda leaves only the
        // lambda, but the failure is still recorded.
        m_loop.start_with([&] { ASSERT_TRUE(m_feature->build_tray_icon()); });
    }
    void TearDown() override
    {
        // The feature is destroyed on the loop thread, which serves its GLib objects, before that
        // thread is stopped.
        if (m_feature)
            m_loop.run([&] { m_feature.reset(); });
    }

    Result<Json> set_tray_menu(Json const& model)
    {
        // Decodes {"model": model} against the command's declared arguments, then runs the
        // registered body with the window label "main". A decode failure comes back as an unknown
        // error whose message the malformed-model test reads.
        auto args = decode_arguments(*find_command("set_tray_menu"), Payload(Json { { "model", model } }), m_registry.record_readers());
        if (!args)
            return unknown_error(args.error());
        CommandContext context { *args, m_state, m_app, "main" };
        auto answer = m_registry.body(*find_command("set_tray_menu"))(context);
        if (!answer)
            return std::move(answer).error();
        return answer->json;
    }

    // The layout once its toggle entry shows `toggle_label`.
    std::optional<json> layout_showing(TrayHost& host, std::string const& label)
    {
        std::optional<json> layout;
        // Polls for up to five seconds because the menu reaches the host asynchronously; an entry
        // with the label shows that the new model was applied.
        bool const shown = test::wait_until([&] {
            layout = host.ask("layout");
            return layout && entry_labelled(*layout, label);
        },
            std::chrono::seconds(5));
        return shown ? layout : std::nullopt;
    }

    // Members are destroyed in reverse order: the feature first, then the loop thread. The click
    // log, state, registry and bus therefore outlive everything that calls them.
    test::PrivateBus m_bus;
    CommandRegistry m_registry;
    HalvenorState m_state;
    ClickLog m_app;
    LoopThread m_loop;
    std::atomic<int> m_quits { 0 };
    std::unique_ptr<TrayFeature> m_feature;
};

TEST_F(TrayOnTheBus, AnIconBuiltBeforeTheTrayShowsOnceTheTrayAppears)
{
    // The host starts only after SetUp built the icon, and its "registered" line shows that the
    // item reached it.
    TrayHost host;
    ASSERT_TRUE(host.ready());
    ASSERT_TRUE(host.next_line("registered"));
    auto item = host.ask("item");
    ASSERT_TRUE(item);
    EXPECT_EQ((*item)["id"], "tovrelin-status");
    EXPECT_EQ((*item)["title"], "Tovrelin");
    EXPECT_EQ((*item)["tooltip"], "Tovrelin");
    EXPECT_EQ((*item)["itemIsMenu"], true);
    EXPECT_EQ((*item)["iconSizes"], json::array({ 22, 32, 48, 64 }));
    // No model yet: the status texts of the dictation reach the tooltip.
    m_feature->set_tray_tooltip("Tovrelin — enregistre");
    EXPECT_TRUE(test::wait_until([&] { auto i = host.ask("item"); return i && (*i)["tooltip"] == "Tovrelin — enregistre"; }, std::chrono::seconds(5)));
    auto layout = host.ask("layout");
    ASSERT_TRUE(layout);
    EXPECT_TRUE((*layout)["children"].empty()) << "no menu before the first model";
}

// change edits the French model before it is sent, toggle_label is the entry that shows the model
// was applied, and enabled is the expected enabled_labels output.
struct BusCase {
    char const* name;
    std::function<void(Json&)> change;
    char const* toggle_label;
    char const* tooltip;
    std::vector<std::string> enabled;
};

void PrintTo(BusCase const& c, std::ostream* out) { *out << c.name; }

class TrayMenuOnTheBus : public TrayOnTheBus, public testing::WithParamInterface<BusCase> {};

// The language submenu as enabled_labels renders it, with French checked.
std::vector<std::string> const languages { "Langue de dictée", "  Détection automatique", "  +Français", "  English" };

std::vector<std::string> join(std::vector<std::vector<std::string>> parts)
{
    std::vector<std::string> out;
    for (auto& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

TEST_P(TrayMenuOnTheBus, TheHostReadsTheMenuTheModelDescribes)
{
    // Each case edits the model, waits for its toggle label to appear, then compares the enabled
    // entries and the tooltip.
    TrayHost host;
    ASSERT_TRUE(host.ready());
    ASSERT_TRUE(host.next_line("registered"));
    BusCase const& c = GetParam();
    Json model = models::french_model();
    c.change(model);
    ASSERT_TRUE(set_tray_menu(model));
    auto layout = layout_showing(host, c.toggle_label);
    ASSERT_TRUE(layout);
    EXPECT_EQ(enabled_labels(*layout), c.enabled);
    auto item = host.ask("item");
    ASSERT_TRUE(item);
    EXPECT_EQ((*item)["tooltip"], c.tooltip);
}

// Only enabled entries are compared. Signed out, the start entry is present but disabled; during
// dictation or a meeting the insertion toggles drop out. With live insertion on, automatic
// insertion drops out and live writing gets its "+", and the tooltip follows the activity.
INSTANTIATE_TEST_SUITE_P(Cases, TrayMenuOnTheBus, testing::Values(BusCase { "signed out", [](Json& m) { m["signedIn"] = false; }, "Démarrer la dictée", "Tovrelin", { "Réglages", "Afficher la fenêtre Tovrelin", "Quitter Tovrelin" } }, BusCase { "dictating", [](Json& m) { m["activity"] = "dictation"; m["busy"] = true; }, "Arrêter la dictée", "Tovrelin — enregistre", join({ { "Arrêter la dictée", "Annuler la dictée" }, languages, { "Copier la dernière transcription", "Réglages", "Afficher la fenêtre Tovrelin", "Quitter Tovrelin" } }) }, BusCase { "meeting", [](Json& m) { m["activity"] = "meeting"; }, "Démarrer la dictée", "Tovrelin — réunion en cours", join({ languages, { "Copier la dernière transcription", "Réglages", "Afficher la fenêtre Tovrelin", "Quitter Tovrelin" } }) }, BusCase { "translation off", [](Json&) {}, "Démarrer la dictée", "Tovrelin", join({ { "Démarrer la dictée" }, languages, { "+Insertion automatique", "Écrire au fur et à mesure", "Traduire automatiquement", "Copier la dernière transcription", "Réglages", "Afficher la fenêtre Tovrelin", "Quitter Tovrelin" } }) }, BusCase { "live insertion on", [](Json& m) { m["liveInsertion"] = true; }, "Démarrer la dictée", "Tovrelin", join({ { "Démarrer la dictée" }, languages, { "+Écrire au fur et à mesure", "Traduire automatiquement", "Copier la dernière transcription", "Réglages", "Afficher la fenêtre Tovrelin", "Quitter Tovrelin" } }) }));

TEST_F(TrayOnTheBus, ClicksBecomeTrayCommandsOrActNatively)
{
    TrayHost host;
    ASSERT_TRUE(host.ready());
    ASSERT_TRUE(host.next_line("registered"));
    Json model = models::french_model();
    // Live insertion on disables automatic insertion, which the last click relies on.
    model["liveInsertion"] = true;
    // The underscore in this label is checked when the entry is clicked below.
    model["labels"]["settings"] = "Réglages_avancés";
    ASSERT_TRUE(set_tray_menu(model));
    auto layout = layout_showing(host, "Démarrer la dictée");
    ASSERT_TRUE(layout);
    // A label that is not found gives id -1 for the click.
    auto id_of = [&](std::string const& label) { auto e = entry_labelled(*layout, label); return e ? (*e)["id"].get<int>() : -1; };

    ASSERT_TRUE(host.click(id_of("Écrire au fur et à mesure")));
    // Toggling live writing and choosing English each add one entry, so the waits count 1 then 2.
    ASSERT_TRUE(m_app.wait_for(1));
    ASSERT_TRUE(host.click(id_of("English")));
    ASSERT_TRUE(m_app.wait_for(2));
    // Underscores reach the host doubled, so that none marks a mnemonic.
    ASSERT_TRUE(host.click(id_of("Réglages__avancés")));
    // Settings adds two entries, a window request and then openSettings, so the running total goes
    // from 2 to 4.
    ASSERT_TRUE(m_app.wait_for(4));
    ASSERT_TRUE(host.click(id_of("Afficher la fenêtre Tovrelin")));
    ASSERT_TRUE(m_app.wait_for(5));
    // A disabled entry (auto-insert, while writing live) sends nothing.
    ASSERT_TRUE(host.click(id_of("Insertion automatique")));
    // The list must hold exactly these five entries, so the click on the disabled entry added
    // none.
    EXPECT_EQ(m_app.events(), (std::vector<std::string> {
                                  R"(tray-command {"command":"setLiveInsertion","value":false})",
                                  R"(tray-command {"command":"setSpokenLanguage","value":"en"})",
                                  "show main",
                                  R"(tray-command {"command":"openSettings"})",
                                  "show main",
                              }));
    // Quitting goes to the callback given to TrayFeature rather than to ClickLog, so only m_quits
    // counts it.
    EXPECT_EQ(m_quits.load(), 0);
    ASSERT_TRUE(host.click(id_of("Quitter Tovrelin")));
    EXPECT_TRUE(test::wait_until([&] { return m_quits.load() == 1; }, std::chrono::seconds(5)));
}

TEST_F(TrayOnTheBus, AModelTakesTheTooltipOverAndAMalformedOneChangesNothing)
{
    TrayHost host;
    ASSERT_TRUE(host.ready());
    ASSERT_TRUE(host.next_line("registered"));
    Json model = models::french_model();
    model["activity"] = "dictation";
    ASSERT_TRUE(set_tray_menu(model));
    ASSERT_TRUE(layout_showing(host, "Arrêter la dictée"));
    // A tooltip set while a model is shown does not replace the model's own tooltip, as the last
    // check shows.
    m_feature->set_tray_tooltip("Tovrelin — prêt à dicter");

    Json malformed = models::french_model();
    // "paused" is not one of the activity variants, so decoding fails and the menu and tooltip
    // keep the earlier model's state.
    malformed["activity"] = "paused";
    Result<Json> refused = set_tray_menu(malformed);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "invalid args `model` for command `set_tray_menu`: unknown variant `paused`, expected one of `idle`, `dictation`, `meeting`");

    auto layout = host.ask("layout");
    ASSERT_TRUE(layout);
    EXPECT_TRUE(entry_labelled(*layout, "Arrêter la dictée"));
    auto item = host.ask("item");
    ASSERT_TRUE(item);
    EXPECT_EQ((*item)["tooltip"], "Tovrelin — enregistre") << "the model's tooltip stays";
}

TEST(TrayIcon, WithoutAnImageTheStartStops)
{
    CommandRegistry registry;
    ClickLog app;
    // An empty PNG makes build_tray_icon fail; this test needs neither the private bus nor a loop
    // thread.
    TrayFeature feature(registry, app, {}, platform::make_status_notifier_tray, [] {});
    Result<void> built = feature.build_tray_icon();
    ASSERT_FALSE(built);
    EXPECT_EQ(built.error().message, "Icône Tovrelin indisponible");
    // Without an icon the menu cannot be set.
    HalvenorState state;
    auto args = decode_arguments(*find_command("set_tray_menu"), Payload(Json { { "model", models::french_model() } }), registry.record_readers());
    // The arguments decode fine, so the refusal below comes from the command body finding no icon.
    ASSERT_TRUE(args);
    CommandContext context { *args, state, app, "main" };
    auto answer = registry.body(*find_command("set_tray_menu"))(context);
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), tray_menu_error("icône absente"));
}

}
