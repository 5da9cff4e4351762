#pragma once

#include "app/feature.h"
#include "platform/global_hotkeys.h"
#include "platform/input_watch.h"
#include "shortcuts/shortcut_registrar.h"
#include "shortcuts/shortcut_status.h"
#include "shortcuts/shortcut_summary.h"
#include "shortcuts/trigger_watchers.h"

#include <memory>

namespace tovrelin::shortcuts {

struct TriggerBackends {
    std::unique_ptr<platform::GlobalHotkeys> hotkeys;
    std::unique_ptr<platform::InputWatch> input;
};

// The dictation triggers: global shortcuts, the mouse button and the Escape
// watcher, with the shortcut status the diagnostics report reads. Starts no
// thread until a command asks for one. `on_start_press` hears, on the
// trigger's thread, every press that may start a dictation.
class ShortcutsFeature final : public Feature, public ShortcutSummary {
public:
    ShortcutsFeature(FeatureEnvironment& environment, CommandRegistry& registry, TriggerBackends backends, StartPressObserver const& on_start_press = {});
    ~ShortcutsFeature() override;

    std::string shortcut_status_summary() override;

    ShortcutStatusRecord& status() { return m_status; }

private:
    TriggerBackends m_backends;
    ShortcutStatusRecord m_status;
    ShortcutRegistrar m_registrar;
    MouseTrigger m_mouse;
    EscapeCancel m_escape;
};

// The twelve arguments of `register_shortcuts`, absent lists as empty ones.
ShortcutSettings shortcut_settings_of(Arguments const& args);

}
