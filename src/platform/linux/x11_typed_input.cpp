#include "platform/linux/x11_typed_input.h"

#include "platform/linux/x11_error_trap.h"
#include "text/utf8.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <mutex>
#include <poll.h>
#include <thread>
#include <vector>

namespace tovrelin::platform::linux_x11 {

namespace {

using namespace std::chrono_literals;

// A client looks a key's symbol up when it reads the key, in the keymap of
// that moment, so a spare key may change its symbol only once the focused
// application has read every key sent before. An application that shows
// each key press it reads (by its user time) is waited for, up to this long
// when it is too busy to read; one that shows nothing gets the fixed waits
// below instead.
constexpr auto read_deadline = 5s;
constexpr auto unwatched_remap_settle = 20ms;
constexpr auto unwatched_read_wait = 100ms;

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};

// The keysym of a character: Latin-1 keysyms equal their code point, the
// rest of Unicode lives at 0x01000000 plus the code point; control
// characters that have a key of their own use it.
KeySym keysym_of(char32_t c)
{
    switch (c) {
    case U'\n':
    case U'\r': return XK_Return;
    case U'\t': return XK_Tab;
    case U'\b': return XK_BackSpace;
    default: break;
    }
    if ((c >= 0x20 && c <= 0x7E) || (c >= 0xA0 && c <= 0xFF))
        return c;
    return 0x01000000 | c;
}

// The keys the modifier release looks at, in order; Alt and Super keys arm
// menus and launchers that a lone release would open.
struct ModifierKey {
    KeySym keysym;
    bool arms_on_release;
};
constexpr std::array<ModifierKey, 8> modifier_keys { {
    { XK_Control_L, false },
    { XK_Control_R, false },
    { XK_Shift_L, false },
    { XK_Shift_R, false },
    { XK_Alt_L, true },
    { XK_Alt_R, true },
    { XK_Super_L, true },
    { XK_Super_R, true },
} };

class X11TypedInput final : public TypedInput {
public:
    ~X11TypedInput() override
    {
        std::lock_guard lock(m_mutex);
        if (m_display) {
            wait_until_read(m_display.get());
            unmap_spares();
        }
        m_trap.reset();
        m_display.reset();
    }

    Result<void> type_text(std::string const& utf8) override
    {
        std::lock_guard lock(m_mutex);
        Display* display = connection();
        if (!display)
            return unknown_error("Impossible de joindre le serveur X.");
        std::vector<KeySym> keysyms;
        for (char32_t c : text::utf8_to_code_points(utf8))
            keysyms.push_back(keysym_of(c));
        watch(display, user_time_windows(display));
        Result<void> outcome;
        // Each character outside the keymap keeps its own spare key for the
        // whole text: remapping a key the target has not read yet would make
        // it read the next character instead. Spare keys keep their symbols
        // after the text for the same reason; the least recently used ones
        // are taken for new characters.
        for (std::size_t from = 0; from < keysyms.size() && outcome;) {
            std::size_t to = map_spares_for(display, keysyms, from);
            if (to == from)
                return unknown_error("Aucune touche libre pour saisir ce caractère.");
            for (std::size_t i = from; i < to && outcome; ++i)
                outcome = type_character(display, keysyms[i]);
            from = to;
        }
        auto errors = m_trap->sync_and_take();
        if (outcome && !errors.empty())
            return unknown_error("La saisie a échoué : " + errors.front().describe(*display));
        return outcome;
    }

    Result<void> press_key(NamedKey key) override
    {
        std::lock_guard lock(m_mutex);
        Display* display = connection();
        if (!display)
            return unknown_error("Impossible de joindre le serveur X.");
        KeySym keysym = key == NamedKey::Enter ? XK_Return : XK_BackSpace;
        KeyCode keycode = XKeysymToKeycode(display, keysym);
        if (keycode == 0)
            return unknown_error("Le clavier n’a pas cette touche.");
        watch(display, user_time_windows(display));
        bool sent = XTestFakeKeyEvent(display, keycode, True, CurrentTime) && XTestFakeKeyEvent(display, keycode, False, CurrentTime);
        m_presses_sent += 1;
        auto errors = m_trap->sync_and_take();
        if (!sent || !errors.empty())
            return unknown_error("La touche n’a pas pu être envoyée.");
        return {};
    }

    Result<void> press_paste_chord() override
    {
        std::lock_guard lock(m_mutex);
        Display* display = connection();
        if (!display)
            return unknown_error("Impossible de joindre le serveur X.");
        KeyCode control = XKeysymToKeycode(display, XK_Control_L);
        KeyCode v = XKeysymToKeycode(display, XK_v);
        if (control == 0 || v == 0)
            return unknown_error("Le clavier n’a pas les touches du collage.");
        watch(display, user_time_windows(display));
        bool sent = XTestFakeKeyEvent(display, control, True, CurrentTime) && XTestFakeKeyEvent(display, v, True, CurrentTime)
            && XTestFakeKeyEvent(display, v, False, CurrentTime) && XTestFakeKeyEvent(display, control, False, CurrentTime);
        m_presses_sent += 2;
        auto errors = m_trap->sync_and_take();
        if (!sent || !errors.empty())
            return unknown_error("Le raccourci de collage n’a pas pu être envoyé.");
        return {};
    }

    void release_held_modifiers() override
    {
        std::lock_guard lock(m_mutex);
        Display* display = connection();
        if (!display)
            return;
        char keys[32] = {};
        XQueryKeymap(display, keys);
        auto is_down = [&](KeyCode keycode) { return keycode != 0 && (keys[keycode / 8] & (1 << (keycode % 8))) != 0; };
        std::vector<KeyCode> held;
        bool armed = false;
        for (auto const& modifier : modifier_keys) {
            KeyCode keycode = XKeysymToKeycode(display, modifier.keysym);
            if (is_down(keycode) && std::find(held.begin(), held.end(), keycode) == held.end()) {
                held.push_back(keycode);
                armed = armed || modifier.arms_on_release;
            }
        }
        if (held.empty())
            return;
        // A key without a symbol in between disarms the Alt and Super
        // releases, as an unassigned key does on other systems.
        if (armed && find_spare_keycodes(display)) {
            watch(display, user_time_windows(display));
            XTestFakeKeyEvent(display, m_blank_keycode, True, CurrentTime);
            XTestFakeKeyEvent(display, m_blank_keycode, False, CurrentTime);
            m_presses_sent += 1;
        }
        for (KeyCode keycode : held)
            XTestFakeKeyEvent(display, keycode, False, CurrentTime);
        m_trap->sync_and_take();
    }

private:
    Display* connection()
    {
        if (m_display)
            return m_display.get();
        Display* display = XOpenDisplay(nullptr);
        if (!display)
            return nullptr;
        int event_base = 0;
        int error_base = 0;
        int major = 0;
        int minor = 0;
        if (!XTestQueryExtension(display, &event_base, &error_base, &major, &minor)) {
            XCloseDisplay(display);
            return nullptr;
        }
        m_display.reset(display);
        m_trap = std::make_unique<X11ErrorTrap>(*display);
        m_user_time = XInternAtom(display, "_NET_WM_USER_TIME", False);
        m_user_time_window = XInternAtom(display, "_NET_WM_USER_TIME_WINDOW", False);
        m_wm_state = XInternAtom(display, "WM_STATE", False);
        return display;
    }

    // The windows on which the focused application may set its user time
    // as it reads each key press: its toplevel and the window the toplevel
    // names for it (a toolkit writes on either, depending on the window
    // manager); empty when it sets none.
    std::vector<Window> user_time_windows(Display* display)
    {
        Window focus = None;
        int revert = 0;
        XGetInputFocus(display, &focus, &revert);
        Window const root = DefaultRootWindow(display);
        std::vector<Window> found;
        for (Window window = focus; window != None && window != PointerRoot && window != root;) {
            if (Window named = window_property(display, window, m_user_time_window, XA_WINDOW)) {
                found.push_back(named);
                found.push_back(window);
            } else if (window_property(display, window, m_user_time, XA_CARDINAL, true)) {
                found.push_back(window);
            }
            if (window_property(display, window, m_wm_state, AnyPropertyType, true))
                break;
            Window parent = None;
            Window tree_root = None;
            Window* children = nullptr;
            unsigned int count = 0;
            if (!XQueryTree(display, window, &tree_root, &parent, &children, &count))
                break;
            if (children)
                XFree(children);
            window = parent;
        }
        std::sort(found.begin(), found.end());
        found.erase(std::unique(found.begin(), found.end()), found.end());
        // A window gone meanwhile is no target.
        if (!m_trap->sync_and_take().empty())
            found.clear();
        return found;
    }

    // The first 32-bit value of a property, or with `presence` 1 when the
    // window has it at all; 0 when it has not.
    static unsigned long window_property(Display* display, Window window, Atom property, Atom type, bool presence = false)
    {
        Atom actual = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, window, property, 0, 1, False, type, &actual, &format, &count, &after, &data) != Success)
            return 0;
        unsigned long value = 0;
        if (actual != None && (presence || (format == 32 && count == 1)))
            value = presence ? 1 : reinterpret_cast<unsigned long*>(data)[0];
        if (data)
            XFree(data);
        return value;
    }

    // Follows the target's user time from now on, before any key is sent to
    // it, so that each count of presses belongs to the application that got
    // them; the keys sent to the one before must be read first.
    void watch(Display* display, std::vector<Window> windows)
    {
        if (windows == m_watched)
            return;
        wait_until_read(display);
        for (Window window : m_watched)
            XSelectInput(display, window, NoEventMask);
        m_watched = std::move(windows);
        for (Window window : m_watched)
            XSelectInput(display, window, PropertyChangeMask | StructureNotifyMask);
        if (!m_trap->sync_and_take().empty())
            m_watched.clear();
    }

    bool watched(Window window) const { return std::find(m_watched.begin(), m_watched.end(), window) != m_watched.end(); }

    // Counts the key presses the watched application has shown it read.
    void take_reads(Display* display)
    {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == PropertyNotify && event.xproperty.atom == m_user_time && watched(event.xproperty.window))
                ++m_presses_read;
            else if (event.type == MappingNotify)
                XRefreshKeyboardMapping(&event.xmapping);
            else if (event.type == DestroyNotify && watched(event.xdestroywindow.window))
                m_watched_gone = true;
        }
    }

    // Until the focused application has read every key press sent so far.
    void wait_until_read(Display* display)
    {
        if (m_presses_sent == 0)
            return;
        if (m_watched.empty()) {
            XSync(display, False);
            std::this_thread::sleep_for(unwatched_read_wait);
        } else {
            XFlush(display);
            auto const deadline = std::chrono::steady_clock::now() + read_deadline;
            for (;;) {
                take_reads(display);
                auto const left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
                if (m_presses_read >= m_presses_sent || m_watched_gone || left.count() <= 0)
                    break;
                pollfd readable { ConnectionNumber(display), POLLIN, 0 };
                poll(&readable, 1, int(left.count()));
            }
            if (m_watched_gone)
                m_watched.clear();
            m_watched_gone = false;
        }
        m_presses_sent = 0;
        m_presses_read = 0;
    }

    struct SpareKey {
        KeyCode keycode = 0;
        KeySym keysym = NoSymbol;
        // What the server has, once the change is sent.
        KeySym mapped = NoSymbol;
        std::uint64_t used = 0;
    };

    SpareKey* spare_with(KeySym keysym)
    {
        for (auto& spare : m_spares)
            if (spare.keysym == keysym)
                return &spare;
        return nullptr;
    }

    bool is_spare(KeyCode keycode) const
    {
        if (keycode == m_blank_keycode)
            return true;
        for (auto const& spare : m_spares)
            if (spare.keycode == keycode)
                return true;
        return false;
    }

    // The keycode and shift level that give the keysym in the keyboard's
    // own map, spare keys left out.
    bool find_in_keymap(Display* display, KeySym keysym, KeyCode& keycode, bool& shifted)
    {
        keycode = XKeysymToKeycode(display, keysym);
        if (keycode == 0 || is_spare(keycode))
            return false;
        for (int level = 0; level < 2; ++level) {
            if (XkbKeycodeToKeysym(display, keycode, 0, level) == keysym) {
                shifted = level == 1;
                return true;
            }
        }
        return false;
    }

    // The keycodes no symbol is bound to: the highest one stays blank (the
    // modifier release's disarming key), the others carry the characters the
    // map lacks.
    bool find_spare_keycodes(Display* display)
    {
        if (m_blank_keycode != 0)
            return true;
        int min_keycode = 0;
        int max_keycode = 0;
        XDisplayKeycodes(display, &min_keycode, &max_keycode);
        int per_keycode = 0;
        KeySym* map = XGetKeyboardMapping(display, static_cast<KeyCode>(min_keycode), max_keycode - min_keycode + 1, &per_keycode);
        if (!map)
            return false;
        // From the top: the highest keycodes are the least likely to be a
        // key someone presses.
        for (int keycode = max_keycode; keycode >= min_keycode; --keycode) {
            bool empty = true;
            for (int i = 0; i < per_keycode && empty; ++i)
                empty = map[(keycode - min_keycode) * per_keycode + i] == NoSymbol;
            if (!empty)
                continue;
            if (m_blank_keycode == 0)
                m_blank_keycode = static_cast<KeyCode>(keycode);
            else
                m_spares.push_back({ static_cast<KeyCode>(keycode), NoSymbol, NoSymbol, 0 });
        }
        XFree(map);
        // In keycode order, for the runs of adjacent keys.
        std::reverse(m_spares.begin(), m_spares.end());
        return m_blank_keycode != 0;
    }

    // Every window-system client reloads its keymap on each change notice:
    // the changed keys go in one request per run of adjacent keycodes.
    void apply_spare_symbols()
    {
        for (std::size_t begin = 0; begin < m_spares.size();) {
            if (m_spares[begin].keysym == m_spares[begin].mapped) {
                ++begin;
                continue;
            }
            std::size_t end = begin + 1;
            while (end < m_spares.size() && m_spares[end].keycode == m_spares[end - 1].keycode + 1 && m_spares[end].keysym != m_spares[end].mapped)
                ++end;
            std::vector<KeySym> symbols;
            for (std::size_t i = begin; i < end; ++i) {
                symbols.push_back(m_spares[i].keysym);
                symbols.push_back(m_spares[i].keysym);
            }
            XChangeKeyboardMapping(m_display.get(), m_spares[begin].keycode, 2, symbols.data(), static_cast<int>(end - begin));
            for (std::size_t i = begin; i < end; ++i)
                m_spares[i].mapped = m_spares[i].keysym;
            begin = end;
        }
    }

    void unmap_spares()
    {
        for (auto& spare : m_spares)
            spare.keysym = NoSymbol;
        apply_spare_symbols();
        XSync(m_display.get(), False);
    }

    // Gives every character of keysyms[from…] that the keymap lacks a spare
    // key, as far as the spare keys go without taking one needed earlier in
    // this round; answers where the round ends.
    std::size_t map_spares_for(Display* display, std::vector<KeySym> const& keysyms, std::size_t from)
    {
        std::uint64_t round = ++m_round;
        bool changed = false;
        std::size_t to = from;
        for (; to < keysyms.size(); ++to) {
            KeySym keysym = keysyms[to];
            KeyCode keycode = 0;
            bool shifted = false;
            if (find_in_keymap(display, keysym, keycode, shifted))
                continue;
            if (SpareKey* spare = spare_with(keysym)) {
                spare->used = round;
                continue;
            }
            if (!find_spare_keycodes(display))
                break;
            SpareKey* oldest = nullptr;
            for (auto& spare : m_spares)
                // Among equals the highest keycode, the least likely to be pressed.
                if (spare.used != round && (!oldest || spare.used <= oldest->used))
                    oldest = &spare;
            if (!oldest)
                break;
            oldest->keysym = keysym;
            oldest->used = round;
            changed = true;
        }
        if (changed) {
            wait_until_read(display);
            apply_spare_symbols();
            XSync(display, False);
            // Events come in order, so a watched application reads the
            // keymap change before the keys sent after it.
            if (m_watched.empty())
                std::this_thread::sleep_for(unwatched_remap_settle);
        }
        return to;
    }

    Result<void> type_character(Display* display, KeySym keysym)
    {
        KeyCode keycode = 0;
        bool shifted = false;
        if (SpareKey* spare = spare_with(keysym))
            keycode = spare->keycode;
        else if (!find_in_keymap(display, keysym, keycode, shifted))
            return unknown_error("Aucune touche libre pour saisir ce caractère.");
        KeyCode shift = shifted ? XKeysymToKeycode(display, XK_Shift_L) : 0;
        bool sent = true;
        if (shift)
            sent = sent && XTestFakeKeyEvent(display, shift, True, CurrentTime);
        sent = sent && XTestFakeKeyEvent(display, keycode, True, CurrentTime) && XTestFakeKeyEvent(display, keycode, False, CurrentTime);
        if (shift)
            sent = XTestFakeKeyEvent(display, shift, False, CurrentTime) && sent;
        m_presses_sent += shift ? 2 : 1;
        XFlush(display);
        if (!sent)
            return unknown_error("La saisie a échoué.");
        return {};
    }

    std::mutex m_mutex;
    std::unique_ptr<Display, DisplayCloser> m_display;
    std::unique_ptr<X11ErrorTrap> m_trap;
    KeyCode m_blank_keycode = 0;
    std::vector<SpareKey> m_spares;
    std::uint64_t m_round = 0;
    Atom m_user_time = None;
    Atom m_user_time_window = None;
    Atom m_wm_state = None;
    std::vector<Window> m_watched;
    bool m_watched_gone = false;
    // Key presses sent, and those the watched application has shown it
    // read, since the last wait.
    std::uint64_t m_presses_sent = 0;
    std::uint64_t m_presses_read = 0;
};

}

std::unique_ptr<TypedInput> make_typed_input() { return std::make_unique<X11TypedInput>(); }

}
