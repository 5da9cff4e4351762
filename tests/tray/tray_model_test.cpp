// The tray model's reader, the menu it builds and the commands its clicks send.
#include "app/arguments.h"
#include "app/command_registry.h"
#include "app/halvenor_state.h"
#include "tray/tray_feature.h"
#include "tray/tray_model.h"
#include "tray_models.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

using namespace tovrelin;
using namespace tovrelin::tray;
using platform::TrayEntryKind;
using platform::TrayMenuEntry;

namespace {

// Starts from the French sample model, applies the case's edit to its JSON, then reads it; a
// failed read is reported with the reader's message and yields a default TrayModel, so the caller
// still runs and fails on its own checks.
TrayModel model_with(std::function<void(Json&)> const& change)
{
    Json json = models::french_model();
    change(json);
    auto model = read_tray_model(json);
    EXPECT_TRUE(model) << (model ? "" : model.error());
    return model ? *model : TrayModel {};
}

// "id" of each enabled entry, "+id" when also checked, "[label]" for an
// enabled submenu, in menu order, children after their submenu.
std::vector<std::string> enabled_entries(std::vector<TrayMenuEntry> const& menu)
{
    std::vector<std::string> out;
    for (TrayMenuEntry const& entry : menu) {
        // Separators and disabled entries are dropped whole, so a disabled submenu hides even its
        // enabled children.
        if (entry.kind == TrayEntryKind::Separator || !entry.enabled)
            continue;
        if (entry.kind == TrayEntryKind::Submenu) {
            out.push_back("[" + entry.label + "]");
            // Recursion indents by two spaces per level, e.g. the spoken-language submenu gives
            // "[Langue de dictée]" then "  +tray-language:fr".
            for (std::string const& child : enabled_entries(entry.children))
                out.push_back("  " + child);
            continue;
        }
        out.push_back((entry.checked ? "+" : "") + entry.id);
    }
    return out;
}

// One row of the parameterised menu test: a name for gtest's output, the edit to the sample model,
// the expected label of the first entry, the expected tooltip and the enabled entries as
// enabled_entries formats them.
struct MenuCase {
    char const* name;
    std::function<void(Json&)> change;
    char const* toggle_label;
    char const* tooltip;
    std::vector<std::string> enabled;
};

// gtest finds this overload by argument-dependent lookup and prints only the case name, instead of
// the struct's bytes, in test names and failures.
void PrintTo(MenuCase const& c, std::ostream* out) { *out << c.name; }

class TrayMenu : public testing::TestWithParam<MenuCase> {};

TEST_P(TrayMenu, EnablesAndChecksWhatTheModelAllows)
{
    MenuCase const& c = GetParam();
    TrayModel const model = model_with(c.change);
    std::vector<TrayMenuEntry> const menu = build_tray_menu(model);
    // The toggle is expected to be the first entry, so the menu must not be empty before front()
    // is read.
    ASSERT_FALSE(menu.empty());
    EXPECT_EQ(menu.front().id, "tray-toggle");
    EXPECT_EQ(menu.front().label, c.toggle_label);
    EXPECT_EQ(tray_tooltip(model), c.tooltip);
    EXPECT_EQ(enabled_entries(menu), c.enabled);
}

// The spoken-language submenu as enabled_entries renders it for the sample model: its label, then
// three choices, with French checked because spokenLanguage is "fr".
std::vector<std::string> const languages_enabled { "[Langue de dictée]", "  tray-language:auto", "  +tray-language:fr", "  tray-language:en" };

// Joins the expected pieces in order, so shared parts such as languages_enabled are written once.
std::vector<std::string> concat(std::vector<std::vector<std::string>> parts)
{
    std::vector<std::string> out;
    for (auto& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

// As these expectations show: idle enables all but cancel; signed out leaves only settings, open
// and quit; dictation while busy makes the toggle "stop", adds cancel and disables the three
// option toggles; a meeting also disables the toggle; translation adds the target submenu with
// en-US checked; live insertion without a transcript disables copy and auto insert.
INSTANTIATE_TEST_SUITE_P(Cases, TrayMenu, testing::Values(MenuCase { "idle", [](Json&) {}, "Démarrer la dictée", "Tovrelin", concat({ { "tray-toggle" }, languages_enabled, { "+tray-auto-insert", "tray-live", "tray-translate", "tray-copy", "tray-settings", "tray-open", "tray-quit" } }) }, MenuCase { "signed out", [](Json& m) { m["signedIn"] = false; }, "Démarrer la dictée", "Tovrelin", { "tray-settings", "tray-open", "tray-quit" } }, MenuCase { "dictating while busy", [](Json& m) { m["activity"] = "dictation"; m["busy"] = true; }, "Arrêter la dictée", "Tovrelin — enregistre", concat({ { "tray-toggle", "tray-cancel" }, languages_enabled, { "tray-copy", "tray-settings", "tray-open", "tray-quit" } }) }, MenuCase { "meeting", [](Json& m) { m["activity"] = "meeting"; }, "Démarrer la dictée", "Tovrelin — réunion en cours", concat({ languages_enabled, { "tray-copy", "tray-settings", "tray-open", "tray-quit" } }) }, MenuCase { "translation on", [](Json& m) { m["translationEnabled"] = true; }, "Démarrer la dictée", "Tovrelin", concat({ { "tray-toggle" }, languages_enabled, { "tray-live", "+tray-translate", "[Langue de traduction]", "  tray-target:fr-FR", "  +tray-target:en-US", "tray-copy", "tray-settings", "tray-open", "tray-quit" } }) }, MenuCase { "live insertion on", [](Json& m) { m["liveInsertion"] = true; m["hasTranscript"] = false; }, "Démarrer la dictée", "Tovrelin", concat({ { "tray-toggle" }, languages_enabled, { "+tray-live", "tray-translate", "tray-settings", "tray-open", "tray-quit" } }) }));

TEST(TrayMenuLayout, KeepsItsOrderAndShowsTheTargetsOnlyWithTranslation)
{
    // Flattens the top level only, enabled or not: separators as "-", submenus as "[label]", the
    // rest by id, so layout is checked apart from enablement.
    auto kinds = [](std::vector<TrayMenuEntry> const& menu) {
        std::vector<std::string> out;
        for (TrayMenuEntry const& e : menu)
            out.push_back(e.kind == TrayEntryKind::Separator ? "-" : e.kind == TrayEntryKind::Submenu ? "[" + e.label + "]"
                                                                                                      : e.id);
        return out;
    };
    // While idle and without translation, the target submenu is absent, not just disabled.
    EXPECT_EQ(kinds(build_tray_menu(model_with([](Json&) {}))), (std::vector<std::string> { "tray-toggle", "-", "[Langue de dictée]", "tray-auto-insert", "tray-live", "tray-translate", "-", "tray-copy", "tray-settings", "tray-open", "tray-quit" }));
    // With dictation and translation on, cancel follows the toggle and the target submenu follows
    // tray-translate.
    EXPECT_EQ(kinds(build_tray_menu(model_with([](Json& m) { m["activity"] = "dictation"; m["translationEnabled"] = true; }))),
        (std::vector<std::string> { "tray-toggle", "tray-cancel", "-", "[Langue de dictée]", "tray-auto-insert", "tray-live", "tray-translate", "[Langue de traduction]", "-", "tray-copy", "tray-settings", "tray-open", "tray-quit" }));
}

// Toggles send the negation of the model's value: live insertion is on here, so false; translation
// is off, so true; auto insert is on, so false. Language and target ids carry whatever follows the
// colon, even nothing.
TEST(TrayCommands, MapEachEntryAndNegateTheToggles)
{
    TrayModel const model = model_with([](Json& m) { m["liveInsertion"] = true; });
    auto command = [&](std::string const& id) { return tray_command_for_menu_id(id, model); };
    EXPECT_EQ(command("tray-toggle"), Json({ { "command", "toggleDictation" } }));
    EXPECT_EQ(command("tray-cancel"), Json({ { "command", "cancelDictation" } }));
    EXPECT_EQ(command("tray-copy"), Json({ { "command", "copyLast" } }));
    EXPECT_EQ(command("tray-settings"), Json({ { "command", "openSettings" } }));
    EXPECT_EQ(command("tray-live"), Json({ { "command", "setLiveInsertion" }, { "value", false } }));
    EXPECT_EQ(command("tray-translate"), Json({ { "command", "setTranslation" }, { "value", true } }));
    EXPECT_EQ(command("tray-auto-insert"), Json({ { "command", "setAutoInsert" }, { "value", false } }));
    EXPECT_EQ(command("tray-language:en"), Json({ { "command", "setSpokenLanguage" }, { "value", "en" } }));
    EXPECT_EQ(command("tray-language:"), Json({ { "command", "setSpokenLanguage" }, { "value", "" } }));
    EXPECT_EQ(command("tray-target:pt-BR"), Json({ { "command", "setTranslationTarget" }, { "value", "pt-BR" } }));
    EXPECT_EQ(command("tray-open"), std::nullopt) << "acted on natively";
    // An id the menu does not know gives no command.
    EXPECT_EQ(command("tray-elsewhere"), std::nullopt);
}

// A named edit that breaks the sample model, and the reason the decoder must give for it.
struct Malformed {
    char const* name;
    std::function<void(Json&)> change;
    char const* reason;
};

void PrintTo(Malformed const& c, std::ostream* out) { *out << c.name; }

class MalformedModel : public testing::TestWithParam<Malformed> {};

TEST_P(MalformedModel, IsRefusedByTheCommandLayerBeforeAnythingIsStored)
{
    CommandRegistry registry;
    class NoApp final : public AppHandle {
        void emit(std::string_view, Json const&) override {}
    } app;
    // The feature is built on the registry before decoding, as the decode below reads the
    // registry's record readers; NoApp drops every event.
    TrayFeature feature(registry, app, {}, nullptr, [] {});
    Json model = models::french_model();
    GetParam().change(model);
    auto decoded = decode_arguments(*find_command("set_tray_menu"), Payload(Json { { "model", model } }), registry.record_readers());
    ASSERT_FALSE(decoded);
    // The error names the argument and command, then appends the reason, so the whole text is
    // compared.
    EXPECT_EQ(decoded.error(), std::string("invalid args `model` for command `set_tray_menu`: ") + GetParam().reason);
}

// Each case breaks one rule: a missing top-level key, a missing label, an activity outside idle,
// dictation and meeting, a string for a boolean, a choice without its label, and an array in place
// of the object.
INSTANTIATE_TEST_SUITE_P(Cases, MalformedModel, testing::Values(Malformed { "a missing key", [](Json& m) { m.erase("busy"); }, "missing field `busy`" }, Malformed { "a missing label", [](Json& m) { m["labels"].erase("quit"); }, "missing field `quit`" }, Malformed { "an unknown activity", [](Json& m) { m["activity"] = "paused"; }, "unknown variant `paused`, expected one of `idle`, `dictation`, `meeting`" }, Malformed { "a text for a flag", [](Json& m) { m["signedIn"] = "true"; }, "invalid type: string \"true\", expected a boolean" }, Malformed { "a choice without label", [](Json& m) { m["targets"][0].erase("label"); }, "missing field `label`" }, Malformed { "not an object", [](Json& m) { m = Json::array(); }, "invalid type: sequence, expected struct TrayModel" }));

// Extra keys at the top and inside labels are skipped and the rest still reads: three languages
// and the quit label.
TEST(TrayModelReader, IgnoresUnknownKeys)
{
    Json json = models::french_model();
    json["extra"] = 5;
    json["labels"]["more"] = "x";
    auto model = read_tray_model(json);
    ASSERT_TRUE(model) << model.error();
    EXPECT_EQ(model->languages.size(), 3u);
    EXPECT_EQ(model->labels.quit, "Quitter Tovrelin");
}

}

namespace {

// Keeps the name of each emitted event, so the quit test can check that "quit-requested" goes out
// only once.
struct QuitProbe final : public AppHandle {
    void emit(std::string_view event, Json const&) override { events.emplace_back(event); }
    std::vector<std::string> events;
};

// Decodes an empty payload for ready_to_quit and runs that command's registered body directly,
// with a fresh state and the window "main", as the page's answer would arrive.
CommandResult ready_to_quit(CommandRegistry& registry, AppHandle& app)
{
    auto args = decode_arguments(*find_command("ready_to_quit"), Payload(Json::object()), registry.record_readers());
    EXPECT_TRUE(args);
    HalvenorState state;
    CommandContext context { *args, state, app, "main" };
    return registry.body(*find_command("ready_to_quit"))(context);
}

}

// Quit asks the page to write what it holds first, and ends the program once:
// on the page's answer, or at the time limit when the page never answers.
TEST(TrayQuit, WaitsForThePageOrItsTimeLimitAndQuitsOnce)
{
    // Runs twice: once the page answers before the timer fires, once only the timer ends the
    // program.
    for (bool const page_answers : { true, false }) {
        SCOPED_TRACE(page_answers ? "the page answers" : "the page stays silent");
        CommandRegistry registry;
        QuitProbe app;
        int quits = 0;
        std::vector<std::pair<std::chrono::milliseconds, std::function<void()>>> timers;
        // The last argument schedules work after a delay; here it only records it, so the test
        // fires the timer by hand.
        TrayFeature feature(
            registry, app, {}, nullptr, [&] { ++quits; }, [&](std::chrono::milliseconds delay, std::function<void()> work) { timers.emplace_back(delay, std::move(work)); });

        // An answer nobody asked for changes nothing.
        ASSERT_TRUE(ready_to_quit(registry, app));
        EXPECT_EQ(quits, 0);

        // Two clicks on quit must emit one request and schedule one timer at quit_flush_limit.
        feature.handle_tray_menu_event("tray-quit");
        feature.handle_tray_menu_event("tray-quit");
        EXPECT_EQ(app.events, (std::vector<std::string> { "quit-requested" }));
        ASSERT_EQ(timers.size(), 1U);
        EXPECT_EQ(timers[0].first, quit_flush_limit);
        EXPECT_EQ(quits, 0);

        if (page_answers) {
            ASSERT_TRUE(ready_to_quit(registry, app));
        }
        // Firing the timer after an answer, and answering again after the timer, must both leave
        // the count at one.
        timers[0].second();
        if (page_answers) {
            ASSERT_TRUE(ready_to_quit(registry, app));
        }
        EXPECT_EQ(quits, 1);
    }
}

// Without a scheduler the feature quits on the click and emits nothing.
TEST(TrayQuit, QuitsAtOnceWithoutATimer)
{
    CommandRegistry registry;
    QuitProbe app;
    int quits = 0;
    TrayFeature feature(registry, app, {}, nullptr, [&] { ++quits; });
    feature.handle_tray_menu_event("tray-quit");
    EXPECT_EQ(quits, 1);
    EXPECT_TRUE(app.events.empty());
}
