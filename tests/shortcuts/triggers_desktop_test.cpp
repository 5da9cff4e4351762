/*
 * Desktop tests that drive the real X11 triggers with XTEST key and button events. A
 * TriggerDesktop runs the commands, an XTestUser plays the input, and an OtherApplication window
 * must be active before each test. Tests register shortcuts or enable watchers with call, play
 * input, then wait for a count of named events and compare their payloads. Helper classes turn
 * lock keys on for a scope, or open a second X connection that grabs a combination to produce
 * conflicts. Both undo their effect in their destructors.
 */
#include "desktop_input.h"

#include "platform/linux/x11_error_trap.h"
#include "platform/linux/x11_keys.h"

using namespace tovrelin;
using namespace tovrelin::test;
using Texts = std::vector<std::string>;

namespace {

Json shortcuts(Json dictation, std::string mode, Json extra = Json::object())
{
    Json payload = { { "dictation", std::move(dictation) }, { "copy", Json::array() }, { "paste", Json::array() }, { "scratchpad", Json::array() },
        { "voiceCommand", Json::array() }, { "transforms", Json::array() }, { "mode", std::move(mode) } };
    // extra's keys overwrite slots after the defaults, such as "copy" or "transforms".
    for (auto& [key, value] : extra.items())
        payload[key] = value;
    return payload;
}

constexpr char const* activated_dictation = R"({"phase":"activated","mode":"toggle","slot":"dictation"})";

class TriggersOnTheDesktop : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(other.wait_until_active(user.display())) << "xmessage never became the active window"; }

    XTestUser user;
    OtherApplication other;
    TriggerDesktop desktop;
};

// Turns a lock key on for the test's length and off again afterwards.
class LockOn {
public:
    LockOn(XTestUser& user, KeySym sym)
        : m_user(user)
        , m_sym(sym)
    {
        // A lock key toggles on each tap, so the constructor turns it on and the destructor turns
        // it off, provided it was off before.
        m_user.tap({ m_sym });
    }
    ~LockOn() { m_user.tap({ m_sym }); }

private:
    XTestUser& m_user;
    KeySym m_sym;
};

TEST_F(TriggersOnTheDesktop, ToggleShortcutsFireOncePerPressWhateverTheLockKeys)
{
    auto answer = desktop.call("register_shortcuts",
        shortcuts({ "Ctrl+Alt+J" }, "toggle", { { "transforms", Json::array({ Json::array({ "transform:t1", "Ctrl+Shift+F9" }) }) } }));
    ASSERT_TRUE(answer) << answer.error().debug();

    user.tap({ XK_Control_L, XK_Alt_L, XK_j });
    ASSERT_TRUE(desktop.wait_for_count("global-shortcut", 1));
    user.tap({ XK_Shift_L, XK_Control_L, XK_F9 });
    ASSERT_TRUE(desktop.wait_for_count("global-shortcut", 2));
    {
        // Num Lock and Caps Lock add modifier bits to the key state; the third event shows the
        // combination still matches with both on.
        LockOn num_lock(user, XK_Num_Lock);
        LockOn caps_lock(user, XK_Caps_Lock);
        user.tap({ XK_Control_L, XK_Alt_L, XK_j });
        ASSERT_TRUE(desktop.wait_for_count("global-shortcut", 3));
    }
    // Held through several auto-repeats: still one press.
    user.press({ XK_Control_L, XK_Alt_L, XK_j });
    // The auto-repeats of J while held must add no events: only the following F9 tap brings the
    // count to five.
    std::this_thread::sleep_for(user.repeat_window(6));
    user.release({ XK_Control_L, XK_Alt_L, XK_j });
    user.tap({ XK_Shift_L, XK_Control_L, XK_F9 });
    ASSERT_TRUE(desktop.wait_for_count("global-shortcut", 5));
    EXPECT_EQ(desktop.payloads("global-shortcut"), (Texts { activated_dictation, R"({"phase":"activated","mode":"toggle","slot":"transform:t1"})", activated_dictation, activated_dictation, R"({"phase":"activated","mode":"toggle","slot":"transform:t1"})" }));
}

TEST_F(TriggersOnTheDesktop, HoldModeReleasesWhenNoKeyOfAnyDictationCombinationIsDown)
{
    // The mode is given as " HOLD " with spaces and capitals, yet the payloads report "hold".
    auto answer = desktop.call("register_shortcuts", shortcuts({ "Ctrl+Alt+J", "Ctrl+Shift+K" }, " HOLD ", { { "copy", Json::array({ "Ctrl+Alt+C" }) } }));
    ASSERT_TRUE(answer) << answer.error().debug();

    user.press({ XK_Control_L, XK_Alt_L, XK_j });
    ASSERT_TRUE(desktop.wait_for_count("global-shortcut", 1));
    std::this_thread::sleep_for(user.repeat_window(4));
    // J and Alt are released while Ctrl stays down.
    user.key(XK_j, false);
    user.key(XK_Alt_L, false);
    // Ctrl belongs to both dictation combinations: the hold goes on. The copy
    // shortcut, pressed meanwhile, shows that the release has been seen.
    user.tap({ XK_Alt_L, XK_c });
    ASSERT_TRUE(desktop.wait_for_count("global-shortcut", 2));
    // Ctrl is the last key down from either dictation combination, so releasing it gives the third
    // event, the released phase.
    user.key(XK_Control_L, false);
    ASSERT_TRUE(desktop.wait_for_count("global-shortcut", 3));
    EXPECT_EQ(desktop.payloads("global-shortcut"), (Texts {
                                                       R"({"phase":"pressed","mode":"hold","slot":"dictation"})",
                                                       R"({"phase":"activated","mode":"hold","slot":"copy"})",
                                                       R"({"phase":"released","mode":"hold","slot":"dictation"})",
                                                   }));
}

// Another X client holds the combination.
class ForeignGrab {
public:
    ForeignGrab(KeySym sym, unsigned modifiers)
        : m_display(XOpenDisplay(nullptr))
        , m_code(XKeysymToKeycode(m_display.get(), sym))
        , m_modifiers(modifiers)
    {
        // X reports a grab conflict asynchronously, so the trap syncs with the server; an empty
        // error list means the grab took hold.
        platform::linux_x11::X11ErrorTrap trap(*m_display);
        XGrabKey(m_display.get(), m_code, m_modifiers, DefaultRootWindow(m_display.get()), False, GrabModeAsync, GrabModeAsync);
        m_grabbed = trap.sync_and_take().empty();
    }
    ~ForeignGrab()
    {
        // Ungrabbing and syncing frees the combination before the connection closes and the next
        // test runs.
        XUngrabKey(m_display.get(), m_code, m_modifiers, DefaultRootWindow(m_display.get()));
        XSync(m_display.get(), False);
    }
    bool grabbed() const { return m_grabbed; }

private:
    DisplayPtr m_display;
    KeyCode m_code;
    unsigned m_modifiers;
    bool m_grabbed = false;
};

TEST_F(TriggersOnTheDesktop, AGrabOfAnotherClientIsTheConflictErrorAndThePreviousShortcutsStillFire)
{
    ASSERT_TRUE(desktop.call("register_shortcuts", shortcuts({ "Ctrl+Alt+J" }, "toggle")));
    ForeignGrab foreign(XK_k, ControlMask | Mod1Mask);
    ASSERT_TRUE(foreign.grabbed());

    // The new set writes the held combination as "Alt+Ctrl+K", so the conflict is found whatever
    // the modifier order in the text.
    auto answer = desktop.call("register_shortcuts", shortcuts({ "Ctrl+Alt+U" }, "toggle", { { "copy", Json::array({ "Alt+Ctrl+K" }) } }));
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), unknown_error("Le raccourci « copy » est déjà utilisé par Linux ou une autre application."));
    // The previous registration stays in effect, and the conflict message is also stored as the
    // status error.
    EXPECT_EQ(desktop.feature.shortcut_status_summary(), "Ctrl+Alt+J (toggle)");
    EXPECT_EQ((**desktop.feature.status().lock()).last_error, answer.error().message);

    // The refused set left nothing behind: its first combination is free.
    ForeignGrab freed(XK_u, ControlMask | Mod1Mask);
    EXPECT_TRUE(freed.grabbed());
    user.tap({ XK_Control_L, XK_Alt_L, XK_j });
    ASSERT_TRUE(desktop.wait_for_count("global-shortcut", 1));
    EXPECT_EQ(desktop.payloads("global-shortcut"), (Texts { activated_dictation }));
}

TEST_F(TriggersOnTheDesktop, ASideButtonEmitsPressedAndReleased)
{
    ASSERT_TRUE(desktop.call("set_mouse_trigger", { { "enabled", true }, { "button", 3 } }));
    using platform::linux_x11::x_button_of_trigger_button;
    // The second side button is not the chosen one; the wheel never is.
    for (unsigned other_button : { x_button_of_trigger_button(4), 4u }) {
        user.button(other_button, true);
        user.button(other_button, false);
    }
    user.button(x_button_of_trigger_button(3), true);
    ASSERT_TRUE(desktop.wait_for_count("mouse-trigger", 1));
    user.button(x_button_of_trigger_button(3), false);
    ASSERT_TRUE(desktop.wait_for_count("mouse-trigger", 2));
    EXPECT_EQ(desktop.payloads("mouse-trigger"), (Texts { R"({"phase":"pressed"})", R"({"phase":"released"})" }));

    // Switching to button 2 replaces the watcher. The test presses X button 2 directly, so it
    // relies on trigger button 2 being X button 2.
    ASSERT_TRUE(desktop.call("set_mouse_trigger", { { "enabled", true }, { "button", 2 } }));
    user.button(2, true);
    user.button(2, false);
    ASSERT_TRUE(desktop.wait_for_count("mouse-trigger", 4));
    ASSERT_TRUE(desktop.call("set_mouse_trigger", { { "enabled", false }, { "button", 2 } }));
}

TEST_F(TriggersOnTheDesktop, EscapeEmitsCommandEscapeOnlyForTheUsersKeyboard)
{
    // The program's own synthesised keys come through XTEST too: a watcher
    // that counts XTEST as injected hears none of them.
    TriggerDesktop program_view(platform::linux_x11::XtestInput::Injected);
    ASSERT_TRUE(desktop.call("set_escape_cancel", { { "active", true } }));
    ASSERT_TRUE(program_view.call("set_escape_cancel", { { "active", true } }));

    user.tap({ XK_Escape });
    ASSERT_TRUE(desktop.wait_for_count("command-escape", 1));
    // Shift+Escape also counts, so a held modifier does not block the cancel.
    user.tap({ XK_Shift_L, XK_Escape });
    ASSERT_TRUE(desktop.wait_for_count("command-escape", 2));
    EXPECT_EQ(desktop.payloads("command-escape"), (Texts { "null", "null" }));
    EXPECT_TRUE(program_view.payloads("command-escape").empty());

    // Off: nothing more, and an Escape from before cannot reach the next watcher.
    ASSERT_TRUE(desktop.call("set_escape_cancel", { { "active", false } }));
    // This Escape arrives while no watcher runs. The fresh watcher started next must not report
    // it, so exactly three events are expected after the next tap.
    user.tap({ XK_Escape });
    ASSERT_TRUE(desktop.call("set_escape_cancel", { { "active", true } }));
    user.tap({ XK_Escape });
    ASSERT_TRUE(desktop.wait_for_count("command-escape", 3));
    EXPECT_EQ(desktop.payloads("command-escape").size(), 3u);
    // None of the starts and stops above recorded an error in the shortcut status.
    EXPECT_EQ((**desktop.feature.status().lock()).last_error, std::nullopt);
}

TEST(DesktopProbe, ReportsTheExtensionsThatTheTriggersNeed)
{
    // Uses no fixture, so it needs no active window or running triggers.
    EXPECT_TRUE(platform::global_hotkeys_available());
}

}
