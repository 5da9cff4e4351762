#pragma once

#include <chrono>

namespace tovrelin::shortcuts {

// How long a command waits for a new trigger thread's set-up answer.
inline constexpr std::chrono::milliseconds start_answer_wait { 2000 };
// How long a command waits for a trigger thread to end.
inline constexpr std::chrono::milliseconds thread_stop_wait { 2000 };

}
