// GoogleTest first: Xlib defines macros (None, Bool…) that clash with it.
#include <gtest/gtest.h>

#include "platform/global_hotkeys.h"
#include "platform/linux/x11_keys.h"

#include <X11/keysym.h>

using namespace tovrelin::platform;
using namespace tovrelin::platform::linux_x11;

namespace {

TEST(X11Keys, MouseTriggerButtonsMapToXButtonsAndBack)
{
    std::pair<std::uint32_t, unsigned> const pairs[] = { { 2, 2 }, { 3, 8 }, { 4, 9 }, { 5, 10 }, { 31, 36 } };
    for (auto [button, x_button] : pairs) {
        EXPECT_EQ(x_button_of_trigger_button(button), x_button);
        EXPECT_EQ(trigger_button_of_x_button(x_button), button);
    }
    // Left, right and the wheel are never a trigger.
    for (unsigned x_button : { 1u, 3u, 4u, 5u, 6u, 7u })
        EXPECT_EQ(trigger_button_of_x_button(x_button), std::nullopt) << x_button;
}

TEST(X11Keys, ProgramKeysHaveTheirKeySymbols)
{
    EXPECT_EQ(keysym_of_key('A'), static_cast<KeySym>(XK_a));
    EXPECT_EQ(keysym_of_key('Z'), static_cast<KeySym>(XK_z));
    EXPECT_EQ(keysym_of_key('0'), static_cast<KeySym>(XK_0));
    EXPECT_EQ(keysym_of_key(key_code::f1), static_cast<KeySym>(XK_F1));
    EXPECT_EQ(keysym_of_key(key_code::f24), static_cast<KeySym>(XK_F24));
    EXPECT_EQ(keysym_of_key(key_code::space), static_cast<KeySym>(XK_space));
    EXPECT_EQ(keysym_of_key(key_code::enter), static_cast<KeySym>(XK_Return));
    EXPECT_EQ(keysym_of_key(200), static_cast<KeySym>(NoSymbol));
    EXPECT_EQ(hold_keysyms_of_key(key_code::super), (std::vector<KeySym> { XK_Super_L, XK_Super_R }));
    EXPECT_EQ(hold_keysyms_of_key(key_code::alt), (std::vector<KeySym> { XK_Alt_L, XK_Alt_R }));
}

TEST(X11Keys, AGrabIsMadeForEveryLockKeyCombination)
{
    ModifierMasks masks; // Alt Mod1, NumLock Mod2, Super Mod4, no ScrollLock
    EXPECT_EQ(lock_variants(masks), (std::vector<unsigned> { 0, LockMask, Mod2Mask, LockMask | Mod2Mask }));
    masks.scroll_lock = Mod3Mask;
    EXPECT_EQ(lock_variants(masks).size(), 8u);
    // A lock key sharing a hotkey modifier's bit would turn that modifier off.
    masks.scroll_lock = Mod1Mask;
    EXPECT_EQ(lock_variants(masks).size(), 4u);
    EXPECT_EQ(x_modifiers_of(hotkey_modifier::alt | hotkey_modifier::super | hotkey_modifier::shift, ModifierMasks {}), static_cast<unsigned>(Mod1Mask | Mod4Mask | ShiftMask));
}

}
