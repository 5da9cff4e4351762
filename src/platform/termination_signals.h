#pragma once

#include <functional>

namespace tovrelin::platform {

// Turns SIGTERM and SIGINT into a request to end the program in order:
// `handler` runs on the thread that serves the default GLib main context
// (the GTK thread), never in the signal's own context. Call once, before
// the loop runs.
void on_termination_signals(std::function<void()> handler);

}
