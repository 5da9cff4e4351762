#pragma once

#include "shell/plugin.h"

#include <memory>

namespace tovrelin::shell {

class Shell;

// "plugin:test|…", present only in test builds: emits an event from a worker
// thread and opens a window by label, which no page may do otherwise.
std::unique_ptr<Plugin> make_test_plugin(Shell& shell);

}
