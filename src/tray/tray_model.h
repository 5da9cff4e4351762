#pragma once

#include "app/json.h"
#include "app/result.h"
#include "platform/tray_icon.h"

#include <optional>
#include <string>
#include <vector>

namespace tovrelin::tray {

enum class TrayActivity {
    Idle = 1,
    Dictation,
    Meeting,
};

struct TrayChoice {
    std::string value;
    std::string label;

    bool operator==(TrayChoice const&) const = default;
};

// Every text of the menu and the tooltip, in the user's language.
struct TrayLabels {
    std::string tooltip_idle;
    std::string tooltip_recording;
    std::string tooltip_meeting;
    std::string start;
    std::string stop;
    std::string cancel;
    std::string spoken_language;
    std::string auto_insert;
    std::string live_insertion;
    std::string auto_translate;
    std::string translation_language;
    std::string copy_last;
    std::string settings;
    std::string open;
    std::string quit;

    bool operator==(TrayLabels const&) const = default;
};

// The whole menu as the front end describes it.
struct TrayModel {
    TrayLabels labels;
    bool signed_in = false;
    TrayActivity activity = TrayActivity::Idle;
    bool busy = false;
    bool has_transcript = false;
    bool auto_insert = false;
    bool live_insertion = false;
    bool translation_enabled = false;
    std::string spoken_language;
    std::string translation_target;
    std::vector<TrayChoice> languages;
    std::vector<TrayChoice> targets;

    bool operator==(TrayModel const&) const = default;
};

// Reads the `model` argument: every key required, unknown keys ignored. A
// refusal is the reason the page reads ("missing field `busy`", "unknown
// variant `x`, expected one of …", "invalid type: …, expected …").
Result<TrayModel, std::string> read_tray_model(Json const& value);

// The menu, in its fixed order, with each entry's text, check and enabling.
std::vector<platform::TrayMenuEntry> build_tray_menu(TrayModel const& model);
std::string const& tray_tooltip(TrayModel const& model);

// The `tray-command` payload a click on the entry asks for; nothing for an
// entry that sends none. The three toggles send the negation of the model's
// flag.
std::optional<Json> tray_command_for_menu_id(std::string const& id, TrayModel const& model);

}
