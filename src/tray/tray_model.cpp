/*
 * Reads the front end's TrayModel JSON into a struct, turns it into the tray's menu entries and
 * tooltip, and maps a clicked entry id back to a command object. read_tray_model walks the fields
 * with FieldReader, which keeps only the first failure, so the error names the earliest bad field
 * in read order. build_tray_menu derives each entry's enabled and checked state from the model.
 * tray_command_for_menu_id recognises the same ids, including the value suffix after
 * "tray-language:" or "tray-target:", and turns each toggle into the negation of the model's
 * current flag.
 */
#include "tray/tray_model.h"

#include "app/arguments.h"

#include <string_view>

namespace tovrelin::tray {

namespace {

using platform::TrayEntryKind;
using platform::TrayMenuEntry;

// Example shape: "invalid type: <described value>, expected a string".
std::string invalid(Json const& value, std::string_view expected)
{
    return "invalid type: " + describe_json_value(value) + ", expected " + std::string(expected);
}

// Reads a record's fields by key; the first failure stays the answer.
class FieldReader {
public:
    FieldReader(Json const& object)
        : m_object(object)
    {
    }

    // After any failure, every later lookup returns null, so later fields are skipped and the
    // first failure is the one reported. Keys not asked for are ignored.
    Json const* field(char const* key)
    {
        if (m_failure)
            return nullptr;
        auto found = m_object.find(key);
        if (found == m_object.end()) {
            // A missing key is a failure; no field here is optional.
            m_failure = std::string("missing field `") + key + "`";
            return nullptr;
        }
        // The pointer points into the JSON that m_object refers to, so it is valid only while that
        // JSON lives.
        return &*found;
    }

    // On failure `out` keeps its previous value.
    void text(char const* key, std::string& out)
    {
        Json const* value = field(key);
        if (!value)
            return;
        if (!value->is_string()) {
            m_failure = invalid(*value, "a string");
            return;
        }
        out = value->get<std::string>();
    }

    void flag(char const* key, bool& out)
    {
        Json const* value = field(key);
        if (!value)
            return;
        if (!value->is_boolean()) {
            m_failure = invalid(*value, "a boolean");
            return;
        }
        out = value->get<bool>();
    }

    // Choices are appended as they are read. If the third element is bad, the first two stay in
    // `out`, but the failure makes read_tray_model discard the whole model.
    void choices(char const* key, std::vector<TrayChoice>& out)
    {
        Json const* value = field(key);
        if (!value)
            return;
        if (!value->is_array()) {
            m_failure = invalid(*value, "a sequence");
            return;
        }
        for (Json const& element : *value) {
            if (!element.is_object()) {
                m_failure = invalid(element, "struct TrayChoice");
                return;
            }
            // Each element gets its own reader, so its failure is copied up rather than shared.
            FieldReader choice(element);
            TrayChoice read;
            choice.text("value", read.value);
            choice.text("label", read.label);
            if (choice.failure()) {
                m_failure = choice.failure();
                return;
            }
            out.push_back(std::move(read));
        }
    }

    // Ignored when a failure is already recorded, keeping the first one.
    void fail(std::string reason)
    {
        if (!m_failure)
            m_failure = std::move(reason);
    }
    std::optional<std::string> const& failure() const { return m_failure; }

private:
    // A reference, not a copy: a reader must not outlive the JSON it reads.
    Json const& m_object;
    std::optional<std::string> m_failure;
};

// Entries are built with fields in the order kind, id, label, enabled, checked, children.
TrayMenuEntry item(std::string id, std::string label, bool enabled)
{
    return TrayMenuEntry { TrayEntryKind::Item, std::move(id), std::move(label), enabled, false, {} };
}

TrayMenuEntry check(std::string id, std::string label, bool checked, bool enabled)
{
    return TrayMenuEntry { TrayEntryKind::Check, std::move(id), std::move(label), enabled, checked, {} };
}

TrayMenuEntry separator()
{
    // A separator has no id and no label and is always enabled.
    return TrayMenuEntry { TrayEntryKind::Separator, {}, {}, true, false, {} };
}

TrayMenuEntry submenu(std::string label, bool enabled, std::vector<TrayMenuEntry> children)
{
    // A submenu has no id of its own, so clicks arrive only with its children's ids.
    return TrayMenuEntry { TrayEntryKind::Submenu, {}, std::move(label), enabled, false, std::move(children) };
}

}

Result<TrayModel, std::string> read_tray_model(Json const& value)
{
    // A non-object is refused before any field is read.
    if (!value.is_object())
        return invalid(value, "struct TrayModel");
    FieldReader fields(value);
    TrayModel model;
    // A missing "labels" records the missing-field failure inside field().
    if (Json const* labels = fields.field("labels")) {
        if (!labels->is_object()) {
            fields.fail(invalid(*labels, "struct TrayLabels"));
        } else {
            // The labels get their own reader; its first failure is forwarded to the outer reader,
            // where it is kept only if nothing failed earlier.
            FieldReader l(*labels);
            TrayLabels& out = model.labels;
            l.text("tooltipIdle", out.tooltip_idle);
            l.text("tooltipRecording", out.tooltip_recording);
            l.text("tooltipMeeting", out.tooltip_meeting);
            l.text("start", out.start);
            l.text("stop", out.stop);
            l.text("cancel", out.cancel);
            l.text("spokenLanguage", out.spoken_language);
            l.text("autoInsert", out.auto_insert);
            l.text("liveInsertion", out.live_insertion);
            l.text("autoTranslate", out.auto_translate);
            l.text("translationLanguage", out.translation_language);
            l.text("copyLast", out.copy_last);
            l.text("settings", out.settings);
            l.text("open", out.open);
            l.text("quit", out.quit);
            if (l.failure())
                fields.fail(*l.failure());
        }
    }
    // The order of the reads below decides which failure is reported when several fields are
    // wrong.
    fields.flag("signedIn", model.signed_in);
    std::string activity;
    fields.text("activity", activity);
    // Matched only when nothing has failed, so a missing or non-string activity is not also
    // reported as an unknown variant.
    if (!fields.failure()) {
        if (activity == "idle")
            model.activity = TrayActivity::Idle;
        else if (activity == "dictation")
            model.activity = TrayActivity::Dictation;
        else if (activity == "meeting")
            model.activity = TrayActivity::Meeting;
        else
            fields.fail("unknown variant `" + activity + "`, expected one of `idle`, `dictation`, `meeting`");
    }
    fields.flag("busy", model.busy);
    fields.flag("hasTranscript", model.has_transcript);
    fields.flag("autoInsert", model.auto_insert);
    fields.flag("liveInsertion", model.live_insertion);
    fields.flag("translationEnabled", model.translation_enabled);
    fields.text("spokenLanguage", model.spoken_language);
    fields.text("translationTarget", model.translation_target);
    fields.choices("languages", model.languages);
    fields.choices("targets", model.targets);
    // Any failure discards the partly filled model.
    if (fields.failure())
        return *fields.failure();
    return model;
}

std::vector<TrayMenuEntry> build_tray_menu(TrayModel const& model)
{
    TrayLabels const& l = model.labels;
    bool const dictating = model.activity == TrayActivity::Dictation;
    // Settings toggles require being signed in, idle and not busy; a meeting or dictation disables
    // them.
    bool const idle_and_free = model.signed_in && model.activity == TrayActivity::Idle && !model.busy;

    std::vector<TrayMenuEntry> menu;
    // Example: signed in during a meeting, neither branch holds, so Start is greyed out; while
    // dictating, Stop stays enabled even when busy.
    bool const toggle_enabled = model.signed_in && ((model.activity == TrayActivity::Idle && !model.busy) || dictating);
    menu.push_back(item("tray-toggle", dictating ? l.stop : l.start, toggle_enabled));
    // Cancel appears only while dictating and is then always enabled.
    if (dictating)
        menu.push_back(item("tray-cancel", l.cancel, true));
    menu.push_back(separator());

    std::vector<TrayMenuEntry> languages;
    for (TrayChoice const& choice : model.languages)
        languages.push_back(check("tray-language:" + choice.value, choice.label, choice.value == model.spoken_language, model.signed_in));
    // The language submenu follows only signed_in, so it stays usable during dictation and
    // meetings.
    menu.push_back(submenu(l.spoken_language, model.signed_in, std::move(languages)));

    // Auto-insert is also locked while live insertion or translation is on, although its checked
    // state still shows the model.
    menu.push_back(check("tray-auto-insert", l.auto_insert, model.auto_insert, idle_and_free && !model.live_insertion && !model.translation_enabled));
    menu.push_back(check("tray-live", l.live_insertion, model.live_insertion, idle_and_free));
    menu.push_back(check("tray-translate", l.auto_translate, model.translation_enabled, idle_and_free));
    // The target submenu exists only while translation is enabled, so target ids can only be
    // clicked then.
    if (model.translation_enabled) {
        std::vector<TrayMenuEntry> targets;
        for (TrayChoice const& choice : model.targets)
            targets.push_back(check("tray-target:" + choice.value, choice.label, choice.value == model.translation_target, idle_and_free));
        menu.push_back(submenu(l.translation_language, idle_and_free, std::move(targets)));
    }
    menu.push_back(separator());
    // Copy needs both a session and a transcript.
    menu.push_back(item("tray-copy", l.copy_last, model.signed_in && model.has_transcript));
    // The last three entries are always enabled, signed in or not.
    menu.push_back(item("tray-settings", l.settings, true));
    menu.push_back(item("tray-open", l.open, true));
    menu.push_back(item("tray-quit", l.quit, true));
    return menu;
}

// Returns a reference into `model`, so the caller must keep the model alive while using it.
std::string const& tray_tooltip(TrayModel const& model)
{
    switch (model.activity) {
    case TrayActivity::Dictation: return model.labels.tooltip_recording;
    case TrayActivity::Meeting: return model.labels.tooltip_meeting;
    case TrayActivity::Idle: break;
    }
    return model.labels.tooltip_idle;
}

std::optional<Json> tray_command_for_menu_id(std::string const& id, TrayModel const& model)
{
    // Commands are objects {"command": name}, with a "value" key added for the setters.
    auto command = [](char const* name) { return Json::object({ { "command", name } }); };
    auto with_value = [](char const* name, Json value) { return Json::object({ { "command", name }, { "value", std::move(value) } }); };
    if (id == "tray-toggle")
        return command("toggleDictation");
    if (id == "tray-cancel")
        return command("cancelDictation");
    if (id == "tray-copy")
        return command("copyLast");
    if (id == "tray-settings")
        return command("openSettings");
    if (id == "tray-live")
        return with_value("setLiveInsertion", !model.live_insertion);
    if (id == "tray-translate")
        return with_value("setTranslation", !model.translation_enabled);
    if (id == "tray-auto-insert")
        return with_value("setAutoInsert", !model.auto_insert);
    constexpr std::string_view language = "tray-language:";
    constexpr std::string_view target = "tray-target:";
    // rfind at position 0 is a starts-with test: "tray-language:en" gives value "en".
    if (id.rfind(language, 0) == 0)
        return with_value("setSpokenLanguage", id.substr(language.size()));
    if (id.rfind(target, 0) == 0)
        return with_value("setTranslationTarget", id.substr(target.size()));
    // Unknown ids, and tray-open and tray-quit, which TrayFeature handles before calling here,
    // produce no command.
    return std::nullopt;
}

}
