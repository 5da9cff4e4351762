// Category notifications through libnotify against a recording notification
// server on a session bus of the test's own.
#include "notifications/category_notification.h"
#include "platform/linux/libnotify_notifier.h"
#include "private_bus.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

using namespace tovrelin;
namespace fs = std::filesystem;

namespace {

// Function-local static, so the private bus is built on the first call and then shared by every
// test in this binary until the process exits; SetUp asserts it runs before each test.
test::PrivateBus& bus()
{
    static test::PrivateBus s_bus;
    return s_bus;
}

// Runs the recording notification server as a child process: it prints one line when ready, then
// one JSON object per notification it receives. Passing true adds "--body-markup", so it acts as a
// server that reads body markup.
class Recorder {
public:
    explicit Recorder(bool body_markup)
        : m_process(body_markup ? std::vector<std::string> { TOVRELIN_NOTIFICATION_RECORDER, "--body-markup" } : std::vector<std::string> { TOVRELIN_NOTIFICATION_RECORDER })
    {
        // Only an exact "ready" first line counts. Tests assert ready() before notifying, so the
        // server is listening before the notifier sends anything.
        m_ready = m_process.read_line() == std::optional<std::string>("ready");
    }
    bool ready() const { return m_ready; }
    // The next notification the server was sent.
    std::optional<nlohmann::json> next()
    {
        // Waits at most five seconds, so a lost notification fails the test's ASSERT instead of
        // hanging it. A line that is not JSON makes parse throw.
        auto line = m_process.read_line(std::chrono::seconds(5));
        if (!line)
            return std::nullopt;
        return nlohmann::json::parse(*line);
    }
    // Used with short timeouts to prove that nothing arrived; there, a nullopt from the timeout is
    // the expected outcome.
    std::optional<nlohmann::json> next_within(std::chrono::milliseconds timeout)
    {
        auto line = m_process.read_line(timeout);
        if (!line)
            return std::nullopt;
        return nlohmann::json::parse(*line);
    }

private:
    test::ChildProcess m_process;
    bool m_ready = false;
};

class Notifications : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(bus().running()) << "dbus-daemon did not start";
        // The process id plus the test name keep each test's folder apart from other runs and
        // other tests. Leftovers are removed first, so the marker never exists at the start.
        m_dir = fs::temp_directory_path() / ("tovrelin-notify-" + std::to_string(getpid()) + "-" + testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_dir);
        // The marker sits two levels below m_dir, which does not exist yet, so a written day
        // proves the directories were created.
        m_marker = m_dir / "Halvenor" / "team-digest-day.txt";
        m_notifier = platform::make_libnotify_notifier("Tovrelin", "ai.tovrelin.desktop");
    }
    void TearDown() override { fs::remove_all(m_dir); }

    Result<bool> notify(std::string const& category, std::optional<std::string> day = std::nullopt, std::string const& title = "Tovrelin", std::string const& body = "corps")
    {
        return show_category_notification(*m_notifier, m_marker, category, title, body, day);
    }
    // Returns the file's bytes unchanged, or nullopt when it cannot be opened, so "no day kept"
    // differs from a file with odd whitespace.
    std::optional<std::string> marker() const
    {
        std::ifstream in(m_marker, std::ios::binary);
        if (!in)
            return std::nullopt;
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    // Writes the content raw, with no newline added, so tests control the whitespace the reader
    // sees.
    void write_marker(std::string const& content)
    {
        fs::create_directories(m_marker.parent_path());
        std::ofstream(m_marker, std::ios::binary) << content;
    }

    fs::path m_dir;
    fs::path m_marker;
    std::unique_ptr<platform::Notifier> m_notifier;
};

struct Category {
    char const* category;
    bool with_day;
    // A null error means the notification must be shown; otherwise it is the expected error code.
    char const* error; // nullptr: shown
};

void PrintTo(Category const& c, std::ostream* out) { *out << c.category << (c.with_day ? " with a day" : ""); }

class CategoryTable : public Notifications, public testing::WithParamInterface<Category> {};

TEST_P(CategoryTable, ShowsTheKnownCategoriesAndRefusesTheRest)
{
    Recorder recorder(false);
    ASSERT_TRUE(recorder.ready());
    Category const& c = GetParam();
    Result<bool> shown = notify(c.category, c.with_day ? std::optional<std::string>("2026-12-16") : std::nullopt, "Tovrelin", "Synchronisation terminée.");
    // A refused category must return an error, and the server must receive nothing within 300 ms.
    if (c.error) {
        ASSERT_FALSE(shown);
        EXPECT_EQ(shown.error().code, c.error);
        EXPECT_FALSE(recorder.next_within(std::chrono::milliseconds(300)));
        return;
    }
    ASSERT_TRUE(shown);
    EXPECT_TRUE(*shown);
    auto sent = recorder.next();
    ASSERT_TRUE(sent);
    EXPECT_EQ((*sent)["summary"], "Tovrelin");
    EXPECT_EQ((*sent)["body"], "Synchronisation terminée.");
    EXPECT_EQ((*sent)["app"], "Tovrelin");
    EXPECT_EQ((*sent)["desktopEntry"], "ai.tovrelin.desktop");
    // syncFinished also gets a day in the table, yet only teamDigest leaves a marker file.
    EXPECT_EQ(marker().has_value(), std::string(c.category) == "teamDigest") << "only a digest leaves its day";
}

// The day is required only for teamDigest. Category names are case sensitive ("teamdigest" is
// refused), and the empty name is refused too.
INSTANTIATE_TEST_SUITE_P(Cases, CategoryTable, testing::Values(Category { "syncFinished", true, nullptr }, Category { "crashRecovery", false, nullptr }, Category { "dictationFailure", false, nullptr }, Category { "dictionaryLearning", false, nullptr }, Category { "teamDigest", true, nullptr }, Category { "teamDigest", false, "notificationDayRequired" }, Category { "teamdigest", true, "notificationCategoryInvalid" }, Category { "", false, "notificationCategoryInvalid" }));

TEST_F(Notifications, TheDigestDayIsNeverWrittenThroughALinkPlantedInItsPlace)
{
    Recorder recorder(false);
    ASSERT_TRUE(recorder.ready());
    fs::create_directories(m_marker.parent_path());
    fs::path const outside = m_dir / "outside.txt";
    std::ofstream(outside, std::ios::binary) << "kept";
    // The marker path is replaced by a link to a file outside. Both calls below show the digest,
    // so the link counts as no recorded day; the target keeps "kept" and the link stays in place.
    fs::create_symlink(outside, m_marker);
    EXPECT_TRUE(*notify("teamDigest", "2026-12-16"));
    EXPECT_TRUE(*notify("teamDigest", "2026-12-16")) << "a link reads as no day";
    std::ifstream in(outside, std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), "kept");
    EXPECT_TRUE(fs::is_symlink(m_marker));
}

TEST_F(Notifications, TheDigestIsShownOncePerDayAndOnlyTheLastDayCounts)
{
    Recorder recorder(false);
    ASSERT_TRUE(recorder.ready());
    EXPECT_TRUE(*notify("teamDigest", "2026-12-16"));
    EXPECT_EQ(marker(), std::optional<std::string>("2026-12-16"));
    // The same day again is not shown. A later day is shown, and going back to the earlier day is
    // shown again, because only the last written day is compared. That makes three shown, counted
    // by reading until 300 ms pass in silence.
    EXPECT_FALSE(*notify("teamDigest", "2026-12-16"));
    EXPECT_TRUE(*notify("teamDigest", "2026-12-17"));
    EXPECT_TRUE(*notify("teamDigest", "2026-12-16"));
    int shown = 0;
    while (recorder.next_within(std::chrono::milliseconds(300)))
        ++shown;
    EXPECT_EQ(shown, 3);
}

TEST_F(Notifications, AMarkerWithALineFeedOrSpacesStillMatchesItsDay)
{
    Recorder recorder(false);
    ASSERT_TRUE(recorder.ready());
    // Trailing line feeds, spaces, tabs, a no-break space and CRLF around the stored day, and
    // whitespace around the asked day, all still match. So both sides are trimmed before
    // comparing.
    for (std::string const content : { "2026-12-16\n", "  2026-12-16 \t", "\u00a02026-12-16\r\n" }) {
        write_marker(content);
        EXPECT_FALSE(*notify("teamDigest", "2026-12-16")) << content;
        EXPECT_FALSE(*notify("teamDigest", " 2026-12-16\n")) << content;
    }
    EXPECT_FALSE(recorder.next_within(std::chrono::milliseconds(300)));
}

TEST_F(Notifications, WithoutAServerNothingIsShownAndNoDayIsKept)
{
    // No Recorder exists yet, so no server receives anything. Both calls succeed with false rather
    // than an error, and no day is written, so the digest is not used up.
    EXPECT_FALSE(*notify("teamDigest", "2026-12-16"));
    EXPECT_FALSE(*notify("syncFinished"));
    EXPECT_EQ(marker(), std::nullopt);
    // Once a server runs, the same day's digest comes.
    Recorder recorder(false);
    ASSERT_TRUE(recorder.ready());
    EXPECT_TRUE(*notify("teamDigest", "2026-12-16"));
}

TEST_F(Notifications, WithoutAMarkerEveryDigestIsShownAndNothingWritten)
{
    Recorder recorder(false);
    ASSERT_TRUE(recorder.ready());
    // An empty marker path turns off the once-per-day check entirely; no file or folder is
    // created.
    m_marker.clear();
    EXPECT_TRUE(*notify("teamDigest", "2026-12-16"));
    EXPECT_TRUE(*notify("teamDigest", "2026-12-16"));
    EXPECT_FALSE(fs::exists(m_dir));
}

TEST_F(Notifications, TheBodyIsEscapedOnlyForAServerThatReadsMarkup)
{
    std::string const title = "Tovrelin & <co>";
    std::string const body = "« l'essai » & <b>\"x\"</b> &lt;";
    {
        Recorder recorder(true);
        ASSERT_TRUE(recorder.ready());
        ASSERT_TRUE(*notify("syncFinished", std::nullopt, title, body));
        auto sent = recorder.next();
        ASSERT_TRUE(sent);
        EXPECT_EQ((*sent)["summary"], title) << "a title is plain text";
        // &, <, > and " are escaped, and an existing entity is escaped again (&lt; becomes
        // &amp;lt;). Apostrophes and guillemets stay as they are.
        EXPECT_EQ((*sent)["body"], "« l'essai » &amp; &lt;b&gt;&quot;x&quot;&lt;/b&gt; &amp;lt;");
    }
    Recorder recorder(false);
    ASSERT_TRUE(recorder.ready());
    ASSERT_TRUE(*notify("syncFinished", std::nullopt, title, body));
    auto sent = recorder.next();
    ASSERT_TRUE(sent);
    EXPECT_EQ((*sent)["body"], body);
}

}
