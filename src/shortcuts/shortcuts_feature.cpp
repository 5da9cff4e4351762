/*
 * Builds the shortcuts feature and wires its three commands to the registrar, the mouse trigger
 * and the Escape watcher. Each handler turns success into a JSON null and passes an error through
 * unchanged.
 */
#include "shortcuts/shortcuts_feature.h"

namespace tovrelin::shortcuts {

ShortcutSettings shortcut_settings_of(Arguments const& args)
{
    ShortcutSettings settings;
    settings.dictation = args.texts("dictation");
    settings.copy = args.texts("copy");
    settings.paste = args.texts("paste");
    settings.scratchpad = args.texts("scratchpad");
    settings.voice_command = args.texts("voiceCommand");
    // The first five lists are read with texts and the rest with optional_texts; either way an
    // absent list becomes an empty one.
    settings.hands_free = args.optional_texts("handsFree");
    settings.dictate_to_slack = args.optional_texts("dictateToSlack");
    settings.dictate_to_email = args.optional_texts("dictateToEmail");
    settings.dictate_to_calendar = args.optional_texts("dictateToCalendar");
    settings.transforms = args.text_pairs("transforms");
    settings.mode = args.text("mode");
    return settings;
}

// Members are built in declaration order, so m_backends is moved in before m_registrar, m_mouse
// and m_escape dereference its pointers, and m_status exists before they keep a reference to it;
// destruction runs in reverse, so the watchers stop before the backends go.
ShortcutsFeature::ShortcutsFeature(FeatureEnvironment& environment, CommandRegistry& registry, TriggerBackends backends, StartPressObserver const& on_start_press)
    : m_backends(std::move(backends))
    , m_registrar(*m_backends.hotkeys, m_status, environment.app, on_start_press)
    , m_mouse(*m_backends.input, environment.app, on_start_press)
    , m_escape(*m_backends.input, environment.app, m_status)
{
    auto null_or = [](Result<void> result) -> CommandResult {
        if (!result)
            return std::move(result).error();
        return Json(nullptr);
    };
    // The handlers capture this, so they rely on the feature outliving the registry's use of them.
    registry.set("register_shortcuts", [this, null_or](CommandContext& c) -> CommandResult {
        return null_or(m_registrar.register_shortcuts(shortcut_settings_of(c.args)));
    });
    registry.set("set_mouse_trigger", [this, null_or](CommandContext& c) -> CommandResult {
        return null_or(m_mouse.set_mouse_trigger(c.args.flag("enabled"), c.args.int32("button")));
    });
    registry.set("set_escape_cancel", [this, null_or](CommandContext& c) -> CommandResult {
        return null_or(m_escape.set_escape_cancel(c.args.flag("active")));
    });
}

std::string ShortcutsFeature::shortcut_status_summary()
{
    return shortcuts::shortcut_status_summary(m_status);
}

ShortcutsFeature::~ShortcutsFeature() = default;

}
