#include "app/log.h"
#include "platform/linux/x11_keys.h"
#include "platform/linux/x11_trigger_thread.h"
#include "platform/linux/x11_triggers.h"
#include "platform/linux/x11_xinput.h"

#include <X11/XKBlib.h>
#include <X11/extensions/XInput2.h>

#include <algorithm>
#include <map>
#include <set>

namespace tovrelin::platform::linux_x11 {

namespace {

constexpr char const* log_tag = "hotkeys";

struct Grab {
    KeyCode code = 0;
    unsigned modifiers = 0;
};

// Grabs the bindings on the root window and turns key events into presses
// and hold ends. The server is asked for detectable auto-repeat, so a held
// key sends presses without releases in between, which are dropped here.
class HotkeySession final : public X11Session {
public:
    HotkeySession(HotkeySet set, std::shared_ptr<HotkeyEvents> events)
        : m_set(std::move(set))
        , m_events(std::move(events))
    {
    }

    TriggerStartAnswer set_up(Display& display, X11ErrorTrap& trap) override
    {
        Bool supported = False;
        XkbSetDetectableAutoRepeat(&display, True, &supported);
        m_detectable_repeat = supported == True;
        m_masks = read_modifier_masks(display);
        m_root = DefaultRootWindow(&display);
        auto const variants = lock_variants(m_masks);

        for (std::size_t i = 0; i < m_set.bindings.size(); ++i) {
            auto const& binding = m_set.bindings[i];
            KeySym sym = keysym_of_key(binding.main_key);
            KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(&display, sym);
            if (code == 0) {
                ungrab_all(display, trap);
                return { TriggerStartAnswer::Kind::Refused, i, "the keyboard map has no key for key " + std::to_string(binding.main_key) };
            }
            Grab grab { code, x_modifiers_of(binding.modifiers, m_masks) };
            for (unsigned locks : variants)
                XGrabKey(&display, code, grab.modifiers | locks, m_root, False, GrabModeAsync, GrabModeAsync);
            m_grabs.push_back(grab);
            // Another client's grab of the same key is refused with BadAccess,
            // which only arrives after a round trip.
            auto errors = trap.sync_and_take();
            if (!errors.empty()) {
                std::string detail = errors.front().describe(display);
                ungrab_all(display, trap);
                return { TriggerStartAnswer::Kind::Refused, i, detail };
            }
        }

        for (std::uint16_t key : m_set.hold_keys) {
            for (KeySym sym : hold_keysyms_of_key(key)) {
                if (KeyCode code = XKeysymToKeycode(&display, sym))
                    m_hold_codes.push_back(code);
            }
        }
        if (!m_hold_codes.empty()) {
            // Once the grabbed key is up, the grab is over and the other keys
            // of a hold are only seen as raw events.
            m_xinput_opcode = select_raw_events(display, trap, XIAllMasterDevices, { XI_RawKeyRelease });
            if (!m_xinput_opcode)
                log_line(log_tag, "XInput 2 is missing: a hold ends when its main key is released");
        }
        return { TriggerStartAnswer::Kind::Started, 0, {} };
    }

    void handle(Display& display, XEvent& event) override
    {
        switch (event.type) {
        case KeyPress:
            on_press(event.xkey);
            break;
        case KeyRelease:
            if (!m_detectable_repeat && is_repeat(display, event.xkey))
                break;
            m_down.erase(static_cast<KeyCode>(event.xkey.keycode));
            on_release(static_cast<KeyCode>(event.xkey.keycode));
            check_hold(display);
            break;
        case GenericEvent:
            if (m_xinput_opcode && event.xcookie.extension == *m_xinput_opcode && XGetEventData(&display, &event.xcookie)) {
                if (event.xcookie.evtype == XI_RawKeyRelease) {
                    auto const* raw = static_cast<XIRawEvent const*>(event.xcookie.data);
                    m_down.erase(static_cast<KeyCode>(raw->detail));
                    check_hold(display);
                }
                XFreeEventData(&display, &event.xcookie);
            }
            break;
        case MappingNotify:
            XRefreshKeyboardMapping(&event.xmapping);
            break;
        default:
            break;
        }
    }

    void tear_down(Display& display, X11ErrorTrap& trap) override { ungrab_all(display, trap); }

private:
    void on_press(XKeyEvent const& key)
    {
        auto code = static_cast<KeyCode>(key.keycode);
        unsigned modifiers = key.state & hotkey_modifier_mask(m_masks);
        auto found = std::find_if(m_grabs.begin(), m_grabs.end(), [&](Grab const& g) { return g.code == code && g.modifiers == modifiers; });
        // Other keys typed while a grab is active are not ours to track:
        // their releases may go to another window.
        if (found == m_grabs.end())
            return;
        if (!m_down.insert(code).second)
            return; // auto-repeat of a combination already down
        m_watching_hold = !m_hold_codes.empty();
        auto const binding = static_cast<std::size_t>(found - m_grabs.begin());
        m_pressed[code] = binding;
        m_events->combination_pressed(binding);
    }

    // The core release of a grabbed key, which ends the grab it began.
    void on_release(KeyCode code)
    {
        auto pressed = m_pressed.find(code);
        if (pressed == m_pressed.end())
            return;
        std::size_t const binding = pressed->second;
        m_pressed.erase(pressed);
        m_events->combination_released(binding);
    }

    // Without detectable auto-repeat a repeat is a release followed by a
    // press of the same key at the same time; both are dropped.
    static bool is_repeat(Display& display, XKeyEvent const& release)
    {
        if (XEventsQueued(&display, QueuedAfterReading) == 0)
            return false;
        XEvent next;
        XPeekEvent(&display, &next);
        if (next.type != KeyPress || next.xkey.keycode != release.keycode || next.xkey.time != release.time)
            return false;
        XNextEvent(&display, &next);
        return true;
    }

    void check_hold(Display& display)
    {
        if (!m_watching_hold)
            return;
        char keys[32] = {};
        XQueryKeymap(&display, keys);
        for (KeyCode code : m_hold_codes) {
            if (keys[code / 8] & (1 << (code % 8)))
                return;
        }
        m_watching_hold = false;
        m_events->hold_keys_released();
    }

    void ungrab_all(Display& display, X11ErrorTrap& trap)
    {
        auto const variants = lock_variants(m_masks);
        for (auto const& grab : m_grabs) {
            for (unsigned locks : variants)
                XUngrabKey(&display, grab.code, grab.modifiers | locks, m_root);
        }
        m_grabs.clear();
        trap.sync_and_take();
    }

    HotkeySet m_set;
    std::shared_ptr<HotkeyEvents> m_events;
    ModifierMasks m_masks;
    Window m_root = 0;
    bool m_detectable_repeat = false;
    std::vector<Grab> m_grabs;
    std::vector<KeyCode> m_hold_codes;
    std::set<KeyCode> m_down;
    // The binding each grabbed key that is down was pressed for.
    std::map<KeyCode, std::size_t> m_pressed;
    bool m_watching_hold = false;
    std::optional<int> m_xinput_opcode;
};

class X11GlobalHotkeys final : public GlobalHotkeys {
public:
    Result<std::unique_ptr<TriggerThread>, std::string> start(HotkeySet set, std::shared_ptr<HotkeyEvents> events) override
    {
        return start_x11_trigger_thread("tovrelin-hotkey", std::make_unique<HotkeySession>(std::move(set), std::move(events)));
    }
};

}

std::unique_ptr<GlobalHotkeys> make_x11_global_hotkeys()
{
    return std::make_unique<X11GlobalHotkeys>();
}

}
