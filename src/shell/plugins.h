#pragma once

#include "shell/plugin.h"

#include <memory>

namespace tovrelin::shell {

class Shell;

// The shell's facilities, each addressed by its name. Built by start-up in
// the order of registration.
std::unique_ptr<Plugin> make_app_plugin(Shell& shell);
std::unique_ptr<Plugin> make_event_plugin(Shell& shell);
std::unique_ptr<Plugin> make_window_plugin(Shell& shell);
std::unique_ptr<Plugin> make_path_plugin(Shell& shell);
std::unique_ptr<Plugin> make_store_plugin(Shell& shell);
std::unique_ptr<Plugin> make_dialog_plugin(Shell& shell);
std::unique_ptr<Plugin> make_opener_plugin(Shell& shell);
std::unique_ptr<Plugin> make_process_plugin(Shell& shell);
std::unique_ptr<Plugin> make_deep_link_plugin(Shell& shell);
std::unique_ptr<Plugin> make_autostart_plugin(Shell& shell);
// The updater comes with the update feature; until then a check finds nothing.
std::unique_ptr<Plugin> make_updater_plugin(Shell& shell);
// No shortcuts and no commands: the program's own hotkey thread does that work.
std::unique_ptr<Plugin> make_global_shortcut_plugin(Shell& shell);

}
