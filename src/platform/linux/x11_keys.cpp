#include "platform/linux/x11_keys.h"

#include "platform/global_hotkeys.h"

#include <X11/keysym.h>

#include <memory>

namespace tovrelin::platform::linux_x11 {

KeySym keysym_of_key(std::uint16_t key)
{
    switch (key) {
    case key_code::tab: return XK_Tab;
    case key_code::enter: return XK_Return;
    case key_code::escape: return XK_Escape;
    case key_code::space: return XK_space;
    case key_code::left: return XK_Left;
    case key_code::up: return XK_Up;
    case key_code::right: return XK_Right;
    case key_code::down: return XK_Down;
    case key_code::shift: return XK_Shift_L;
    case key_code::control: return XK_Control_L;
    case key_code::alt: return XK_Alt_L;
    case key_code::super: return XK_Super_L;
    default: break;
    }
    if (key >= 'A' && key <= 'Z')
        return XK_a + (key - 'A');
    if (key >= '0' && key <= '9')
        return XK_0 + (key - '0');
    if (key >= key_code::f1 && key <= key_code::f24)
        return XK_F1 + (key - key_code::f1);
    return NoSymbol;
}

std::vector<KeySym> hold_keysyms_of_key(std::uint16_t key)
{
    switch (key) {
    case key_code::shift: return { XK_Shift_L, XK_Shift_R };
    case key_code::control: return { XK_Control_L, XK_Control_R };
    case key_code::alt: return { XK_Alt_L, XK_Alt_R };
    case key_code::super: return { XK_Super_L, XK_Super_R };
    default: break;
    }
    KeySym sym = keysym_of_key(key);
    if (sym == NoSymbol)
        return {};
    return { sym };
}

ModifierMasks read_modifier_masks(Display& display)
{
    ModifierMasks masks;
    std::unique_ptr<XModifierKeymap, decltype(&XFreeModifiermap)> map(XGetModifierMapping(&display), &XFreeModifiermap);
    if (!map)
        return masks;
    // 0 when the key is on no modifier.
    auto mask_of = [&](KeySym sym) -> unsigned {
        KeyCode code = XKeysymToKeycode(&display, sym);
        if (code == 0)
            return 0;
        for (int modifier = 0; modifier < 8; ++modifier) {
            for (int i = 0; i < map->max_keypermod; ++i) {
                if (map->modifiermap[modifier * map->max_keypermod + i] == code)
                    return 1u << modifier;
            }
        }
        return 0u;
    };
    if (unsigned alt = mask_of(XK_Alt_L))
        masks.alt = alt;
    if (unsigned super = mask_of(XK_Super_L))
        masks.super = super;
    masks.num_lock = mask_of(XK_Num_Lock);
    masks.scroll_lock = mask_of(XK_Scroll_Lock);
    return masks;
}

unsigned x_modifiers_of(std::uint32_t flags, ModifierMasks const& masks)
{
    unsigned state = 0;
    if (flags & hotkey_modifier::alt)
        state |= masks.alt;
    if (flags & hotkey_modifier::control)
        state |= ControlMask;
    if (flags & hotkey_modifier::shift)
        state |= ShiftMask;
    if (flags & hotkey_modifier::super)
        state |= masks.super;
    return state;
}

unsigned hotkey_modifier_mask(ModifierMasks const& masks)
{
    return ShiftMask | ControlMask | masks.alt | masks.super;
}

std::vector<unsigned> lock_variants(ModifierMasks const& masks)
{
    std::vector<unsigned> locks { LockMask };
    for (unsigned mask : { masks.num_lock, masks.scroll_lock }) {
        if (mask != 0 && mask != LockMask && (mask & hotkey_modifier_mask(masks)) == 0)
            locks.push_back(mask);
    }
    std::vector<unsigned> variants { 0 };
    for (unsigned lock : locks) {
        std::size_t count = variants.size();
        for (std::size_t i = 0; i < count; ++i)
            variants.push_back(variants[i] | lock);
    }
    return variants;
}

std::optional<std::uint32_t> trigger_button_of_x_button(unsigned x_button)
{
    if (x_button == 2)
        return 2;
    if (x_button >= 8)
        return x_button - 5;
    return std::nullopt;
}

unsigned x_button_of_trigger_button(std::uint32_t button)
{
    if (button <= 2)
        return 2;
    return button + 5;
}

}
