#pragma once

#include "platform/desktop.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tovrelin::test {

// A desktop simulated in memory, behind the platform interfaces: windows of
// processes, fields with text, caret and selection, a keyboard that types
// into the focused field, and a clipboard with owners and sequence numbers.
// Tests set the scene, provoke the failures the real desktop cannot be made
// to produce, and read back what happened.
struct FakeField {
    platform::ElementDescription description;
    platform::WindowId window = 0;
    std::string text;
    // UTF-16 offsets.
    std::size_t caret = 0;
    std::optional<std::pair<std::size_t, std::size_t>> selection;
    // Whether typed keys and pastes reach it (a widget without text access
    // still takes keys).
    bool takes_input = true;
    // What a password field's text reads as.
    bool readable = true;
};

struct FakeWindow {
    std::string title;
    std::uint32_t process_id = 0;
    // The window the process asks the clipboard from.
    std::uint64_t requestor = 0;
    std::string focused_path;
    // How the accessibility layer answers for the window's process when no
    // field of it is focused.
    platform::FocusAnswer without_focus = platform::FocusAnswer::NoneFocused;
};

struct FakeClipboardState {
    std::vector<platform::ClipboardItem> items;
    // Who owns it: "us", another program's name, or empty for nobody.
    std::string owner;
    platform::ClipboardSequence sequence = 1;
    bool savable = true;
    std::vector<std::uint64_t> served;
    std::optional<platform::ClipboardText> ours;
};

class FakeDesktop {
public:
    FakeDesktop();

    platform::Desktop& desktop() { return *m_desktop; }

    // The scene.
    platform::WindowId add_window(std::string title, std::uint32_t process_id);
    platform::ElementId add_field(platform::WindowId window, std::string name, std::string text = {});
    FakeField& field(platform::ElementId const& id);
    FakeField& field(std::string const& name);
    void focus(platform::WindowId window, platform::ElementId const& element);
    void activate(std::optional<platform::WindowId> window);
    std::optional<platform::WindowId> foreground;

    // Another program puts a text on the clipboard.
    void other_program_copies(std::string const& text, std::string owner = "other");
    // The text on the clipboard now (UTF8_STRING), if any.
    std::optional<std::string> clipboard_text() const;

    // What happened.
    std::vector<std::string> typed;
    int enter_presses = 0;
    int backspaces = 0;
    int paste_chords = 0;
    int modifier_releases = 0;
    std::vector<std::chrono::milliseconds> pauses;
    int set_text_calls = 0;

    // Failures and behaviours to provoke.
    bool typing_fails = false;
    bool keys_fail = false;
    bool chord_fails = false;
    bool clipboard_write_fails = false;
    bool select_fails = false;
    // The selection is answered as made but only the caret moves.
    bool selection_not_shown = false;
    bool set_text_fails = false;
    // The target reads the clipboard when it handles the chord.
    bool paste_reads_clipboard = true;
    // The target asks for the clipboard (and the text lands) only at this
    // pause after the chord, reading whatever the clipboard holds then, as
    // an X client does when it gets round to the paste.
    int paste_read_after_pauses = 0;
    // Typed keys reach the field only once the pauses since they were sent
    // add up to this, as a toolkit that handles them over time.
    std::chrono::milliseconds typed_keys_handled_after { 0 };
    // Typed keys reach the field one UTF-16 unit per this much pause time,
    // as a toolkit slowed by a long text; after `typed_keys_stall_after`
    // units, when set, no more of them do (a program that stopped).
    std::chrono::milliseconds typed_key_pace { 0 };
    std::optional<std::size_t> typed_keys_stall_after;
    // What the target's last paste read.
    std::optional<std::string> last_paste_read;
    // Runs once a snapshot has read the clipboard, before it answers.
    std::function<void()> on_snapshot;
    // Runs at each pause, after it is recorded.
    std::function<void(std::chrono::milliseconds)> on_pause;

    FakeClipboardState clipboard;
    std::map<platform::WindowId, FakeWindow> windows;
    std::vector<FakeField> fields;

    void pause(std::chrono::milliseconds duration);
    // A clock that only the pauses move.
    std::chrono::steady_clock::time_point now() const { return std::chrono::steady_clock::time_point {} + m_paused; }

    // Used by the interface doubles.
    FakeField* focused_field();
    void type_into_focus(std::string const& text);
    void receive_typed_keys(std::string const& text);
    void paste_into_focus();

private:
    std::unique_ptr<platform::Desktop> m_desktop;
    void read_paste();
    bool m_paste_pending = false;
    int m_pauses_until_paste = 0;
    bool m_keys_pending = false;
    std::string m_pending_keys;
    std::chrono::milliseconds m_keys_left { 0 };
    std::u16string m_paced_keys;
    std::size_t m_paced_landed = 0;
    std::chrono::milliseconds m_paced_for { 0 };
    std::chrono::milliseconds m_paused { 0 };
    platform::WindowId m_next_window = 0x400001;
};

}
