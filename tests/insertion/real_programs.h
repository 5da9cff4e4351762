#pragma once

#include "child_process.h"
#include "platform/desktop.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tovrelin::test {

// How a program shows what it received.
enum class ReadBack : std::uint8_t {
    // The focused field's text, through the accessibility layer.
    FieldText = 1,
    // The line a dialog prints when it closes.
    Output,
    // The lines a terminal's program wrote to a file.
    File,
};

// One real program of the matrix, installed from Debian by the set-up.
struct RealProgram {
    char const* name;
    ReadBack read_back;
    // Its field takes one line only.
    bool single_line = false;
    // Enter closes it (a dialog's default button).
    bool enter_closes = false;
    // A page with an input and a textarea: the pasted lines go to the
    // textarea, reached with Tab.
    bool web_page = false;
};

std::vector<RealProgram> const& real_programs();

// One running program on the test desktop, in a scratch folder of its own.
class RunningProgram {
public:
    explicit RunningProgram(RealProgram const& program);
    ~RunningProgram();
    RunningProgram(RunningProgram const&) = delete;
    RunningProgram& operator=(RunningProgram const&) = delete;

    // Waits until its window is in front with a text field focused (or, for
    // a terminal, its window alone). False when it never was.
    bool ready(platform::Desktop& desktop, std::chrono::milliseconds timeout);
    // Moves the focus to the page's second field (Tab) and waits for it.
    bool next_field(platform::Desktop& desktop);

    // What it shows now: the text before the caret of its focused field,
    // the file's contents, or (once it closed) its output.
    std::optional<std::string> shown(platform::Desktop& desktop);
    // Waits until what it shows ends with `text`.
    bool shows_at_end(platform::Desktop& desktop, std::string const& text, std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // The same through the focused field's text, whatever the program's own
    // means (a dialog's entry before it closes).
    bool field_shows_at_end(platform::Desktop& desktop, std::string const& text, std::chrono::milliseconds timeout);

    RealProgram const& program() const { return m_program; }
    std::uint32_t process_id() const;

private:
    bool owns(platform::Desktop& desktop, platform::WindowId window);
    std::optional<std::string> field_text(platform::Desktop& desktop);
    template<typename Read>
    bool ends_with_soon(Read read, std::string const& text, std::chrono::milliseconds timeout);

    RealProgram m_program;
    std::string m_folder;
    std::string m_file;
    std::unique_ptr<ChildProcess> m_child;
    std::optional<std::string> m_output;
};

}
