// The foreground target against the real window manager, with a window of
// our own whose title and process the test knows.
#include "child_process.h"
#include "field_context/foreground_target.h"
#include "platform/linux/linux_desktop.h"
#include "text/utf16.h"

#include <gtest/gtest.h>
// After GoogleTest: Xlib's None macro would break its headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <utility>

using namespace tovrelin;
using namespace tovrelin::field_context;
using tovrelin::test::wait_until;

namespace {

// A mapped top-level window with a UTF-8 title on a connection of its own.
class TestWindow {
public:
    // Opens its own display connection, so the window lives and dies with this object apart from
    // the desktop's connection; the class hint is set only when an instance name is given.
    explicit TestWindow(std::string const& title, char const* instance = nullptr, char const* class_name = nullptr)
        : m_display(XOpenDisplay(nullptr))
    {
        m_window = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 10, 10, 200, 100, 0, 0, 0xFFFFFF);
        if (instance) {
            XClassHint hint { const_cast<char*>(instance), const_cast<char*>(class_name) };
            XSetClassHint(m_display, m_window, &hint);
        }
        // The title is written as _NET_WM_NAME in UTF8_STRING with 8-bit elements, so the length
        // passed is the byte count, not the character count.
        Atom utf8 = XInternAtom(m_display, "UTF8_STRING", False);
        XChangeProperty(m_display, m_window, XInternAtom(m_display, "_NET_WM_NAME", False), utf8, 8, PropModeReplace,
            reinterpret_cast<unsigned char const*>(title.data()), static_cast<int>(title.size()));
        XMapWindow(m_display, m_window);
        // XSync makes the server handle the map before the constructor returns, so an activation
        // right after can find the window.
        XSync(m_display, False);
    }
    // Destroying the window also takes it out of the foreground, which
    // NoWindowInFrontGivesNoTarget depends on.
    ~TestWindow()
    {
        XDestroyWindow(m_display, m_window);
        XCloseDisplay(m_display);
    }
    std::uint64_t id() const { return m_window; }

private:
    Display* m_display;
    Window m_window;
};

class ForegroundTargetTest : public testing::Test {
protected:
    std::shared_ptr<platform::Desktop> desktop = platform::linux_desktop::make_desktop();

    bool in_front(std::uint64_t window)
    {
        // An empty foreground answer never equals a window id.
        return desktop->windows->foreground_window() == window;
    }
};

TEST_F(ForegroundTargetTest, CapturesTitleProcessAndExecutable)
{
    // 510 ASCII characters followed by a two-unit character and more text, so the title runs past
    // 511 UTF-16 units.
    std::string title = std::string(510, 'T') + "\xF0\x9F\x98\x80 suite";
    TestWindow window(title);
    ASSERT_TRUE(desktop->windows->activate_window(window.id()));
    ASSERT_TRUE(wait_until([&] { return in_front(window.id()); }));

    auto target = capture_foreground_target(*desktop, FocusedElementCapture::Skip);
    ASSERT_TRUE(target);
    EXPECT_EQ(target->window, window.id());
    // The test expects the title cut to 511 UTF-16 units: the 510 'T's kept and the remainder
    // replaced by the single three-byte sequence shown.
    EXPECT_EQ(target->title, std::string(510, 'T') + "\xEF\xBF\xBD");
    EXPECT_EQ(text::utf8_to_utf16(target->title).size(), 511u);
    // The window is created by the test process itself, so the target's process and executable are
    // this test binary's.
    EXPECT_EQ(target->process_id, static_cast<std::uint32_t>(getpid()));
    EXPECT_EQ(target->executable, "field_context_desktop_tests");
    // Skip leaves the focused element unrecorded.
    EXPECT_FALSE(target->element);
    // No class and no desktop entry: the executable names it, never the title.
    auto application = focused_application_of_target(*target);
    EXPECT_EQ(application.name, "field_context_desktop_tests");
}

TEST_F(ForegroundTargetTest, NamesTheApplicationByItsDesktopEntryElseItsClass)
{
    // Under the temporary folder, named by pid so that separate runs do not share it, an
    // applications folder with one desktop entry is made and XDG_DATA_HOME is pointed at it for
    // the lookup.
    auto const home = std::filesystem::temp_directory_path() / ("tovrelin-entries-" + std::to_string(getpid()));
    std::filesystem::create_directories(home / "applications");
    std::ofstream(home / "applications" / "org.example.benchtool.desktop") << "[Desktop Entry]\nType=Application\nName=Banc d'essai\nExec=benchtool %F\n";
    char const* before = std::getenv("XDG_DATA_HOME");
    // Copied before setenv, since the pointer getenv returned need not stay valid once the
    // variable changes.
    std::string const kept = before ? before : "";
    setenv("XDG_DATA_HOME", home.c_str(), 1);

    std::string names[2];
    int i = 0;
    for (auto const& [instance, class_name] : { std::pair { "benchtool", "BenchTool" }, std::pair { "othertool", "OtherTool" } }) {
        // The title looks like a file path with an application name in it; the expected names show
        // the title is not what names the application.
        TestWindow window("/home/user/notes.txt - Banc", instance, class_name);
        ASSERT_TRUE(desktop->windows->activate_window(window.id()));
        ASSERT_TRUE(wait_until([&] { return in_front(window.id()); }));
        auto target = capture_foreground_target(*desktop, FocusedElementCapture::Skip);
        ASSERT_TRUE(target);
        names[i++] = focused_application_of_target(*target).name;
    }
    // The variable is put back, or removed if it was unset, and the folder deleted before the
    // names are compared.
    if (before)
        setenv("XDG_DATA_HOME", kept.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
    std::filesystem::remove_all(home);
    // The entry's id ends with the class; a class no entry knows names itself.
    EXPECT_EQ(names[0], "Banc d'essai");
    EXPECT_EQ(names[1], "OtherTool");
}

TEST_F(ForegroundTargetTest, ActivationMovesTheForeground)
{
    TestWindow first("premier");
    TestWindow second("second");
    ASSERT_TRUE(desktop->windows->activate_window(first.id()));
    ASSERT_TRUE(wait_until([&] { return in_front(first.id()); }));
    // window_title reads back the UTF-8 title the test window set.
    EXPECT_EQ(desktop->windows->window_title(first.id()), "premier");
    ASSERT_TRUE(desktop->windows->activate_window(second.id()));
    ASSERT_TRUE(wait_until([&] { return in_front(second.id()); }));
}

TEST_F(ForegroundTargetTest, NoWindowInFrontGivesNoTarget)
{
    {
        // The inner scope destroys the window once it is in front, leaving nothing in the
        // foreground.
        TestWindow window("éphémère");
        ASSERT_TRUE(desktop->windows->activate_window(window.id()));
        ASSERT_TRUE(wait_until([&] { return in_front(window.id()); }));
    }
    ASSERT_TRUE(wait_until([&] { return !desktop->windows->foreground_window(); }));
    // Even with Record, no foreground window gives no target at all.
    EXPECT_FALSE(capture_foreground_target(*desktop, FocusedElementCapture::Record));
}

TEST_F(ForegroundTargetTest, GoneWindowAndProcessAnswerEmpty)
{
    // By the test's name these ids belong to no live window or process; the queries answer with an
    // empty title, a zero pid and no name instead of failing.
    EXPECT_EQ(desktop->windows->window_title(0x7FFFFF0), "");
    EXPECT_EQ(desktop->windows->window_process_id(0x7FFFFF0), 0u);
    EXPECT_EQ(process_executable_name(*desktop->windows, 0), std::nullopt);
    EXPECT_EQ(process_executable_name(*desktop->windows, 1u << 30), std::nullopt);
}

}
