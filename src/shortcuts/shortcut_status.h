#pragma once

#include "app/poisonable_mutex.h"

#include <optional>
#include <string>

namespace tovrelin::shortcuts {

struct RegistrationPlan;
struct ShortcutSettings;

// What the diagnostics report tells of the shortcuts.
struct ShortcutStatus {
    std::optional<std::string> dictation;
    std::optional<std::string> copy;
    std::optional<std::string> paste;
    std::optional<std::string> scratchpad;
    std::optional<std::string> voice_command;
    std::optional<std::string> mode;
    // The last registration, hotkey or Escape watcher failure; cleared by a
    // successful registration.
    std::optional<std::string> last_error;
};

// One per process, owned by the shortcuts feature; its lock is never held
// together with another.
using ShortcutStatusRecord = PoisonableMutex<ShortcutStatus>;

// Stores the text as the last error; nothing when the lock is unusable.
void record_shortcut_error(ShortcutStatusRecord& record, std::string text);

// The status after a successful registration of `settings`.
ShortcutStatus status_after_registration(ShortcutSettings const& settings, char const* mode);

// The value of the diagnostics report's "Raccourci global: " line.
std::string shortcut_status_summary(ShortcutStatusRecord& record);

}
