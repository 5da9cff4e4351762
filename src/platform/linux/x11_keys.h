#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace tovrelin::platform::linux_x11 {

// The X key symbol of one of the program's key numbers (platform/global_hotkeys.h),
// or NoSymbol. Modifier numbers answer their left key.
KeySym keysym_of_key(std::uint16_t key);

// The key symbols whose key being down keeps a hold on `key`: both sides of
// a modifier, the key itself otherwise.
std::vector<KeySym> hold_keysyms_of_key(std::uint16_t key);

// Which modifier bits the server's modifier map gives to Alt, Super and the
// lock keys; 0 for a key that is on no modifier.
struct ModifierMasks {
    unsigned alt = Mod1Mask;
    unsigned super = Mod4Mask;
    unsigned num_lock = Mod2Mask;
    unsigned scroll_lock = 0;
};
ModifierMasks read_modifier_masks(Display& display);

// The X modifier state of the program's hotkey modifier flags.
unsigned x_modifiers_of(std::uint32_t flags, ModifierMasks const& masks);
// The modifiers a hotkey press is matched on (lock keys left out).
unsigned hotkey_modifier_mask(ModifierMasks const& masks);

// Every combination of CapsLock, NumLock and ScrollLock that may be on while
// a hotkey is pressed, starting with none: a grab must be made for each.
std::vector<unsigned> lock_variants(ModifierMasks const& masks);

// The mouse trigger's button numbers (2 middle, 3 and 4 the side buttons,
// 5… the further ones) against X buttons (2 middle, 4–7 the wheel, 8 and 9
// the side buttons, 10… the further ones).
std::optional<std::uint32_t> trigger_button_of_x_button(unsigned x_button);
unsigned x_button_of_trigger_button(std::uint32_t button);

}
