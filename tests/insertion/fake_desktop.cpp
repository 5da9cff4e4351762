/*
 * Simulates a desktop in memory for insertion tests. FakeDesktop holds the windows, fields,
 * clipboard state and counters, and its constructor creates the four platform interfaces, each of
 * which keeps a reference to it and reads or changes that state. Typed keys and pastes either land
 * in the focused field at once or wait until enough pause time or enough pause calls have passed,
 * so pause advances the simulated clock. Caret and selection positions are UTF-16 code units:
 * every edit converts the UTF-8 text to UTF-16, edits it and converts it back. Flags on
 * FakeDesktop make chosen operations fail.
 */
#include "fake_desktop.h"

#include "app/app_error.h"
#include "text/utf16.h"
#include "text/utf8.h"

#include <algorithm>
#include <stdexcept>

namespace tovrelin::test {

namespace {

using platform::ElementId;

class FakeWindowSystem final : public platform::WindowSystem {
public:
    explicit FakeWindowSystem(FakeDesktop& world)
        : m_world(world)
    {
    }
    std::optional<platform::WindowId> foreground_window() override { return m_world.foreground; }
    std::string window_title(platform::WindowId window) override
    {
        auto it = m_world.windows.find(window);
        return it == m_world.windows.end() ? std::string() : it->second.title;
    }
    std::optional<platform::WindowClass> window_class(platform::WindowId window) override
    {
        auto it = m_world.windows.find(window);
        if (it == m_world.windows.end())
            return std::nullopt;
        // Every known window reports the same class.
        return platform::WindowClass { "app", "App" };
    }
    std::uint32_t window_process_id(platform::WindowId window) override
    {
        // Matching the requestor id as well lets a paste requestor, window id + 0x42, map back to
        // its window's process.
        for (auto const& [id, entry] : m_world.windows)
            if (id == window || entry.requestor == window)
                return entry.process_id;
        return 0;
    }
    std::optional<std::string> process_image_path(std::uint32_t process_id) override
    {
        // 0 is what window_process_id answers for an unknown window, and it has no image.
        if (process_id == 0)
            return std::nullopt;
        // The path is made from the id, e.g. 7 gives "/usr/bin/app7".
        return "/usr/bin/app" + std::to_string(process_id);
    }
    Result<void> activate_window(platform::WindowId window) override
    {
        // Accepts any identifier and always succeeds.
        m_world.foreground = window;
        return {};
    }

private:
    FakeDesktop& m_world;
};

class FakeFieldAccess final : public platform::FieldAccess {
public:
    explicit FakeFieldAccess(FakeDesktop& world)
        : m_world(world)
    {
    }
    std::optional<platform::ElementDescription> focused_element(std::uint32_t process_id) override
    {
        // An element is found only for the process of the foreground window, and the copy returned
        // is marked focused.
        if (!m_world.foreground)
            return std::nullopt;
        auto& window = m_world.windows.at(*m_world.foreground);
        if (window.process_id != process_id)
            return std::nullopt;
        FakeField* field = m_world.focused_field();
        if (!field)
            return std::nullopt;
        auto description = field->description;
        description.focused = true;
        return description;
    }
    platform::FocusReading read_focused_element(std::uint32_t process_id) override
    {
        auto element = focused_element(process_id);
        if (element)
            return { platform::FocusAnswer::Found, std::move(element) };
        // With no focused element, the first window of that process in map order gives its
        // without_focus answer; a process with no window at all gets NoneFocused.
        for (auto const& [id, window] : m_world.windows)
            if (window.process_id == process_id)
                return { window.without_focus, std::nullopt };
        return { platform::FocusAnswer::NoneFocused, std::nullopt };
    }
    std::optional<platform::ElementDescription> describe(ElementId const& element) override
    {
        return find(element) ? std::optional(find(element)->description) : std::nullopt;
    }
    std::optional<platform::FieldTextReading> read_text(ElementId const& element) override
    {
        FakeField* field = find(element);
        if (!field || !field->description.has_text)
            return std::nullopt;
        platform::FieldTextReading reading { field->text, field->caret, field->selection };
        // An unreadable field shows one '*' per code point, e.g. "héllo" gives "*****", while the
        // caret and selection stay real.
        if (!field->readable)
            reading.text = std::string(text::code_point_count(field->text), '*');
        return reading;
    }
    Result<void> select_range(ElementId const& element, std::size_t start, std::size_t end) override
    {
        FakeField* field = find(element);
        if (!field || m_world.select_fails || !field->description.has_text)
            return unknown_error("select");
        // The caret moves to the end of the range; an empty range, or selection_not_shown, leaves
        // no selection.
        field->caret = end;
        field->selection = start == end || m_world.selection_not_shown ? std::nullopt : std::optional(std::pair(start, end));
        return {};
    }
    Result<void> set_text(ElementId const& element, std::string const& value) override
    {
        // Counted before any check, so failing calls are counted too.
        ++m_world.set_text_calls;
        FakeField* field = find(element);
        if (!field || m_world.set_text_fails || !field->description.has_editable_text || !field->description.editable)
            return unknown_error("set_text");
        field->text = value;
        // The caret goes to the end in UTF-16 units, e.g. "é😀" gives 3.
        field->caret = text::utf8_to_utf16(value).size();
        field->selection.reset();
        return {};
    }
    std::vector<platform::ElementDescription> ancestors(ElementId const&, std::size_t) override { return {}; }
    std::optional<std::string> document_address(ElementId const&) override { return std::nullopt; }

private:
    // Linear search by id; nullptr when no field matches.
    FakeField* find(ElementId const& element)
    {
        for (auto& field : m_world.fields)
            if (field.description.id == element)
                return &field;
        return nullptr;
    }

    FakeDesktop& m_world;
};

class FakeKeyboard final : public platform::TypedInput {
public:
    explicit FakeKeyboard(FakeDesktop& world)
        : m_world(world)
    {
    }
    Result<void> type_text(std::string const& utf8) override
    {
        if (m_world.typing_fails)
            return unknown_error("typing");
        // Every call is recorded, even one with empty text.
        m_world.typed.push_back(utf8);
        // Typing nothing sends no key: a selection stays as it is.
        if (!utf8.empty())
            m_world.receive_typed_keys(utf8);
        return {};
    }
    Result<void> press_key(platform::NamedKey key) override
    {
        if (m_world.keys_fail)
            return unknown_error("key");
        // Enter is only counted and changes no text; any other key acts as a backspace.
        if (key == platform::NamedKey::Enter) {
            ++m_world.enter_presses;
            return {};
        }
        ++m_world.backspaces;
        FakeField* field = m_world.focused_field();
        if (field && field->takes_input) {
            std::u16string units = text::utf8_to_utf16(field->text);
            if (field->selection) {
                // A selection is deleted whole and the caret goes to its start.
                units.erase(field->selection->first, field->selection->second - field->selection->first);
                field->caret = field->selection->first;
                field->selection.reset();
            } else if (field->caret > 0) {
                // When the unit before the caret is a low surrogate, 0xDC00 to 0xDFFF, two units
                // are removed so an emoji goes whole, e.g. "a😀" with the caret at 3 leaves "a"
                // with the caret at 1.
                std::size_t width = field->caret >= 2 && units[field->caret - 1] >= 0xDC00 && units[field->caret - 1] < 0xE000 ? 2 : 1;
                units.erase(field->caret - width, width);
                field->caret -= width;
            }
            field->text = text::utf16_to_utf8(units);
        }
        return {};
    }
    Result<void> press_paste_chord() override
    {
        if (m_world.chord_fails)
            return unknown_error("chord");
        ++m_world.paste_chords;
        m_world.paste_into_focus();
        return {};
    }
    void release_held_modifiers() override { ++m_world.modifier_releases; }

private:
    FakeDesktop& m_world;
};

class FakeClipboard final : public platform::Clipboard {
public:
    explicit FakeClipboard(FakeDesktop& world)
        : m_world(world)
    {
    }
    Result<platform::ClipboardSequence, std::string> write_text(platform::ClipboardText const& content) override
    {
        auto& state = m_world.clipboard;
        // Refused when the write is set to fail, or when unchanged_since is given and the
        // clipboard has changed since then.
        if (m_world.clipboard_write_fails || (content.unchanged_since && *content.unchanged_since != state.sequence))
            return std::string("held by another party");
        // Replaces every item with UTF8_STRING plus the optional HTML and RTF forms, and with a
        // history hint when history is excluded.
        state.items = { { "UTF8_STRING", "UTF8_STRING", 8, bytes(content.text) } };
        if (content.html)
            state.items.push_back({ "text/html", "text/html", 8, bytes(*content.html) });
        if (content.rtf)
            state.items.push_back({ "text/rtf", "text/rtf", 8, bytes(*content.rtf) });
        if (content.history == platform::ClipboardHistory::Exclude)
            state.items.push_back({ "x-kde-passwordManagerHint", "x-kde-passwordManagerHint", 8, bytes("secret") });
        state.owner = "us";
        state.savable = true;
        state.served.clear();
        state.ours = content;
        // Returns the new sequence, e.g. 4 becomes 5, which restore and conversions_served need to
        // match later.
        return ++state.sequence;
    }
    platform::ClipboardSnapshot snapshot() override
    {
        auto const& state = m_world.clipboard;
        // A clipboard without an owner gives no items and counts as complete; otherwise the
        // snapshot is complete only when the contents are savable.
        platform::ClipboardSnapshot taken { state.owner.empty() ? std::vector<platform::ClipboardItem> {} : state.items, state.owner.empty() || state.savable, state.sequence };
        // Runs after the snapshot is taken, so a test can change the clipboard between snapshot
        // and restore.
        if (m_world.on_snapshot)
            m_world.on_snapshot();
        return taken;
    }
    bool restore(platform::ClipboardSnapshot const& snapshot, platform::ClipboardSequence sequence) override
    {
        auto& state = m_world.clipboard;
        // Refuses an incomplete snapshot, or one whose sequence no longer matches the clipboard's.
        if (!snapshot.complete || sequence != state.sequence)
            return false;
        state.items = snapshot.items;
        // Restoring an empty clipboard leaves it without an owner.
        state.owner = snapshot.items.empty() ? "" : "us";
        state.ours.reset();
        state.served.clear();
        ++state.sequence;
        return true;
    }
    std::optional<platform::ClipboardSequence> sequence() override { return m_world.clipboard.sequence; }
    std::vector<std::uint64_t> conversions_served(platform::ClipboardSequence sequence) override
    {
        auto const& state = m_world.clipboard;
        // Conversions are listed only while the clipboard is ours and still at the given sequence.
        if (state.owner != "us" || sequence != state.sequence)
            return {};
        return state.served;
    }

private:
    static std::vector<std::uint8_t> bytes(std::string const& text) { return { text.begin(), text.end() }; }

    FakeDesktop& m_world;
};

}

FakeDesktop::FakeDesktop()
    : m_desktop(std::make_unique<platform::Desktop>())
{
    m_desktop->windows = std::make_unique<FakeWindowSystem>(*this);
    m_desktop->fields = std::make_unique<FakeFieldAccess>(*this);
    m_desktop->keyboard = std::make_unique<FakeKeyboard>(*this);
    m_desktop->clipboard = std::make_unique<FakeClipboard>(*this);
}

platform::WindowId FakeDesktop::add_window(std::string title, std::uint32_t process_id)
{
    // Window ids are 0x100000 apart and each window's requestor is its id + 0x42; a new window has
    // no focused path.
    platform::WindowId id = m_next_window;
    m_next_window += 0x100000;
    windows[id] = FakeWindow { std::move(title), process_id, id + 0x42, {} };
    return id;
}

platform::ElementId FakeDesktop::add_field(platform::WindowId window, std::string name, std::string text)
{
    FakeField field;
    // The object path ends with the name, which field(name) and focus look up; the bus part comes
    // from the window's process id.
    field.description.id = { ":1." + std::to_string(windows.at(window).process_id), "/org/a11y/atspi/accessible/" + name };
    field.description.role = platform::ElementRole::Entry;
    field.description.editable = true;
    field.description.has_text = true;
    field.description.has_editable_text = true;
    field.description.process_id = windows.at(window).process_id;
    field.window = window;
    field.text = std::move(text);
    // The caret starts at the end of the text, in UTF-16 units.
    field.caret = text::utf8_to_utf16(field.text).size();
    fields.push_back(std::move(field));
    return fields.back().description.id;
}

FakeField& FakeDesktop::field(platform::ElementId const& id)
{
    for (auto& candidate : fields)
        if (candidate.description.id == id)
            return candidate;
    // Looking up an unknown field throws logic_error.
    throw std::logic_error("no such field");
}

FakeField& FakeDesktop::field(std::string const& name)
{
    // Matches on the path alone, so the first field with this name in any window wins.
    for (auto& candidate : fields)
        if (candidate.description.id.object_path == "/org/a11y/atspi/accessible/" + name)
            return candidate;
    throw std::logic_error("no such field");
}

void FakeDesktop::focus(platform::WindowId window, platform::ElementId const& element)
{
    windows.at(window).focused_path = element.object_path;
    foreground = window;
}

void FakeDesktop::activate(std::optional<platform::WindowId> window) { foreground = window; }

void FakeDesktop::other_program_copies(std::string const& text, std::string owner)
{
    clipboard.items = { { "UTF8_STRING", "UTF8_STRING", 8, { text.begin(), text.end() } } };
    clipboard.owner = std::move(owner);
    clipboard.savable = true;
    clipboard.served.clear();
    // Clearing ours and bumping the sequence makes a later write_text with an older
    // unchanged_since fail, and makes restore refuse an older sequence.
    clipboard.ours.reset();
    ++clipboard.sequence;
}

std::optional<std::string> FakeDesktop::clipboard_text() const
{
    // Without an owner there is no text, even if items remain.
    if (clipboard.owner.empty())
        return std::nullopt;
    for (auto const& item : clipboard.items)
        if (item.target == "UTF8_STRING")
            return std::string(item.data.begin(), item.data.end());
    return std::nullopt;
}

void FakeDesktop::pause(std::chrono::milliseconds duration)
{
    pauses.push_back(duration);
    m_paused += duration;
    // Paced keys land by elapsed pause time: due = time paused / pace, capped by the key count and
    // by the stall limit, e.g. a 10 ms pace after 25 ms lands 2 units.
    if (m_paced_landed < m_paced_keys.size()) {
        m_paced_for += duration;
        std::size_t due = std::min<std::size_t>(m_paced_keys.size(), static_cast<std::size_t>(m_paced_for / typed_key_pace));
        if (typed_keys_stall_after)
            due = std::min(due, *typed_keys_stall_after);
        if (due > m_paced_landed) {
            type_into_focus(text::utf16_to_utf8(m_paced_keys.substr(m_paced_landed, due - m_paced_landed)));
            m_paced_landed = due;
        }
    }
    if (m_keys_pending) {
        // Deferred keys land together once the total paused time reaches typed_keys_handled_after.
        m_keys_left -= duration;
        if (m_keys_left <= std::chrono::milliseconds(0)) {
            m_keys_pending = false;
            type_into_focus(m_pending_keys);
        }
    }
    // A deferred paste counts pause calls, not their length.
    if (m_paste_pending && --m_pauses_until_paste <= 0) {
        m_paste_pending = false;
        read_paste();
    }
    // Called after every deferred action of this pause has run.
    if (on_pause)
        on_pause(duration);
}

FakeField* FakeDesktop::focused_field()
{
    if (!foreground)
        return nullptr;
    // The focused field is the one in the foreground window whose path matches that window's
    // focused path.
    auto const& path = windows.at(*foreground).focused_path;
    for (auto& candidate : fields)
        if (candidate.window == *foreground && candidate.description.id.object_path == path)
            return &candidate;
    return nullptr;
}

void FakeDesktop::receive_typed_keys(std::string const& input)
{
    // A new call restarts pacing, so units of an earlier call that have not landed yet are
    // dropped.
    if (typed_key_pace > std::chrono::milliseconds(0)) {
        m_paced_keys = text::utf8_to_utf16(input);
        m_paced_landed = 0;
        m_paced_for = std::chrono::milliseconds(0);
        return;
    }
    if (typed_keys_handled_after <= std::chrono::milliseconds(0)) {
        type_into_focus(input);
        return;
    }
    // Deferred keys replace any keys still pending and restart the countdown.
    m_keys_pending = true;
    m_pending_keys = input;
    m_keys_left = typed_keys_handled_after;
}

void FakeDesktop::type_into_focus(std::string const& input)
{
    FakeField* target = focused_field();
    // Input is dropped when no field is focused, when the field takes no input, or when it has
    // editable text but is not editable.
    if (!target || !target->takes_input || (target->description.has_editable_text && !target->description.editable))
        return;
    std::u16string units = text::utf8_to_utf16(target->text);
    // The caret is clamped to the text length, and a selection is replaced by the input.
    std::size_t at = std::min(target->caret, units.size());
    if (target->selection) {
        units.erase(target->selection->first, target->selection->second - target->selection->first);
        at = target->selection->first;
        target->selection.reset();
    }
    std::u16string added = text::utf8_to_utf16(input);
    units.insert(at, added);
    target->caret = at + added.size();
    target->text = text::utf16_to_utf8(units);
}

void FakeDesktop::paste_into_focus()
{
    // Does nothing unless pastes are set to read the clipboard and a window is in the foreground.
    if (!paste_reads_clipboard || !foreground)
        return;
    if (paste_read_after_pauses == 0) {
        read_paste();
    } else {
        m_paste_pending = true;
        m_pauses_until_paste = paste_read_after_pauses;
    }
}

void FakeDesktop::read_paste()
{
    if (!foreground)
        return;
    // The reading window is recorded as served only while the clipboard is ours.
    if (clipboard.owner == "us")
        clipboard.served.push_back(windows.at(*foreground).requestor);
    // Set on every read, even to nullopt, so a test can tell an empty paste from none.
    last_paste_read = clipboard_text();
    if (last_paste_read)
        type_into_focus(*last_paste_read);
}

}
