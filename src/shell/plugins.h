#pragma once

#include "platform/http_client.h"
#include "shell/plugin.h"
#include "shell/resource_table.h"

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
// Closes what the pages hold by number (an update handle).
std::unique_ptr<Plugin> make_resources_plugin(std::shared_ptr<ResourceTable> resources);
// Checks the configured endpoint, then downloads, verifies and installs the
// update it offers; its handles live in `resources`.
std::unique_ptr<Plugin> make_updater_plugin(Shell& shell, std::shared_ptr<ResourceTable> resources, platform::HttpTrust trust);
// No shortcuts and no commands: the program's own hotkey thread does that work.
std::unique_ptr<Plugin> make_global_shortcut_plugin(Shell& shell);

}
