#pragma once

#include <cstddef>
#include <functional>

namespace tovrelin::platform {

// Runs `body` on a new thread with a stack of `stack_bytes` and waits for it
// to finish. False when the thread could not be created (body not run).
bool run_on_thread_with_stack(std::size_t stack_bytes, std::function<void()> const& body);

}
