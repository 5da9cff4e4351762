#pragma once

#include "app/result.h"

#include <cstdint>
#include <string>

namespace tovrelin::platform {

enum class NamedKey : std::uint8_t {
    Enter = 1,
    Backspace,
};

// Synthesised keyboard input into whatever window has the focus when the
// window system processes it; callers check the focus first. Any thread;
// calls are serialised and block until the events are sent.
class TypedInput {
public:
    virtual ~TypedInput() = default;

    // Types the text character by character; characters the keymap lacks go
    // through a spare key. Stops at the first character that cannot be sent.
    virtual Result<void> type_text(std::string const& utf8) = 0;

    virtual Result<void> press_key(NamedKey key) = 0;

    // Ctrl+V.
    virtual Result<void> press_paste_chord() = 0;

    // Releases the modifier keys that are held down now.
    virtual void release_held_modifiers() = 0;
};

}
