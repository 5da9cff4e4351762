// Insertion and live text into the fields of a WebKitGTK page, whose fields
// live in the web process; the page's own DOM report is the oracle.
#include "child_process.h"
#include "field_context/foreground_target.h"
#include "insertion/insertion.h"
#include "live_text/live_text.h"
#include "platform/linux/linux_desktop.h"
#include "web_page_client.h"

#include <gtest/gtest.h>

#include <thread>

using namespace tovrelin;
using namespace tovrelin::insertion;
using namespace std::chrono_literals;
using tovrelin::test::wait_until;
using tovrelin::test::WebPage;

namespace {

std::string clipboard_as(std::string const& target)
{
    return test::run_program({ "xclip", "-o", "-selection", "clipboard", "-t", target }).output;
}

class WebInsertion : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(page.started());
        m_owner = std::make_unique<test::ChildProcess>(std::vector<std::string> { TOVRELIN_CLIPBOARD_OWNER, "--target", "UTF8_STRING", "déjà copié", "--target", "text/html", "<b>déjà</b> copié" });
        ASSERT_EQ(m_owner->read_line(), "ready");
    }

    // Puts the prefix in the field with the caret after it, focused, and
    // waits until the accessibility layer shows the caret there in the web
    // process. A content-editable block shows no trailing space to the
    // accessibility layer (it collapses at the line's end): it starts empty.
    bool prepare(std::string const& field)
    {
        page.set_text(field, prefix(field));
        if (!page.focus(field, [&](std::uint64_t window) { (void)desktop->windows->activate_window(window); }))
            return false;
        int end = static_cast<int>(prefix(field).size());
        page.select(field, end, end);
        auto process = static_cast<std::uint32_t>(page.pid());
        return wait_until([&] {
            auto focused = desktop->fields->focused_element(process);
            if (!focused || !focused->focused || focused->process_id == process)
                return false;
            auto reading = desktop->fields->read_text(focused->id);
            return reading && reading->text == prefix(field) && reading->caret == static_cast<std::size_t>(end);
        });
    }

    static std::string prefix(std::string const& field) { return field == "editable" ? "" : "Note : "; }

    std::string text_of(std::string const& field) { return page.field(field)["text"].get<std::string>(); }

    WebPage page;
    std::shared_ptr<platform::Desktop> desktop = platform::linux_desktop::make_desktop();
    RememberedTargetSlot remembered;
    InsertionContext context { *desktop, remembered, [](std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); } };

private:
    std::unique_ptr<test::ChildProcess> m_owner;
};

struct WebCase {
    char const* field;
    char const* text;
    InsertionCode code;
    // What the page reports when it differs from the text: its report is the
    // block's textContent, where the pasted lines' blocks join without a break.
    char const* reported = nullptr;
};

void PrintTo(WebCase const& value, std::ostream* out)
{
    *out << value.field << " " << insertion_code_name(value.code);
}

class WebInsertions : public WebInsertion, public testing::WithParamInterface<WebCase> {};

TEST_P(WebInsertions, TheTextLandsAtTheCaretAndTheClipboardIsKept)
{
    auto [field, text, code, reported] = GetParam();
    ASSERT_TRUE(prepare(field));
    auto target = field_context::capture_foreground_target(*desktop, field_context::FocusedElementCapture::Record);
    ASSERT_TRUE(target && target->element);
    auto result = insert_text_into_target(context, { text, RestoreClipboard::Yes, std::nullopt }, target);
    ASSERT_TRUE(result);
    EXPECT_EQ(insertion_code_name(result->code), insertion_code_name(code));
    EXPECT_EQ(text_of(field), prefix(field) + (reported ? reported : text));
    EXPECT_EQ(clipboard_as("UTF8_STRING"), "déjà copié");
    EXPECT_EQ(clipboard_as("text/html"), "<b>déjà</b> copié");
}

INSTANTIATE_TEST_SUITE_P(Fields, WebInsertions, testing::Values(WebCase { "input", "à tous, ça va ? 😀", InsertionCode::Inserted }, WebCase { "area", "première ligne\ndeuxième ligne", InsertionCode::Pasted }, WebCase { "editable", "à tous, ça va ? 😀", InsertionCode::Inserted }, WebCase { "editable", "première ligne\ndeuxième ligne", InsertionCode::Pasted, "première lignedeuxième ligne" }),
    [](auto const& param_info) { return std::string(param_info.param.field) + (param_info.param.code == InsertionCode::Pasted ? "Pasted" : "Typed"); });

class WebLiveText : public WebInsertion, public testing::WithParamInterface<char const*> {};

TEST_P(WebLiveText, PartialsRewriteInPlaceAndRollbackRestoresTheField)
{
    std::string field = GetParam();
    ASSERT_TRUE(prepare(field));
    live_text::LiveTextSession session(*desktop);
    ASSERT_TRUE(session.begin());
    for (std::string partial : { "je", "je sui", "je suis là", "jeu 😀" }) {
        ASSERT_TRUE(session.update(partial)) << partial;
        EXPECT_TRUE(wait_until([&] { return text_of(field) == prefix(field) + partial; }, 2s)) << text_of(field);
    }
    ASSERT_TRUE(session.rollback());
    EXPECT_TRUE(wait_until([&] { return text_of(field) == prefix(field); }, 2s)) << text_of(field);
}

INSTANTIATE_TEST_SUITE_P(Fields, WebLiveText, testing::Values("input", "area", "editable"));

}
