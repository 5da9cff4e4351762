/*
 * Drives insertion and live text on a real Linux desktop, using the fixture field application's
 * own report as the oracle and a helper program as the owner of the user's clipboard. Each
 * InsertionDesktop test starts the fixture, puts text and html from another program on the
 * clipboard, focuses a field until both the fixture and the accessibility layer agree, and
 * captures the foreground target. It then inserts and compares the result code, the fixture's
 * field text and counters, and what xclip reads for each clipboard target. FieldsWithout wraps the
 * real field access so the parameterized live text test can force each of its three routes. Pauses
 * are real sleeps.
 */
#include "fixture.h"
#include "field_context/foreground_target.h"
#include "insertion/enter_key.h"
#include "insertion/insertion.h"
#include "live_text/live_text.h"
#include "platform/linux/linux_desktop.h"

#include <gtest/gtest.h>

#include <thread>

using namespace tovrelin;
using namespace tovrelin::insertion;
using namespace std::chrono_literals;
using tovrelin::test::ChildProcess;
using tovrelin::test::FieldApp;

namespace tovrelin::insertion {
// Lets gtest print an InsertionResult as its JSON when an EXPECT_EQ fails.
void PrintTo(InsertionResult const& result, std::ostream* out) { *out << result.to_json().dump(); }
}

namespace {

std::string clipboard_as(std::string const& target)
{
    // Only the program's output is kept, so a missing target and an empty text both read as an
    // empty string.
    return test::run_program({ "xclip", "-o", "-selection", "clipboard", "-t", target }).output;
}

// A result carrying neither a title nor a process id, which is what every outcome other than
// TargetChanged is expected to carry here.
InsertionResult plain(InsertionCode code) { return { code, std::nullopt, std::nullopt }; }

class InsertionDesktop : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(app.started());
        // What the user had copied: text and html from another program.
        user_clipboard("--target", "UTF8_STRING", "déjà copié", "--target", "text/html", "<b>déjà</b> copié");
    }

    template<typename... Args>
    void user_clipboard(Args... args)
    {
        // Replacing m_owner lets a test swap in a different clipboard owner after SetUp. The
        // arguments pass through as given: "--target" followed by a type and its text, or
        // "--refuse" followed by a type.
        m_owner = std::make_unique<ChildProcess>(std::vector<std::string> { TOVRELIN_CLIPBOARD_OWNER, args... });
        // Waits for the owner's "ready" line so that it holds the clipboard before the test goes
        // on.
        ASSERT_EQ(m_owner->read_line(), "ready");
    }

    bool focus(std::string const& field, FieldApp& where) { return test::focus_seen(where, *desktop, field); }
    bool focus(std::string const& field) { return focus(field, app); }

    CapturedTarget capture()
    {
        auto target = field_context::capture_foreground_target(*desktop, field_context::FocusedElementCapture::Record);
        EXPECT_TRUE(target && target->element);
        // When capture fails, a default target is returned so the test still reaches its own
        // checks.
        return target.value_or(CapturedTarget {});
    }

    InsertionResult insert(std::string const& text, CapturedTarget const& target, RestoreClipboard restore = RestoreClipboard::Yes)
    {
        auto result = insert_text_into_target(context, { text, restore, std::nullopt }, target);
        EXPECT_TRUE(result.has_value());
        return result ? *result : InsertionResult {};
    }

    std::shared_ptr<platform::Desktop> desktop = platform::linux_desktop::make_desktop();
    RememberedTargetSlot remembered;
    // context keeps a reference to *desktop, so desktop has to be declared before it; the
    // replacement of desktop->fields in LiveTextDesktop also reaches it through this reference.
    InsertionContext context { *desktop, remembered, [](std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); } };
    FieldApp app;

private:
    std::unique_ptr<ChildProcess> m_owner;
};

TEST_F(InsertionDesktop, OneLineIsTypedAndTheClipboardUntouched)
{
    ASSERT_TRUE(focus("line"));
    app.set_text("line", "Bonjour");
    // An empty selection at offset 7 puts the caret at the end of "Bonjour", so the typed text is
    // appended.
    app.select("line", 7, 7);
    auto target = capture();
    EXPECT_EQ(insert(" à tous, ça va ? 😀", target), plain(InsertionCode::Inserted));
    EXPECT_EQ(test::text_of(app, "line"), "Bonjour à tous, ça va ? 😀");
    // A single line is typed, not pasted, so both clipboard targets keep the other program's
    // content.
    EXPECT_EQ(test::count_of(app, "pastes", "line"), 0);
    EXPECT_EQ(clipboard_as("UTF8_STRING"), "déjà copié");
    EXPECT_EQ(clipboard_as("text/html"), "<b>déjà</b> copié");

    // Enter goes to the field the text went to, once.
    ASSERT_TRUE(press_enter(*desktop, remembered, std::nullopt));
    // Enter arrives as an activation of the field, counted by the fixture.
    EXPECT_TRUE(test::wait_until([&] { return test::count_of(app, "activations", "line") == 1; }));
    EXPECT_FALSE(press_enter(*desktop, remembered, std::nullopt));
    EXPECT_EQ(test::count_of(app, "activations", "line"), 1);
}

TEST_F(InsertionDesktop, MultiLineIsPastedAndTheClipboardRestoredByteForByte)
{
    ASSERT_TRUE(focus("area"));
    app.set_text("area", "");
    auto target = capture();
    // Two lines take the paste route; afterwards the text and the html target both read back
    // unchanged.
    EXPECT_EQ(insert("première ligne\ndeuxième ligne", target), plain(InsertionCode::Pasted));
    EXPECT_EQ(test::text_of(app, "area"), "première ligne\ndeuxième ligne");
    EXPECT_EQ(test::count_of(app, "pastes", "area"), 1);
    EXPECT_EQ(clipboard_as("UTF8_STRING"), "déjà copié");
    EXPECT_EQ(clipboard_as("text/html"), "<b>déjà</b> copié");
}

TEST_F(InsertionDesktop, AnotherWindowInFrontIsATargetChange)
{
    ASSERT_TRUE(focus("line"));
    auto target = capture();
    FieldApp other("Autre fenêtre");
    ASSERT_TRUE(other.started());
    ASSERT_TRUE(focus("password", other));
    // The other window is in front, so the result names the captured window's title and the first
    // fixture's process.
    EXPECT_EQ(insert("secret", target), (InsertionResult { InsertionCode::TargetChanged, target.title, static_cast<std::uint32_t>(app.pid()) }));
    EXPECT_FALSE(target.title.empty());
    EXPECT_EQ(clipboard_as("UTF8_STRING"), "secret");
    // The other window's field is a password field: the copy stays out of history.
    EXPECT_EQ(clipboard_as("x-kde-passwordManagerHint"), "secret");
    EXPECT_EQ(test::text_of(other, "password"), "");
}

TEST_F(InsertionDesktop, FocusLostAndSecureFieldRefuseAndLeaveTheText)
{
    ASSERT_TRUE(focus("line"));
    auto target = capture();
    ASSERT_TRUE(focus("area"));
    // A different field in the same window counts as lost focus, not as a target change; the text
    // is left on the clipboard for the user.
    EXPECT_EQ(insert("ailleurs", target), plain(InsertionCode::FocusLost));
    EXPECT_EQ(clipboard_as("UTF8_STRING"), "ailleurs");
    EXPECT_EQ(test::text_of(app, "area"), "");

    ASSERT_TRUE(focus("password"));
    EXPECT_EQ(insert("mot de passe", target), plain(InsertionCode::SecureField));
    EXPECT_EQ(clipboard_as("UTF8_STRING"), "mot de passe");
    EXPECT_EQ(clipboard_as("x-kde-passwordManagerHint"), "secret");
    EXPECT_EQ(test::text_of(app, "password"), "");
}

TEST_F(InsertionDesktop, AFieldWithoutTextAccessIsPastedUnconfirmed)
{
    ASSERT_TRUE(focus("button"));
    auto target = capture();
    // The button takes keys but offers no text to read back, so the paste cannot be verified; the
    // clipboard is still restored.
    EXPECT_EQ(insert("rien à voir", target), plain(InsertionCode::PasteUnconfirmed));
    EXPECT_EQ(clipboard_as("UTF8_STRING"), "déjà copié");
}

TEST_F(InsertionDesktop, AClipboardThatCannotBeSavedIsNotPreservedAndNothingIsSent)
{
    // The owner refuses image/png, so the clipboard cannot be saved whole, and the insertion sends
    // nothing at all instead of losing that content.
    user_clipboard("--target", "UTF8_STRING", "à garder", "--refuse", "image/png");
    ASSERT_TRUE(focus("area"));
    app.set_text("area", "");
    auto target = capture();
    EXPECT_EQ(insert("a\nb", target), plain(InsertionCode::ClipboardNotPreserved));
    EXPECT_EQ(test::text_of(app, "area"), "");
    EXPECT_EQ(clipboard_as("UTF8_STRING"), "à garder");
}

TEST_F(InsertionDesktop, AnotherProgramTakingTheClipboardMeanwhileIsNotOverwritten)
{
    ASSERT_TRUE(focus("button"));
    auto target = capture();
    std::unique_ptr<ChildProcess> newer;
    std::thread other([&] {
        // As soon as the dictated text is on the clipboard, another program copies.
        if (test::wait_until([] { return clipboard_as("UTF8_STRING") == "dicté"; }, 5s)) {
            newer = std::make_unique<ChildProcess>(std::vector<std::string> { TOVRELIN_CLIPBOARD_OWNER, "--target", "UTF8_STRING", "plus récent" });
            (void)newer->read_line();
        }
    });
    EXPECT_EQ(insert("dicté", target), plain(InsertionCode::PasteUnconfirmed));
    // Joined before newer is read, so the thread's assignment is complete by then.
    other.join();
    ASSERT_TRUE(newer);
    // The restore step leaves the newer copy in place instead of putting the old content back.
    EXPECT_EQ(clipboard_as("UTF8_STRING"), "plus récent");
}

// The accessibility layer of a toolkit that offers fewer ways to write a
// field: GTK's fields take every one, so the others are refused here.
class FieldsWithout final : public platform::FieldAccess {
public:
    FieldsWithout(std::unique_ptr<platform::FieldAccess> real, bool value_writes, bool selections)
        : m_real(std::move(real))
        , m_value_writes(value_writes)
        , m_selections(selections)
    {
    }
    std::optional<platform::ElementDescription> focused_element(std::uint32_t process_id) override { return m_real->focused_element(process_id); }
    std::optional<platform::ElementDescription> describe(platform::ElementId const& element) override { return m_real->describe(element); }
    std::optional<platform::FieldTextReading> read_text(platform::ElementId const& element) override { return m_real->read_text(element); }
    Result<void> select_range(platform::ElementId const& element, std::size_t start, std::size_t end) override
    {
        // Refused with an error, as a toolkit without that capability would answer.
        return m_selections ? m_real->select_range(element, start, end) : unknown_error("no selection");
    }
    Result<void> set_text(platform::ElementId const& element, std::string const& text) override
    {
        return m_value_writes ? m_real->set_text(element, text) : unknown_error("no value");
    }
    std::vector<platform::ElementDescription> ancestors(platform::ElementId const& element, std::size_t limit) override { return m_real->ancestors(element, limit); }
    std::optional<std::string> document_address(platform::ElementId const& element) override { return m_real->document_address(element); }

private:
    std::unique_ptr<platform::FieldAccess> m_real;
    bool m_value_writes;
    bool m_selections;
};

// Value uses the real access unchanged; SelectAndType refuses value writes but allows selections;
// Backspaces refuses both, so that text can only be changed by keys.
enum class LiveRoute { Value,
    SelectAndType,
    Backspaces };

struct LiveCase {
    char const* field;
    LiveRoute route;
};

void PrintTo(LiveCase const& value, std::ostream* out)
{
    *out << value.field << (value.route == LiveRoute::Value ? "Value" : value.route == LiveRoute::SelectAndType ? "SelectAndType"
                                                                                                                : "Backspaces");
}

class LiveTextDesktop : public InsertionDesktop, public testing::WithParamInterface<LiveCase> {};

TEST_P(LiveTextDesktop, EveryRouteRewritesInPlaceAndRollbackRestoresTheField)
{
    auto [field, route] = GetParam();
    // The wrapper is installed before focusing, so every later field call, focus_seen's included,
    // goes through it.
    if (route != LiveRoute::Value)
        desktop->fields = std::make_unique<FieldsWithout>(std::move(desktop->fields), false, route == LiveRoute::SelectAndType);
    ASSERT_TRUE(focus(field));
    // Two spaces with the caret between them at offset 6: each partial text is shown as "Avant " +
    // partial + " après".
    app.set_text(field, "Avant  après");
    app.select(field, 6, 6);
    // Waits until the accessibility layer also reports the caret at 6, the offset every expected
    // text below inserts at.
    ASSERT_TRUE(test::wait_until([&] {
        auto reading = desktop->fields->read_text(desktop->fields->focused_element(static_cast<std::uint32_t>(app.pid()))->id);
        return reading && reading->caret == 6;
    }));
    live_text::LiveTextSession session(*desktop);
    ASSERT_TRUE(session.begin());
    // "jeu 😀" is not an extension of "je suis là", so each route must delete as well as add; the
    // emoji takes two UTF-16 units.
    for (auto [partial, shown] : std::vector<std::pair<std::string, std::string>> {
             { "je", "Avant je après" },
             { "je sui", "Avant je sui après" },
             { "je suis là", "Avant je suis là après" },
             { "jeu 😀", "Avant jeu 😀 après" },
         }) {
        ASSERT_TRUE(session.update(partial)) << partial;
        EXPECT_TRUE(test::wait_until([&] { return test::text_of(app, field) == shown; }, 2s)) << test::text_of(app, field);
    }
    // Rollback removes the session's text, leaving the two spaces as they were.
    ASSERT_TRUE(session.rollback());
    EXPECT_TRUE(test::wait_until([&] { return test::text_of(app, field) == "Avant  après"; }, 2s)) << test::text_of(app, field);

    ASSERT_TRUE(session.begin());
    ASSERT_TRUE(session.update("provisoire"));
    ASSERT_TRUE(test::wait_until([&] { return test::text_of(app, field) == "Avant provisoire après"; }, 2s)) << test::text_of(app, field);
    ASSERT_TRUE(session.finalize("Définitif."));
    EXPECT_TRUE(test::wait_until([&] { return test::text_of(app, field) == "Avant Définitif. après"; }, 2s)) << test::text_of(app, field);
}

// Six cases, each route on both the single-line and the multi-line field, named like "lineValue".
INSTANTIATE_TEST_SUITE_P(Fields, LiveTextDesktop, testing::Values(LiveCase { "line", LiveRoute::Value }, LiveCase { "area", LiveRoute::Value }, LiveCase { "line", LiveRoute::SelectAndType }, LiveCase { "area", LiveRoute::SelectAndType }, LiveCase { "line", LiveRoute::Backspaces }, LiveCase { "area", LiveRoute::Backspaces }),
    [](auto const& param_info) {
        auto route = param_info.param.route;
        return std::string(param_info.param.field) + (route == LiveRoute::Value ? "Value" : route == LiveRoute::SelectAndType ? "SelectAndType"
                                                                                                                              : "Backspaces");
    });

TEST_F(InsertionDesktop, LiveTextStopsWhenTheUserMovesAway)
{
    ASSERT_TRUE(focus("line"));
    app.set_text("line", "");
    live_text::LiveTextSession session(*desktop);
    ASSERT_TRUE(session.begin());
    ASSERT_TRUE(session.update("je"));
    ASSERT_TRUE(focus("area"));
    // Once focus has moved, updates are refused, and they stay refused even after focus comes back
    // to the same field.
    EXPECT_EQ(session.update("je suis").error().code, "focusLost");
    ASSERT_TRUE(focus("line"));
    EXPECT_EQ(session.update("je suis là").error().code, "focusLost");
    EXPECT_TRUE(session.rollback());
    // The rollback answers success but leaves the "je" shown before focus moved, and the area was
    // never written.
    EXPECT_EQ(test::text_of(app, "line"), "je");
    EXPECT_EQ(test::text_of(app, "area"), "");
}

}
