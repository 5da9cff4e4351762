// The AT-SPI field access and XTest typing against the GTK field
// application, whose own report of its fields is the oracle.
#include "field_app_client.h"
#include "desktop_checks.h"
#include "field_context/field_context.h"
#include "field_context/field_snapshot.h"
#include "field_context/foreground_target.h"
#include "platform/linux/linux_desktop.h"
#include "text/utf16.h"
#include "text/utf8.h"

#include <gtest/gtest.h>
// After GoogleTest: Xlib's None macro would break its headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

using namespace tovrelin;
using namespace tovrelin::field_context;
using tovrelin::test::FieldApp;
using tovrelin::test::wait_until;
using tovrelin::test::window_manager_running;

namespace {

// An astral character: one code point that takes two UTF-16 units, so code-point and UTF-16
// offsets differ after it.
constexpr char const* smile = "\xF0\x9F\x98\x80";

// Each test gets its own running field application and a freshly made Linux desktop. SetUp stops
// the test at once when no window manager runs, because focus() could never succeed without one.
class FieldAccessTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(window_manager_running()) << "the desktop's window manager is not running";
        ASSERT_TRUE(app.started());
    }

    // Focuses the field in the oracle and waits until the accessibility layer
    // shows the same element focused.
    std::optional<platform::ElementDescription> focus(std::string const& name)
    {
        // The oracle supplies the window id and activation goes through the desktop's window API.
        // A failure here is only recorded, and focus() still waits and returns what it saw.
        EXPECT_TRUE(app.focus(name, [&](std::uint64_t window) { (void)desktop->windows->activate_window(window); })) << name;
        std::optional<platform::ElementDescription> focused;
        // Polls, because the accessibility layer can lag behind the oracle. When the wait fails,
        // the last reading is returned, which may be empty or not focused.
        bool seen = wait_until([&] {
            focused = desktop->fields->focused_element(static_cast<std::uint32_t>(app.pid()));
            return focused && focused->focused;
        });
        EXPECT_TRUE(seen) << "the accessibility layer never showed " << name << " focused";
        return focused;
    }

    // The oracle's caret and selection of a field, converted to UTF-16.
    platform::FieldTextReading oracle_reading(std::string const& name)
    {
        auto field = app.field(name);
        platform::FieldTextReading reading;
        reading.text = field["text"].get<std::string>();
        // The oracle counts caret and selection in code points, while platform readings use UTF-16
        // units, so each offset is converted against the field's own text. Example: in "a",
        // astral, "bc", code point 2 is UTF-16 unit 3.
        reading.caret = text::utf16_offset_of_code_point(reading.text, field["caret"].get<std::size_t>());
        if (!field["selection"].is_null())
            reading.selection = std::make_pair(text::utf16_offset_of_code_point(reading.text, field["selection"][0].get<std::size_t>()),
                text::utf16_offset_of_code_point(reading.text, field["selection"][1].get<std::size_t>()));
        return reading;
    }

    FieldApp app;
    // Built by the member initializer, so every fixture instance has a desktop of its own.
    std::shared_ptr<platform::Desktop> desktop = platform::linux_desktop::make_desktop();
};

// The expected element description for one oracle field, and the kind string that field_kind_name
// gives for its context.
struct KindCase {
    char const* field;
    platform::ElementRole role;
    bool password;
    bool editable;
    char const* kind;
};

void PrintTo(KindCase const& value, std::ostream* out)
{
    *out << value.field;
}

class FieldKinds : public FieldAccessTest, public testing::WithParamInterface<KindCase> {};

TEST_P(FieldKinds, FocusedFieldAndItsContext)
{
    auto const& c = GetParam();
    auto focused = focus(c.field);
    ASSERT_TRUE(focused);
    EXPECT_EQ(focused->role, c.role);
    EXPECT_EQ(focused->password, c.password);
    EXPECT_EQ(focused->editable, c.editable);
    EXPECT_EQ(focused->process_id, static_cast<std::uint32_t>(app.pid()));
    auto context = capture_field_context(*desktop);
    ASSERT_TRUE(context);
    EXPECT_EQ(field_kind_name(context->kind), c.kind);
    EXPECT_EQ(context->is_secure, c.password);
    EXPECT_EQ(context->url_host, std::nullopt);
}

// readonly stays a textField though not editable, search comes out as a plain textField, button is
// Other with kind unknown, and only password is secure.
INSTANTIATE_TEST_SUITE_P(Cases, FieldKinds, testing::Values(KindCase { "line", platform::ElementRole::Entry, false, true, "textField" }, KindCase { "area", platform::ElementRole::TextView, false, true, "textArea" }, KindCase { "password", platform::ElementRole::Entry, true, true, "secure" }, KindCase { "readonly", platform::ElementRole::Entry, false, false, "textField" }, KindCase { "search", platform::ElementRole::Entry, false, true, "textField" }, KindCase { "button", platform::ElementRole::Other, false, false, "unknown" }),
    [](auto const& param_info) { return std::string(param_info.param.field); });

TEST_F(FieldAccessTest, ReadsMatchTheOracleWithAnAstralCharacterBeforeTheCaret)
{
    // Six code points and eight UTF-16 units: a, astral, b, c, astral, d.
    std::string value = std::string("a") + smile + "bc" + smile + "d";
    app.set_text("area", value);
    auto focused = focus("area");
    ASSERT_TRUE(focused);
    // Code-point ranges given to the oracle: 2-4 covers "bc", 3-3 is a bare caret between b and c,
    // and 0-6 is the whole text. The platform reading is polled until it matches the converted
    // oracle values.
    for (auto [start, end] : { std::pair { 2, 4 }, std::pair { 3, 3 }, std::pair { 0, 6 } }) {
        app.select("area", start, end);
        auto expected = oracle_reading("area");
        std::optional<platform::FieldTextReading> read;
        ASSERT_TRUE(wait_until([&] {
            read = desktop->fields->read_text(focused->id);
            return read && read->caret == expected.caret && read->selection == expected.selection;
        })) << "selection "
            << start << "-" << end;
        EXPECT_EQ(read->text, value);
    }
    // With the caret at code point 2, right after the first astral character, the snapshot splits
    // there: before is "a" plus that character, and caret 3 is in UTF-16 units.
    app.select("area", 2, 2);
    auto snapshot = read_focused_field(*desktop);
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->text.before, std::string("a") + smile);
    EXPECT_EQ(snapshot->text.caret, 3u);
    // The context gives the same split as UTF-8 prefix and suffix.
    auto context = capture_field_context(*desktop);
    ASSERT_TRUE(context);
    EXPECT_EQ(context->prefix, std::string("a") + smile);
    EXPECT_EQ(context->suffix, std::string("bc") + smile + "d");
}

TEST_F(FieldAccessTest, SelectionAndTextAreWrittenInUtf16Offsets)
{
    std::string value = std::string(smile) + "Bonjour";
    app.set_text("line", value);
    auto focused = focus("line");
    ASSERT_TRUE(focused);
    // The start is a UTF-16 offset paired with the text expected there: unit 5 follows the astral
    // pair and "Bon", so "jour" matches and the oracle shows code points 4 to 8. With "soir" the
    // text does not match and the call returns false.
    ASSERT_TRUE(select_field_range(*desktop->fields, focused->id, 5, "jour"));
    ASSERT_TRUE(wait_until([&] { return app.field("line")["selection"] == nlohmann::json::array({ 4, 8 }); })) << app.field("line").dump();
    EXPECT_FALSE(select_field_range(*desktop->fields, focused->id, 5, "soir"));
    // An empty text at unit 2 puts the caret just after the astral character, at code point 1,
    // with no selection.
    ASSERT_TRUE(select_field_range(*desktop->fields, focused->id, 2, ""));
    ASSERT_TRUE(wait_until([&] { return app.field("line")["caret"] == 1 && app.field("line")["selection"].is_null(); })) << app.field("line").dump();
    ASSERT_TRUE(desktop->fields->set_text(focused->id, "remplacé"));
    EXPECT_TRUE(wait_until([&] { return app.field("line")["text"] == "remplacé"; }));
}

TEST_F(FieldAccessTest, PasswordFieldGivesNoText)
{
    app.set_text("password", "secret");
    ASSERT_TRUE(focus("password"));
    // For a password field the snapshot is flagged, its FieldText is empty, and read_caret_context
    // gives nothing.
    EXPECT_TRUE(is_focused_field_password(*desktop));
    auto snapshot = read_focused_field(*desktop);
    ASSERT_TRUE(snapshot);
    EXPECT_TRUE(snapshot->is_password);
    EXPECT_EQ(snapshot->text, FieldText {});
    EXPECT_FALSE(read_caret_context(*desktop));
}

TEST_F(FieldAccessTest, TargetRecordsTheFocusedElement)
{
    auto focused = focus("line");
    ASSERT_TRUE(focused);
    // Record keeps the focused element's identity with the window, so its object path can be
    // compared with the element focus() saw and with read_focused_element_id.
    auto target = capture_foreground_target(*desktop, FocusedElementCapture::Record);
    ASSERT_TRUE(target);
    EXPECT_EQ(target->title, "Champs de test");
    EXPECT_EQ(target->process_id, static_cast<std::uint32_t>(app.pid()));
    EXPECT_EQ(target->executable, "tovrelin-field-app");
    ASSERT_TRUE(target->element);
    EXPECT_EQ(target->element->object_path, focused->id.object_path);
    EXPECT_EQ(read_focused_element_id(*desktop), target->element);
    // The second argument caps how many ancestors are walked; the chain must be non-empty and no
    // longer than that cap.
    auto parents = desktop->fields->ancestors(focused->id, 63);
    EXPECT_FALSE(parents.empty());
    EXPECT_LE(parents.size(), 63u);
}

struct TypingCase {
    char const* name;
    std::string text;
};

void PrintTo(TypingCase const& value, std::ostream* out)
{
    *out << value.name;
}

class Typing : public FieldAccessTest, public testing::WithParamInterface<TypingCase> {};

TEST_P(Typing, TextLandsExactly)
{
    app.set_text("line", "");
    ASSERT_TRUE(focus("line"));
    // Modifiers are released first, so nothing still held from earlier changes the typed
    // characters.
    desktop->keyboard->release_held_modifiers();
    ASSERT_TRUE(desktop->keyboard->type_text(GetParam().text));
    EXPECT_TRUE(wait_until([&] { return app.field("line")["text"] == GetParam().text; })) << app.field("line").dump();
}

std::string long_text()
{
    std::string text;
    char const* words[] = { "Bonjour", "à", "tous,", "voici", "une", "phrase", "de", "test", "très", "longue." };
    // Appends the ten words in turn until there are at least 200 code points, then cuts to exactly
    // 200. Counting is in code points, not bytes, because "à" and "très" hold two-byte characters.
    for (int i = 0; text::code_point_count(text) < 200; ++i)
        text += std::string(words[i % 10]) + " ";
    return text::first_code_points(text, 200);
}

// More distinct characters outside the keymap than there are spare keys:
// typed in rounds, each round's keys read before they are remapped.
std::string more_characters_than_spare_keys()
{
    // 40 consecutive code points from 0x4E00, with no repeats.
    std::u32string characters;
    for (char32_t c = 0x4E00; c < 0x4E00 + 40; ++c)
        characters += c;
    return text::code_points_to_utf8(characters);
}

INSTANTIATE_TEST_SUITE_P(Cases, Typing, testing::Values(TypingCase { "ascii", "Bonjour" }, TypingCase { "outside_the_keymap", "éàç€" }, TypingCase { "astral", smile },
                                            // Several characters outside the keymap, each typed twice.
                                            TypingCase { "many_outside_the_keymap", "àèìòùâêîôûçœæ€ àèìòùâêîôûçœæ€" }, TypingCase { "more_than_the_spare_keys", more_characters_than_spare_keys() }, TypingCase { "two_hundred_characters", long_text() }),
    [](auto const& param_info) { return std::string(param_info.param.name); });

TEST_F(FieldAccessTest, HeldModifiersAreReleased)
{
    app.set_text("line", "");
    ASSERT_TRUE(focus("line"));
    // Shift held down (as by the user's shortcut): typing would give capitals.
    Display* display = XOpenDisplay(nullptr);
    // Shift is pressed through XTest on this test's own display connection and checked in the
    // server's key map, so the release has to reach the X server.
    KeyCode shift = XKeysymToKeycode(display, XK_Shift_L);
    XTestFakeKeyEvent(display, shift, True, CurrentTime);
    XSync(display, False);
    auto shift_down = [&] {
        char keys[32] = {};
        XQueryKeymap(display, keys);
        // XQueryKeymap fills 32 bytes, one bit per keycode: keycode 50, for example, is bit 2 of
        // byte 6.
        return (keys[shift / 8] & (1 << (shift % 8))) != 0;
    };
    ASSERT_TRUE(shift_down());
    desktop->keyboard->release_held_modifiers();
    EXPECT_FALSE(shift_down());
    XCloseDisplay(display);
    ASSERT_TRUE(desktop->keyboard->type_text("abc"));
    EXPECT_TRUE(wait_until([&] { return app.field("line")["text"] == "abc"; })) << app.field("line").dump();
}

TEST_F(FieldAccessTest, PasteChordAndEnterReachTheField)
{
    app.set_text("line", "");
    ASSERT_TRUE(focus("line"));
    // The clipboard write and the paste chord must insert the text exactly once, since the oracle
    // counts pastes per field; Enter must then count one activation of the line.
    ASSERT_TRUE(desktop->clipboard->write_text({ "collé", std::nullopt, std::nullopt }));
    ASSERT_TRUE(desktop->keyboard->press_paste_chord());
    EXPECT_TRUE(wait_until([&] { return app.field("line")["text"] == "collé"; })) << app.field("line").dump();
    EXPECT_EQ(app.report()["pastes"]["line"], 1);
    ASSERT_TRUE(desktop->keyboard->press_key(platform::NamedKey::Enter));
    EXPECT_TRUE(wait_until([&] { return app.report()["activations"]["line"] == 1; }));
}

}
