#pragma once

#include "app/result.h"
#include "platform/trigger_thread.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tovrelin::platform {

// The program's own key numbers, shared by the combination texts and every
// backend: letters and digits are their upper-case ASCII code, F1…F24 are
// 112…135.
namespace key_code {
inline constexpr std::uint16_t tab = 9;
inline constexpr std::uint16_t enter = 13;
inline constexpr std::uint16_t shift = 16;
inline constexpr std::uint16_t control = 17;
inline constexpr std::uint16_t alt = 18;
inline constexpr std::uint16_t escape = 27;
inline constexpr std::uint16_t space = 32;
inline constexpr std::uint16_t left = 37;
inline constexpr std::uint16_t up = 38;
inline constexpr std::uint16_t right = 39;
inline constexpr std::uint16_t down = 40;
inline constexpr std::uint16_t super = 91;
inline constexpr std::uint16_t f1 = 112;
inline constexpr std::uint16_t f24 = 135;
}

// Modifier flags of a hotkey.
namespace hotkey_modifier {
inline constexpr std::uint32_t alt = 1;
inline constexpr std::uint32_t control = 2;
inline constexpr std::uint32_t shift = 4;
inline constexpr std::uint32_t super = 8;
}

struct HotkeyBinding {
    std::string slot;
    std::uint32_t index = 0;
    std::uint32_t modifiers = 0;
    std::uint16_t main_key = 0;
};

struct HotkeySet {
    // Grabbed in this order; the first refusal ends the set-up.
    std::vector<HotkeyBinding> bindings;
    // Keys whose release ends a hold (every key of every combination that can
    // be held); empty when nothing is held.
    std::vector<std::uint16_t> hold_keys;
};

// Called on the hotkey thread. Implementations do little and never block.
class HotkeyEvents {
public:
    virtual ~HotkeyEvents() = default;
    // A grabbed combination went down: once per physical press, key
    // auto-repeat never reports again.
    virtual void combination_pressed(std::size_t binding) = 0;
    // After a combination was pressed, a key went up and no hold key is down
    // any more.
    virtual void hold_keys_released() = 0;
    // The main key of a pressed combination went up: its grab, which keeps
    // the keyboard focus from every window while it lasts, is over.
    virtual void combination_released(std::size_t binding) { static_cast<void>(binding); }
};

// Global hotkeys, grabbed by a dedicated thread on its own desktop connection.
class GlobalHotkeys {
public:
    virtual ~GlobalHotkeys() = default;

    // Starts the hotkey thread, which grabs every binding and then reports to
    // `events` until stopped. Answers the system's error text when the thread
    // cannot be started. Any thread; does not wait for the set-up
    // (TriggerThread::wait_for_start does).
    virtual Result<std::unique_ptr<TriggerThread>, std::string> start(HotkeySet set, std::shared_ptr<HotkeyEvents> events) = 0;
};

// Whether this desktop can serve global hotkeys and the mouse-button and
// Escape watchers: an X display that opens, with the XKEYBOARD extension and
// XInput 2.2. Opens and closes a connection of its own; any thread; blocks for
// a few round trips. This is what runtime capabilities report as
// `globalShortcuts`.
bool global_hotkeys_available();

}
