// The AT-SPI field access against a WebKitGTK page, whose fields live in the
// web process; the page's own DOM report is the oracle.
#include "desktop_checks.h"
#include "field_context/field_context.h"
#include "field_context/field_snapshot.h"
#include "platform/linux/linux_desktop.h"
#include "web_page_client.h"

#include <gtest/gtest.h>

using namespace tovrelin;
using namespace tovrelin::field_context;
using tovrelin::test::wait_until;
using tovrelin::test::WebPage;
using tovrelin::test::window_manager_running;

namespace {

// In the DOM's UTF-16 offsets used below it takes two units, so every offset past it is one higher
// than a count of characters.
constexpr char const* smile = "\xF0\x9F\x98\x80";
// A name the field context treats as a browser, so that it reads the page
// address.
constexpr char const* browser_name = "chromium";

// Each test gets its own WebPage and its own desktop; SetUp stops the test before any field is
// touched when the window manager or the page is not up, and the tests reach a field only through
// focus().
class WebFieldAccessTest : public testing::Test {
protected:
    // The name is handed to WebPage; with the default the field context counts the page as a
    // browser and reads its address, while WebPageUnderItsOwnName passes nullopt to show the case
    // outside the browsers.
    explicit WebFieldAccessTest(std::optional<std::string> const& program_name = browser_name)
        : page(program_name)
    {
    }

    void SetUp() override
    {
        ASSERT_TRUE(window_manager_running()) << "the desktop's window manager is not running";
        ASSERT_TRUE(page.started());
    }

    // Focuses the field in the page and waits until the page's window is the
    // foreground one (the field context is read from the foreground window,
    // which a busy window manager activates late) and the accessibility
    // layer shows a focused element with the field's name.
    std::optional<platform::ElementDescription> focus(std::string const& name)
    {
        // The callback lets the page ask for its window to be activated; its result is dropped
        // because the wait below is what checks that the window reached the front.
        EXPECT_TRUE(page.focus(name, [&](std::uint64_t window) { (void)desktop->windows->activate_window(window); })) << name;
        bool in_front = wait_until([&] {
            auto window = desktop->windows->foreground_window();
            // The foreground window counts as the page's only when its owning process is the
            // page's own pid.
            return window && desktop->windows->window_process_id(*window) == static_cast<std::uint32_t>(page.pid());
        });
        EXPECT_TRUE(in_front) << "the page's window never came to the front";
        std::optional<platform::ElementDescription> focused;
        bool seen = wait_until([&] {
            focused = desktop->fields->focused_element(static_cast<std::uint32_t>(page.pid()));
            // The query names the page's pid, yet a matching element must report a different
            // process: the field is expected from the web process, not from the process that owns
            // the window.
            return focused && focused->focused && focused->process_id != static_cast<std::uint32_t>(page.pid());
        });
        // Both waits report with EXPECT and the last reading is returned either way, so a caller's
        // ASSERT_TRUE stops the test only when nothing was read at all.
        EXPECT_TRUE(seen) << "the accessibility layer never showed " << name << " focused in the web process";
        return focused;
    }

    // The DOM's caret and selection, already in UTF-16 units.
    static platform::FieldTextReading oracle_reading(nlohmann::json const& field)
    {
        // Reads the page's JSON report of one field: "text" as UTF-8, "caret" as a number and
        // "selection" as null or a two-element array, so [3, 5] becomes the pair (3, 5) and null
        // leaves the reading's selection empty.
        platform::FieldTextReading reading;
        reading.text = field["text"].get<std::string>();
        reading.caret = field["caret"].get<std::size_t>();
        if (!field["selection"].is_null())
            reading.selection = std::make_pair(field["selection"][0].get<std::size_t>(), field["selection"][1].get<std::size_t>());
        return reading;
    }

    WebPage page;
    // Declared after page, so the desktop is made once the page object exists; both are made again
    // for every test.
    std::shared_ptr<platform::Desktop> desktop = platform::linux_desktop::make_desktop();
};

// One row of the kinds table: the field's name in the page, the role and password flag the
// accessibility layer must report, and the kind name the field context must give.
struct WebKindCase {
    char const* field;
    platform::ElementRole role;
    bool password;
    char const* kind;
};

// Lets GoogleTest print a case by its field name instead of its raw bytes.
void PrintTo(WebKindCase const& value, std::ostream* out)
{
    *out << value.field;
}

class WebFieldKinds : public WebFieldAccessTest, public testing::WithParamInterface<WebKindCase> {};

TEST_P(WebFieldKinds, FocusedElementInTheWebProcessAndItsContext)
{
    auto const& c = GetParam();
    auto focused = focus(c.field);
    ASSERT_TRUE(focused);
    EXPECT_EQ(focused->role, c.role);
    EXPECT_EQ(focused->password, c.password);
    EXPECT_TRUE(focused->editable);
    EXPECT_TRUE(focused->has_text);
    // The element is reached again by its identity.
    auto again = desktop->fields->describe(focused->id);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->id, focused->id);
    // The context is read from the foreground window, which focus() has made the page's.
    auto context = capture_field_context(*desktop);
    ASSERT_TRUE(context);
    EXPECT_EQ(field_kind_name(context->kind), c.kind);
    EXPECT_EQ(context->is_secure, c.password);
    // A password field answers no host, even in a browser.
    EXPECT_EQ(context->url_host, c.password ? std::nullopt : std::optional<std::string>("127.0.0.1"));
}

// All five fields report the Entry role, so only the kind name and the password flag tell them
// apart, and "editable" is expected as "textArea" like "area". The name generator makes each
// instance end in its field name.
INSTANTIATE_TEST_SUITE_P(Cases, WebFieldKinds, testing::Values(WebKindCase { "input", platform::ElementRole::Entry, false, "textField" }, WebKindCase { "area", platform::ElementRole::Entry, false, "textArea" }, WebKindCase { "password", platform::ElementRole::Entry, true, "secure" }, WebKindCase { "search", platform::ElementRole::Entry, false, "search" }, WebKindCase { "editable", platform::ElementRole::Entry, false, "textArea" }),
    [](auto const& param_info) { return std::string(param_info.param.field); });

TEST_F(WebFieldAccessTest, DocumentAddressIsThePageAddress)
{
    auto focused = focus("input");
    ASSERT_TRUE(focused);
    // Unlike url_host, the whole address is compared, against the URL the page reports for itself.
    auto address = page_address(*desktop->fields, *focused);
    ASSERT_TRUE(address);
    EXPECT_EQ(*address, page.report()["url"].get<std::string>());
}

class WebPageUnderItsOwnName : public WebFieldAccessTest {
protected:
    // No program name: the page does not run under a browser's name, so the context has no reason
    // to read its address.
    WebPageUnderItsOwnName()
        : WebFieldAccessTest(std::nullopt)
    {
    }
};

TEST_F(WebPageUnderItsOwnName, NoHostOutsideTheBrowsers)
{
    ASSERT_TRUE(focus("input"));
    auto context = capture_field_context(*desktop);
    ASSERT_TRUE(context);
    // The kind is still found; only the host depends on the program being a browser.
    EXPECT_EQ(field_kind_name(context->kind), "textField");
    EXPECT_EQ(context->url_host, std::nullopt);
}

class WebFieldReads : public WebFieldAccessTest, public testing::WithParamInterface<char const*> {};

TEST_P(WebFieldReads, MatchTheDomWithAnAstralCharacterBeforeTheCaret)
{
    std::string field = GetParam();
    // In UTF-16 units: a at 0, the first smile at 1 to 2, b at 3, c at 4, the second smile at 5 to
    // 6 and d at 7, so the whole text is 8 units long.
    std::string value = std::string("a") + smile + "bc" + smile + "d";
    page.set_text(field, value);
    auto focused = focus(field);
    ASSERT_TRUE(focused);
    // DOM offsets: the smile takes two units.
    for (auto [start, end] : { std::pair { 3, 5 }, std::pair { 4, 4 }, std::pair { 0, 8 } }) {
        // {3, 5} selects "bc", {4, 4} is a bare caret between b and c, and {0, 8} selects
        // everything.
        page.select(field, start, end);
        auto expected = oracle_reading(page.field(field));
        // The oracle must put the caret at the selection's end, otherwise the comparison below
        // would check the wrong position.
        ASSERT_EQ(expected.caret, static_cast<std::size_t>(end)) << page.field(field).dump();
        std::optional<platform::FieldTextReading> read;
        EXPECT_TRUE(wait_until([&] {
            read = desktop->fields->read_text(focused->id);
            // Polled because the accessibility layer can see a new selection later than the DOM;
            // caret and selection must both match in UTF-16 units.
            return read && read->caret == expected.caret && read->selection == expected.selection;
        })) << field
            << " selection " << start << "-" << end << ": read caret " << (read ? read->caret : 0);
        ASSERT_TRUE(read);
        // The text comes back as UTF-8 and must equal the set value byte for byte.
        EXPECT_EQ(read->text, value);
    }
    // Offset 3 is just after "a" and the first smile, so the prefix and suffix below must split
    // the UTF-8 text there, which shows the UTF-16 caret is converted rather than used as a byte
    // index.
    page.select(field, 3, 3);
    ASSERT_TRUE(wait_until([&] {
        auto read = desktop->fields->read_text(focused->id);
        return read && read->caret == 3;
    }));
    auto context = capture_field_context(*desktop);
    ASSERT_TRUE(context);
    EXPECT_EQ(context->prefix, std::string("a") + smile);
    EXPECT_EQ(context->suffix, std::string("bc") + smile + "d");
}

INSTANTIATE_TEST_SUITE_P(Fields, WebFieldReads, testing::Values("input", "area", "editable"));

class WebFieldWrites : public WebFieldAccessTest, public testing::WithParamInterface<char const*> {};

TEST_P(WebFieldWrites, SelectionAndTextAreWrittenInUtf16Offsets)
{
    std::string field = GetParam();
    // In UTF-16 units the smile is 0 to 1 and "Bonjour" runs from 2 to 9, with "jour" at 5 to 9.
    page.set_text(field, std::string(smile) + "Bonjour");
    auto focused = focus(field);
    ASSERT_TRUE(focused);
    // Selecting from 5 over "jour" must give the DOM selection [5, 9]; the same start with "soir",
    // which the field does not hold there, is refused; an empty text at 2 leaves a bare caret just
    // after the smile.
    ASSERT_TRUE(select_field_range(*desktop->fields, focused->id, 5, "jour"));
    EXPECT_TRUE(wait_until([&] { return page.field(field)["selection"] == nlohmann::json::array({ 5, 9 }); })) << page.field(field).dump();
    EXPECT_FALSE(select_field_range(*desktop->fields, focused->id, 5, "soir"));
    ASSERT_TRUE(select_field_range(*desktop->fields, focused->id, 2, ""));
    EXPECT_TRUE(wait_until([&] {
        auto state = page.field(field);
        return state["caret"] == 2 && state["selection"].is_null();
    })) << page.field(field).dump();
    // WebKit offers no editable-text interface: replacing the text must fail
    // and leave the field as it was, so that callers type instead.
    std::string replacement = std::string("remplacé ") + smile;
    // Which branch runs depends on what the accessibility layer reported for this field when it
    // was focused.
    if (focused->has_editable_text) {
        ASSERT_TRUE(desktop->fields->set_text(focused->id, replacement));
        EXPECT_TRUE(wait_until([&] { return page.field(field)["text"] == replacement; })) << page.field(field).dump();
    } else {
        EXPECT_FALSE(desktop->fields->set_text(focused->id, replacement));
        EXPECT_EQ(page.field(field)["text"], std::string(smile) + "Bonjour");
    }
}

INSTANTIATE_TEST_SUITE_P(Fields, WebFieldWrites, testing::Values("input", "area", "editable"));

class WebTyping : public WebFieldAccessTest, public testing::WithParamInterface<char const*> {};

TEST_P(WebTyping, TextLandsExactly)
{
    std::string field = GetParam();
    // Mixes ASCII, accented Latin letters, a character outside Latin-1 and one that needs two
    // UTF-16 units, so each kind of character must come through typing exactly.
    std::string typed = std::string("Bonjour éàç€ ") + smile;
    page.set_text(field, "");
    ASSERT_TRUE(focus(field));
    // A modifier still held from earlier would change what the typed keys produce.
    desktop->keyboard->release_held_modifiers();
    ASSERT_TRUE(desktop->keyboard->type_text(typed));
    EXPECT_TRUE(wait_until([&] { return page.field(field)["text"] == typed; })) << page.field(field).dump();
}

// Typing is checked on the text input and the editable element only.
INSTANTIATE_TEST_SUITE_P(Fields, WebTyping, testing::Values("input", "editable"));

}
