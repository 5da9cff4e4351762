#pragma once

#include "platform/http_client.h"
#include "shell/plugin.h"

#include <memory>

namespace tovrelin::shell {

class Shell;

// "plugin:test|…", present only in test builds: emits an event from a worker
// thread, opens a window by label, which no page may do otherwise, and sends
// a GET through the program's HTTP client with the program's trust.
std::unique_ptr<Plugin> make_test_plugin(Shell& shell, platform::HttpTrust trust);

}
