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
void PrintTo(InsertionResult const& result, std::ostream* out) { *out << result.to_json().dump(); }
}

namespace {

std::string clipboard_as(std::string const& target)
{
    return test::run_program({ "xclip", "-o", "-selection", "clipboard", "-t", target }).output;
}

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
        m_owner = std::make_unique<ChildProcess>(std::vector<std::string> { TOVRELIN_CLIPBOARD_OWNER, args... });
        ASSERT_EQ(m_owner->read_line(), "ready");
    }

    bool focus(std::string const& field, FieldApp& where) { return test::focus_seen(where, *desktop, field); }
    bool focus(std::string const& field) { return focus(field, app); }

    CapturedTarget capture()
    {
        auto target = field_context::capture_foreground_target(*desktop, field_context::FocusedElementCapture::Record);
        EXPECT_TRUE(target && target->element);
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
    InsertionContext context { *desktop, remembered, [](std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); } };
    FieldApp app;

private:
    std::unique_ptr<ChildProcess> m_owner;
};

TEST_F(InsertionDesktop, OneLineIsTypedAndTheClipboardUntouched)
{
    ASSERT_TRUE(focus("line"));
    app.set_text("line", "Bonjour");
    auto target = capture();
    EXPECT_EQ(insert(" à tous, ça va ? 😀", target), plain(InsertionCode::Inserted));
    EXPECT_EQ(test::text_of(app, "line"), "Bonjour à tous, ça va ? 😀");
    EXPECT_EQ(test::count_of(app, "pastes", "line"), 0);
    EXPECT_EQ(clipboard_as("UTF8_STRING"), "déjà copié");
    EXPECT_EQ(clipboard_as("text/html"), "<b>déjà</b> copié");

    // Enter goes to the field the text went to, once.
    ASSERT_TRUE(press_enter(*desktop, remembered, std::nullopt));
    EXPECT_TRUE(test::wait_until([&] { return test::count_of(app, "activations", "line") == 1; }));
    EXPECT_FALSE(press_enter(*desktop, remembered, std::nullopt));
    EXPECT_EQ(test::count_of(app, "activations", "line"), 1);
}

TEST_F(InsertionDesktop, MultiLineIsPastedAndTheClipboardRestoredByteForByte)
{
    ASSERT_TRUE(focus("area"));
    app.set_text("area", "");
    auto target = capture();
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
    EXPECT_EQ(insert("rien à voir", target), plain(InsertionCode::PasteUnconfirmed));
    EXPECT_EQ(clipboard_as("UTF8_STRING"), "déjà copié");
}

TEST_F(InsertionDesktop, AClipboardThatCannotBeSavedIsNotPreservedAndNothingIsSent)
{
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
    other.join();
    ASSERT_TRUE(newer);
    EXPECT_EQ(clipboard_as("UTF8_STRING"), "plus récent");
}

class LiveTextDesktop : public InsertionDesktop, public testing::WithParamInterface<char const*> { };

TEST_P(LiveTextDesktop, EveryRouteRewritesInPlaceAndRollbackRestoresTheField)
{
    std::string field = GetParam();
    ASSERT_TRUE(focus(field));
    app.set_text(field, "Avant  après");
    app.select(field, 6, 6);
    ASSERT_TRUE(test::wait_until([&] {
        auto reading = desktop->fields->read_text(desktop->fields->focused_element(static_cast<std::uint32_t>(app.pid()))->id);
        return reading && reading->caret == 6;
    }));
    live_text::LiveTextSession session(*desktop);
    ASSERT_TRUE(session.begin());
    for (auto [partial, shown] : std::vector<std::pair<std::string, std::string>> {
             { "je", "Avant je après" },
             { "je sui", "Avant je sui après" },
             { "je suis là", "Avant je suis là après" },
             { "jeu 😀", "Avant jeu 😀 après" },
         }) {
        ASSERT_TRUE(session.update(partial)) << partial;
        EXPECT_EQ(test::text_of(app, field), shown);
    }
    ASSERT_TRUE(session.rollback());
    EXPECT_EQ(test::text_of(app, field), "Avant  après");

    ASSERT_TRUE(session.begin());
    ASSERT_TRUE(session.update("provisoire"));
    ASSERT_TRUE(session.finalize("Définitif."));
    EXPECT_EQ(test::text_of(app, field), "Avant Définitif. après");
}

INSTANTIATE_TEST_SUITE_P(Fields, LiveTextDesktop, testing::Values("line", "area"));

TEST_F(InsertionDesktop, LiveTextStopsWhenTheUserMovesAway)
{
    ASSERT_TRUE(focus("line"));
    app.set_text("line", "");
    live_text::LiveTextSession session(*desktop);
    ASSERT_TRUE(session.begin());
    ASSERT_TRUE(session.update("je"));
    ASSERT_TRUE(focus("area"));
    EXPECT_EQ(session.update("je suis").error().code, "focusLost");
    ASSERT_TRUE(focus("line"));
    EXPECT_EQ(session.update("je suis là").error().code, "focusLost");
    EXPECT_TRUE(session.rollback());
    EXPECT_EQ(test::text_of(app, "line"), "je");
    EXPECT_EQ(test::text_of(app, "area"), "");
}

}
