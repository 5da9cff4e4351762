// Insertion into real programs from Debian, each read back by its own means:
// a dialog's output, a terminal's file, or the field's text as the program
// exposes it to the accessibility layer.
#include "field_context/foreground_target.h"
#include "insertion/enter_key.h"
#include "insertion/insertion.h"
#include "platform/linux/linux_desktop.h"
#include "real_programs.h"

#include <gtest/gtest.h>

#include <thread>

using namespace tovrelin;
using namespace tovrelin::insertion;
using namespace std::chrono_literals;
using tovrelin::test::ChildProcess;
using tovrelin::test::ReadBack;
using tovrelin::test::RealProgram;
using tovrelin::test::RunningProgram;

namespace tovrelin::insertion {
void PrintTo(InsertionResult const& result, std::ostream* out) { *out << result.to_json().dump(); }
}

namespace tovrelin::test {
void PrintTo(RealProgram const& program, std::ostream* out) { *out << program.name; }
}

namespace {

std::string clipboard_text() { return test::run_program({ "xclip", "-o", "-selection", "clipboard", "-t", "UTF8_STRING" }).output; }

std::string long_line()
{
    // 300 characters: one accented word, then plain ones, cut between
    // characters.
    std::string line = "Dictée ";
    while (line.size() < 301)
        line += "une phrase assez longue, ";
    return line.substr(0, 301);
}

class RealPrograms : public testing::TestWithParam<RealProgram> {
protected:
    InsertionCode insert(std::string const& text)
    {
        auto target = field_context::capture_foreground_target(*desktop, field_context::FocusedElementCapture::Record);
        EXPECT_TRUE(target.has_value());
        if (!target)
            return InsertionCode::NoTarget;
        auto result = insert_text_into_target(context, { text, RestoreClipboard::Yes, std::nullopt }, target);
        EXPECT_TRUE(result.has_value());
        return result ? result->code : InsertionCode::InsertionUnavailable;
    }

    // Enter through the command after an insertion. A terminal's insertion
    // was never confirmed, so nothing is remembered to press Enter into: it
    // is refused, and the test ends the line by hand.
    void enter(RealProgram const& program)
    {
        auto pressed = press_enter(*desktop, remembered, std::nullopt);
        if (program.read_back == ReadBack::File) {
            ASSERT_FALSE(pressed.has_value());
            EXPECT_EQ(pressed.error().code, "pressEnterTargetChanged");
            ASSERT_TRUE(desktop->keyboard->press_key(platform::NamedKey::Enter));
            return;
        }
        EXPECT_TRUE(pressed.has_value()) << (pressed ? "" : pressed.error().message);
    }

    std::shared_ptr<platform::Desktop> desktop = platform::linux_desktop::make_desktop();
    RememberedTargetSlot remembered;
    InsertionContext context { *desktop, remembered, [](std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); } };
};

// One line typed, a 300-character line, two lines pasted over the user's
// clipboard (put back afterwards), and Enter after an insertion. A program
// that exposes its text confirms each one; a terminal without accessibility
// gets the typed keys and is honestly reported unconfirmed.
TEST_P(RealPrograms, TypedPastedLongAndEnter)
{
    RealProgram const& program = GetParam();
    RunningProgram running(program);
    ASSERT_TRUE(running.ready(*desktop, 60s)) << program.name << " never showed a focused field";
    bool const readable = program.read_back == ReadBack::FieldText;
    InsertionCode const typed = program.read_back == ReadBack::File ? InsertionCode::PasteUnconfirmed : InsertionCode::Inserted;
    std::string entry;

    std::string const line = "Bonjour à tous, ceci est une dictée.";
    EXPECT_EQ(insert(line), typed);
    entry += line;
    if (readable) {
        EXPECT_TRUE(running.shows_at_end(*desktop, line));
    }
    if (!program.enter_closes) {
        // Enter right after a typed insertion: into the same field.
        enter(program);
        if (program.web_page) {
            EXPECT_TRUE(test::wait_until([&] { return desktop->windows->window_title(desktop->windows->foreground_window().value_or(0)).rfind("Entrée 1 line", 0) == 0; }));
        } else if (!program.single_line) {
            EXPECT_TRUE(running.shows_at_end(*desktop, line + "\n"));
        }
        entry += "\n";
    }

    std::string const long_text = long_line();
    EXPECT_EQ(insert(long_text), typed);
    if (readable) {
        EXPECT_TRUE(running.shows_at_end(*desktop, long_text));
    }
    entry += long_text;
    if (program.read_back == ReadBack::File) {
        enter(program);
        EXPECT_TRUE(running.shows_at_end(*desktop, long_text + "\n"));
    }

    if (program.web_page) {
        ASSERT_TRUE(running.next_field(*desktop));
    }
    {
        ChildProcess owner({ TOVRELIN_CLIPBOARD_OWNER, "--target", "UTF8_STRING", "déjà copié" });
        ASSERT_EQ(owner.read_line(), "ready");
        std::string const lines = "Première ligne,\nseconde ligne.";
        // A terminal takes no paste chord of ours: nothing to confirm.
        InsertionCode const pasted = program.read_back == ReadBack::File ? InsertionCode::PasteUnconfirmed : InsertionCode::Pasted;
        EXPECT_EQ(insert(lines), pasted);
        if (readable) {
            EXPECT_TRUE(running.shows_at_end(*desktop, lines));
        }
        if (program.single_line)
            entry += lines;
        EXPECT_EQ(clipboard_text(), "déjà copié");
    }

    if (program.enter_closes) {
        // The dialog prints its entry when Enter closes it.
        enter(program);
        EXPECT_TRUE(running.shows_at_end(*desktop, entry + "\n", 10s));
    }
}

INSTANTIATE_TEST_SUITE_P(Matrix, RealPrograms, testing::ValuesIn(test::real_programs()),
    [](testing::TestParamInfo<RealProgram> const& param_info) {
        std::string name = param_info.param.name;
        for (char& c : name)
            if (c == '-')
                c = '_';
        return name;
    });

}
