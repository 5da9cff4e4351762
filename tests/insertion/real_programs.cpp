/*
 * Starts one real program of the test matrix inside a fresh scratch folder under /tmp, which holds
 * an empty notes file, the test page and, for Firefox only, a profile with preferences, and reads
 * back what that program shows. The constructor writes these files and then builds the command
 * from the program's name. ready and next_field poll the desktop's window and accessibility views
 * until the program's own window is in front with a fitting field focused. shown picks the
 * read-back that matches the ReadBack kind, and the two ends-with checks poll a reader every 2 ms.
 */
#include "real_programs.h"

#include "field_context/field_snapshot.h"
#include "platform/linux/process_ancestry.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace tovrelin::test {

namespace {

namespace fs = std::filesystem;

// Each field reports Enter in the page's title, so that the test sees the
// key reach the page even in a one-line input. The title says "Matrice
// prête" once the first input is the active element of a document that has
// the keyboard focus: before that, a browser just started may still send
// typed keys elsewhere while its accessibility tree already shows the input
// focused.
constexpr char const* page_html = R"(<!doctype html>
<html><head><meta charset="utf-8"><title>Matrice</title></head>
<body>
<input id="line" autofocus size="60">
<textarea id="area" rows="6" cols="60"></textarea>
<script>
const line = document.getElementById("line");
let ready = false;
const markReady = () => {
  if (ready || !document.hasFocus() || document.activeElement !== line) return;
  ready = true;
  document.title = "Matrice prête";
};
window.addEventListener("focus", markReady);
line.addEventListener("focus", markReady);
markReady();
let enters = 0;
for (const field of document.querySelectorAll("input, textarea"))
  field.addEventListener("keydown", (event) => {
    if (event.key === "Enter") document.title = "Entrée " + (++enters) + " " + event.target.id;
  });
</script>
</body></html>
)";

// Firefox without its first-run pages, updates and remote instances.
constexpr char const* firefox_prefs = R"(user_pref("browser.aboutwelcome.enabled", false);
user_pref("browser.shell.checkDefaultBrowser", false);
user_pref("browser.startup.homepage_override.mstone", "ignore");
user_pref("datareporting.policy.dataSubmissionEnabled", false);
user_pref("toolkit.telemetry.reportingpolicy.firstRun", false);
user_pref("trailhead.firstrun.didSeeAboutWelcome", true);
user_pref("app.update.enabled", false);
user_pref("browser.tabs.warnOnClose", false);
user_pref("accessibility.force_disabled", -1);
)";

void write_file(fs::path const& path, std::string const& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// Returns the whole file byte for byte; the terminal's notes file is read anew on every poll.
std::string read_file(std::string const& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Maps the name to an argv; any name other than the first five and "firefox" falls through to the
// Chromium command.
std::vector<std::string> command_of(RealProgram const& program, std::string const& folder, std::string const& file)
{
    std::string name = program.name;
    if (name == "gtk3-dialog-entry")
        return { "zenity", "--entry", "--title=Saisie", "--text=Dictée" };
    if (name == "gtk3-editor")
        return { "mousepad", "--disable-server", file };
    if (name == "gtk4-editor")
        return { "env", "GSK_RENDERER=cairo", "gnome-text-editor", "--standalone", file };
    if (name == "qt-editor")
        return { "env", "QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1", "QT_ACCESSIBILITY=1", "featherpad", file };
    // Inside sh -c the file path arrives as $0, so cat replaces the shell and writes each line the
    // terminal sends into the notes file.
    if (name == "terminal")
        return { "xterm", "-geometry", "100x20", "-e", "sh", "-c", "exec cat > \"$0\"", file };
    std::string page = "file://" + folder + "/page.html";
    // --no-remote and --new-instance keep this run in its own process with the profile folder
    // whose user.js the constructor wrote.
    if (name == "firefox")
        return { "env", "GNOME_ACCESSIBILITY=1", "MOZ_CRASHREPORTER_DISABLE=1", "firefox-esr", "--no-remote", "--new-instance", "--profile", folder + "/profile", page };
    return { "env", "ACCESSIBILITY_ENABLED=1", "chromium", "--no-sandbox", "--no-first-run", "--no-default-browser-check", "--disable-gpu", "--password-store=basic",
        "--force-renderer-accessibility", "--user-data-dir=" + folder + "/profile", "--disable-features=Translate,MediaRouter", page };
}

}

std::vector<RealProgram> const& real_programs()
{
    // Built once on first call and returned by reference. The fields are positional: name,
    // read_back, single_line, enter_closes, web_page. The dialog is the only single-line entry
    // that Enter closes, and the two browsers are the only web pages.
    static std::vector<RealProgram> const s_programs {
        { "gtk3-dialog-entry", ReadBack::Output, true, true, false },
        { "gtk3-editor", ReadBack::FieldText },
        { "gtk4-editor", ReadBack::FieldText },
        { "qt-editor", ReadBack::FieldText },
        { "terminal", ReadBack::File },
        { "firefox", ReadBack::FieldText, false, false, true },
        { "chromium", ReadBack::FieldText, false, false, true },
    };
    return s_programs;
}

RunningProgram::RunningProgram(RealProgram const& program)
    : m_program(program)
{
    // mkdtemp replaces the XXXXXX in place, so the pattern must be a writable array; its result is
    // copied into m_folder before the array goes out of scope.
    char pattern[] = "/tmp/tovrelin-matrix-XXXXXX";
    char* made = ::mkdtemp(pattern);
    m_folder = made ? made : "/tmp";
    m_file = m_folder + "/notes.txt";
    // The editors open an existing empty file, and a read before anything is typed gives an empty
    // string.
    write_file(m_file, "");
    write_file(fs::path(m_folder) / "page.html", page_html);
    if (std::string(program.name) == "firefox") {
        fs::create_directories(fs::path(m_folder) / "profile");
        write_file(fs::path(m_folder) / "profile" / "user.js", firefox_prefs);
    }
    // The child starts last, once every file its command names exists.
    m_child = std::make_unique<ChildProcess>(command_of(program, m_folder, m_file));
}

RunningProgram::~RunningProgram()
{
    // The child is released before its folder is removed; the error_code overload keeps a failed
    // removal from throwing out of the destructor.
    m_child.reset();
    std::error_code ignored;
    fs::remove_all(m_folder, ignored);
}

std::uint32_t RunningProgram::process_id() const { return static_cast<std::uint32_t>(m_child->pid()); }

bool RunningProgram::owns(platform::Desktop& desktop, platform::WindowId window)
{
    std::uint32_t process = desktop.windows->window_process_id(window);
    // A process id of 0 means the window's owner is unknown. Ancestry is checked rather than
    // equality, so a window belonging to a process started beneath the launched one (env, or a
    // browser's child) still counts.
    return process != 0 && platform::linux_proc::descends_from(process, process_id());
}

bool RunningProgram::ready(platform::Desktop& desktop, std::chrono::milliseconds timeout)
{
    // The conditions are tried in order on each poll. For a terminal, its window in front is
    // enough. A web page must also have a title that starts with "Matrice prête" (rfind at 0 tests
    // a prefix). Otherwise the window's focused element must hold editable text.
    return wait_until([&] {
        auto window = desktop.windows->foreground_window();
        if (!window || !owns(desktop, *window))
            return false;
        if (m_program.read_back == ReadBack::File)
            return true;
        if (m_program.web_page && desktop.windows->window_title(*window).rfind("Matrice prête", 0) != 0)
            return false;
        auto focused = desktop.fields->focused_element(desktop.windows->window_process_id(*window));
        return focused && focused->has_text && focused->editable;
    },
        timeout);
}

bool RunningProgram::next_field(platform::Desktop& desktop)
{
    // Records the focused element before Tab. With no window in front, the lookup uses window id
    // 0.
    auto before = desktop.fields->focused_element(desktop.windows->window_process_id(desktop.windows->foreground_window().value_or(0)));
    if (run_program({ "xdotool", "key", "Tab" }).status != 0)
        return false;
    // Succeeds once a multi-line text element has the focus and its id differs from the one
    // focused before. If nothing was focused before, any multi-line text element counts.
    return wait_until([&] {
        auto window = desktop.windows->foreground_window();
        if (!window)
            return false;
        auto now = desktop.fields->focused_element(desktop.windows->window_process_id(*window));
        return now && now->has_text && now->multi_line && (!before || now->id != before->id);
    });
}

std::optional<std::string> RunningProgram::shown(platform::Desktop& desktop)
{
    switch (m_program.read_back) {
    case ReadBack::File:
        return read_file(m_file);
    case ReadBack::Output:
        // The output is read only after the child has exited (a zero-length wait only checks) and
        // is then kept. Before exit this returns nullopt; after it, the cached text is returned
        // without reading again.
        if (!m_output) {
            if (m_child->wait(std::chrono::milliseconds(0)))
                m_output = m_child->read_all(std::chrono::seconds(2));
        }
        return m_output;
    case ReadBack::FieldText:
        return field_text(desktop);
    }
    // Reached only for a read_back value outside the enumerators.
    return std::nullopt;
}

// Returns the text before the caret in the focused element of the foreground window's process, or
// nullopt at the first missing step.
std::optional<std::string> RunningProgram::field_text(platform::Desktop& desktop)
{
    auto window = desktop.windows->foreground_window();
    if (!window)
        return std::nullopt;
    auto focused = desktop.fields->focused_element(desktop.windows->window_process_id(*window));
    if (!focused)
        return std::nullopt;
    auto text = field_context::read_field_text(*desktop.fields, focused->id);
    if (!text)
        return std::nullopt;
    return text->before;
}

template<typename Read>
bool RunningProgram::ends_with_soon(Read read, std::string const& text, std::chrono::milliseconds timeout)
{
    // Both sides go through normalise_line_breaks, so a field that reports its breaks in another
    // form still matches.
    std::string wanted = field_context::normalise_line_breaks(text);
    auto ends_with = [&] {
        auto now = read();
        if (!now)
            return false;
        std::string seen = field_context::normalise_line_breaks(*now);
        // The size test comes first so the offset never wraps. Example: seen "abc\nBonjour" (11
        // bytes), wanted "Bonjour" (7), compared from offset 4.
        return seen.size() >= wanted.size() && seen.compare(seen.size() - wanted.size(), wanted.size(), wanted) == 0;
    };
    // Read every 2 ms: the time it is seen is a figure of the benchmark.
    auto deadline = std::chrono::steady_clock::now() + timeout;
    // The first read happens before any pause, so text that is already there returns at once. The
    // deadline is checked only after a failed read, so a zero timeout still reads once.
    while (!ends_with()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        // 0 s and 2,000,000 ns give 2 ms; a sleep cut short by a signal only makes the next poll
        // come sooner.
        struct timespec pause {
            0, 2'000'000
        };
        nanosleep(&pause, nullptr);
    }
    return true;
}

bool RunningProgram::shows_at_end(platform::Desktop& desktop, std::string const& text, std::chrono::milliseconds timeout)
{
    // Uses the program's own read-back, which for the dialog is its output once it has closed.
    return ends_with_soon([&] { return shown(desktop); }, text, timeout);
}

bool RunningProgram::field_shows_at_end(platform::Desktop& desktop, std::string const& text, std::chrono::milliseconds timeout)
{
    // Always reads the focused field, which works on the dialog's entry while it is still open.
    return ends_with_soon([&] { return field_text(desktop); }, text, timeout);
}

}
