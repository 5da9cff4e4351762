/*
 * Checks the desktop opener against a throwaway set of XDG folders that SetUp builds. In those
 * folders a shell script is registered as the handler for folders, calendar files or sound
 * settings. The script writes the argument it was started with to a file, and wait_for_handler
 * polls for that file. Each test makes an opener with platform::make_desktop_opener and calls
 * open_path, open_with_default_application or open_first_installed. It then compares the reported
 * outcome and the argument the script received.
 */
#include "platform/opener.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>
#include <vector>

using namespace tovrelin;

namespace {

// A private set of XDG folders with one application, the test's own file
// manager, registered as the default for folders. It writes the URI it was
// given to a file, which the test waits for.
class PrivateDesktopDefaults : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::random_device random;
        // A random suffix keeps concurrent or leftover runs from sharing folders.
        m_root = std::filesystem::temp_directory_path() / ("tovrelin-gio-" + std::to_string(random()));
        std::filesystem::create_directories(m_root / "data" / "applications");
        std::filesystem::create_directories(m_root / "config");
        // "system" stays empty unless know_file_types links into it, and it serves as both
        // XDG_DATA_DIRS and XDG_CONFIG_DIRS, so the host's applications and defaults stay out of
        // sight.
        std::filesystem::create_directories(m_root / "system");
        m_handler = m_root / "file-manager";
        // $0 is the script's own path, so the result lands in m_handler + ".out"; writing to .tmp
        // and renaming means the .out file only appears once it is complete, and wait_for_handler
        // never reads half an argument.
        write(m_handler, "#!/bin/sh\nprintf '%s' \"$1\" > \"$0.tmp\" && mv \"$0.tmp\" \"$0.out\"\n");
        // owner_all replaces the file's permissions with read, write and execute for the owner,
        // which the launcher needs to run the script.
        std::filesystem::permissions(m_handler, std::filesystem::perms::owner_all);
        // %u asks for the target as a URI; NoDisplay keeps the entry out of menus without hiding
        // it from default lookups.
        write(m_root / "data" / "applications" / "tovrelin-test-files.desktop",
            "[Desktop Entry]\nType=Application\nName=Test files\nExec=" + m_handler.string() + " %u\nMimeType=inode/directory;\nNoDisplay=true\n");
        // Makes the test entry the default for inode/directory, the type a folder has.
        write(m_root / "config" / "mimeapps.list", "[Default Applications]\ninode/directory=tovrelin-test-files.desktop\n");
        // GLib reads these once, at its first use in the process: each test
        // runs in a process of its own.
        ::setenv("XDG_DATA_HOME", (m_root / "data").c_str(), 1);
        ::setenv("XDG_DATA_DIRS", (m_root / "system").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (m_root / "config").c_str(), 1);
        ::setenv("XDG_CONFIG_DIRS", (m_root / "system").c_str(), 1);
    }
    void TearDown() override
    {
        std::error_code ignored;
        // The error_code overload keeps a failed removal from throwing out of TearDown; a leftover
        // folder is tolerated.
        std::filesystem::remove_all(m_root, ignored);
    }

    static void write(std::filesystem::path const& path, std::string const& text)
    {
        // The temporary stream truncates the file and is closed at the end of this statement, so
        // the text is on disk before the caller reads or runs it.
        std::ofstream(path) << text;
    }

    std::optional<std::string> wait_for_handler()
    {
        auto out = std::filesystem::path(m_handler.string() + ".out");
        // Checks every 20 ms for up to 20 seconds; because the script renames into place,
        // existence alone means the content is whole.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            if (std::filesystem::exists(out)) {
                std::ifstream in(out);
                std::stringstream text;
                text << in.rdbuf();
                return text.str();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return std::nullopt;
    }

    // The system's MIME database without its applications, so that a file's
    // type is guessed from its name as on a desktop.
    void know_file_types()
    {
        // Only the MIME database is linked into a folder on XDG_DATA_DIRS, so the host's
        // applications stay invisible.
        std::filesystem::create_directory_symlink("/usr/share/mime", m_root / "system" / "mime");
    }

    std::filesystem::path m_root;
    std::filesystem::path m_handler;
};

TEST_F(PrivateDesktopDefaults, OpensAFolderWithTheDefaultHandler)
{
    // The space in the name checks that the path reaches the handler as one argument.
    auto folder = m_root / "engine folder";
    std::filesystem::create_directories(folder);
    auto opener = platform::make_desktop_opener();
    auto opened = opener->open_path(folder);
    ASSERT_TRUE(opened) << opened.error();
    auto uri = wait_for_handler();
    ASSERT_TRUE(uri) << "the handler never ran";
    // GIO hands a local folder to a %u handler as its path.
    EXPECT_EQ(*uri, folder.string());
}

TEST_F(PrivateDesktopDefaults, OpensACalendarDraftWithTheCalendarApplication)
{
    know_file_types();
    // %f asks for a local file path rather than a URI.
    write(m_root / "data" / "applications" / "tovrelin-test-calendar.desktop",
        "[Desktop Entry]\nType=Application\nName=Test calendar\nExec=" + m_handler.string() + " %f\nMimeType=text/calendar;\nNoDisplay=true\n");
    // Overwrites mimeapps.list, so the only default left is the calendar entry.
    write(m_root / "config" / "mimeapps.list", "[Default Applications]\ntext/calendar=tovrelin-test-calendar.desktop\n");
    // The .ics extension is what makes the linked database type the file text/calendar.
    auto draft = m_root / "0123-tovrelin-1.ics";
    write(draft, "BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n");
    auto opened = platform::make_desktop_opener()->open_with_default_application(draft);
    ASSERT_TRUE(opened) << opened.error();
    EXPECT_EQ(*opened, platform::OpenOutcome::Opened);
    auto given = wait_for_handler();
    ASSERT_TRUE(given) << "the calendar application never ran";
    EXPECT_EQ(*given, draft.string());
}

TEST_F(PrivateDesktopDefaults, AnswersNoHandlerWhenNoCalendarApplicationIsRegistered)
{
    know_file_types();
    auto draft = m_root / "0123-tovrelin-1.ics";
    write(draft, "BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n");
    auto opened = platform::make_desktop_opener()->open_with_default_application(draft);
    ASSERT_TRUE(opened) << opened.error();
    // No registered application is a successful answer, NoHandler, not an error.
    EXPECT_EQ(*opened, platform::OpenOutcome::NoHandler);
    // The opener leaves the draft in place when nothing opens it.
    EXPECT_TRUE(std::filesystem::exists(draft));
}

TEST_F(PrivateDesktopDefaults, AnswersTheFailureText)
{
    auto opener = platform::make_desktop_opener();
    // A path that does not exist makes open_path fail, with non-empty error text.
    auto opened = opener->open_path(m_root / "absent");
    ASSERT_FALSE(opened);
    EXPECT_FALSE(opened.error().empty());
}

// The sound settings: the first installed id of the list that this desktop
// shows, else the first installed one, else none.
class SoundSettings : public PrivateDesktopDefaults {
protected:
    void SetUp() override
    {
        // The base SetUp runs first so the folders exist; XDG_CURRENT_DESKTOP=XFCE then makes
        // entries marked OnlyShowIn=GNOME foreign to this desktop.
        PrivateDesktopDefaults::SetUp();
        ::setenv("XDG_CURRENT_DESKTOP", "XFCE", 1);
    }
    void install(std::string const& id, std::string const& said, std::string const& only_show_in = "")
    {
        // The Exec line passes `said` as the argument, so wait_for_handler reports which entry was
        // started; an empty only_show_in writes no OnlyShowIn line.
        write(m_root / "data" / "applications" / id,
            "[Desktop Entry]\nType=Application\nName=" + said + "\nExec=" + m_handler.string() + " " + said + "\n"
                + (only_show_in.empty() ? "" : "OnlyShowIn=" + only_show_in + ";\n"));
    }
    // The first id is never installed, so the opener has to skip ids that have no desktop file.
    std::vector<std::string> const m_ids { "tovrelin-absent.desktop", "tovrelin-gnome-sound.desktop", "tovrelin-mixer.desktop" };
};

TEST_F(SoundSettings, StartsTheFirstInstalledOneThisDesktopShows)
{
    // gnome comes before mixer in m_ids but is shown only on GNOME, so the desktop-shown pass
    // picks mixer.
    install("tovrelin-gnome-sound.desktop", "gnome", "GNOME");
    install("tovrelin-mixer.desktop", "mixer");
    auto opened = platform::make_desktop_opener()->open_first_installed(m_ids);
    ASSERT_TRUE(opened) << opened.error();
    EXPECT_EQ(*opened, platform::OpenOutcome::Opened);
    EXPECT_EQ(wait_for_handler(), "mixer");
}

TEST_F(SoundSettings, StartsAnotherDesktopsPanelWhenThatIsAllThereIs)
{
    // With no entry shown on XFCE, the fallback takes the first installed id, the gnome one.
    install("tovrelin-gnome-sound.desktop", "gnome", "GNOME");
    auto opened = platform::make_desktop_opener()->open_first_installed(m_ids);
    ASSERT_TRUE(opened) << opened.error();
    EXPECT_EQ(wait_for_handler(), "gnome");
}

TEST_F(SoundSettings, AnswersNoHandlerWhenNoneIsInstalled)
{
    auto opened = platform::make_desktop_opener()->open_first_installed(m_ids);
    ASSERT_TRUE(opened) << opened.error();
    EXPECT_EQ(*opened, platform::OpenOutcome::NoHandler);
}

}
