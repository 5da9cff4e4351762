/*
 * Drives the overlay controller against a scripted window that records its size, position,
 * visibility, focus and page-loaded handler. The recording app captures each state event the
 * controller sends, and delayed work goes into a vector of timers that tests fire by hand, so a
 * delayed hide runs exactly when a test chooses. Saved places go to a JSON file in a per-process
 * temporary folder that the fixture clears before and after each test. The tests follow a show
 * from style to size, to placement on the monitor under the pointer, to the state payload, then
 * cover failure timers, focus return and saved places.
 */
#include "overlay/overlay_controller.h"

#include "support/recording_app.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

namespace tovrelin::overlay {
namespace {

// The window system as the controller sees it; the real window runs in the
// desktop tests.
class FakeWindow final : public platform::OverlayWindow {
public:
    bool built = false;
    bool shown = false;
    int creations = 0;
    int width = 0, height = 0;
    platform::ScreenPoint position;
    std::vector<platform::Monitor> screens;
    std::optional<platform::ScreenPoint> pointer;
    // The window that holds the focus. With show_steals_focus set, show switches it to 99, so a
    // test can see whether the controller gives the focus back.
    std::uint64_t active = 7;
    bool show_steals_focus = false;

    bool exists() override { return built; }
    std::string create(int w, int h) override
    {
        built = true;
        ++creations;
        width = w;
        height = h;
        return {};
    }
    void make_not_focusable() override {}
    std::string set_inner_size(int w, int h) override
    {
        width = w;
        height = h;
        return {};
    }
    bool visible() override { return shown; }
    std::optional<platform::Monitor> current_monitor() override
    {
        // Matches only on x, with half-open bounds, so a window at a monitor's left edge belongs
        // to that monitor.
        auto found = platform::ScreenPoint { position.x, position.y };
        for (auto const& m : screens)
            if (found.x >= m.x && found.x < m.x + m.width)
                return m;
        return std::nullopt;
    }
    // Never fails, so the error text argument is left untouched.
    std::optional<std::vector<platform::Monitor>> monitors(std::string&) override { return screens; }
    std::optional<platform::Monitor> primary_monitor() override { return screens.empty() ? std::nullopt : std::optional(screens.front()); }
    std::optional<platform::ScreenPoint> cursor() override { return pointer; }
    std::optional<platform::ScreenPoint> outer_position() override { return position; }
    std::string set_outer_position(int x, int y) override
    {
        position = { x, y };
        return {};
    }
    void show() override
    {
        shown = true;
        if (show_steals_focus)
            active = 99;
    }
    void hide() override { shown = false; }
    std::optional<std::uint64_t> active_window() override { return active; }
    void activate(std::uint64_t window) override { active = window; }
    void on_page_loaded(std::function<void()> handler) override { page_loaded = std::move(handler); }
    // Stored so a test can play a page finishing loading at any moment.
    std::function<void()> page_loaded;
};

// A monitor whose work area is its whole area, at the top of the screen.
platform::Monitor screen(int x, int w, int h)
{
    platform::Monitor m;
    m.x = m.work_x = x;
    m.width = m.work_width = w;
    m.height = m.work_height = h;
    return m;
}

struct Fixture : ::testing::Test {
    FakeWindow window;
    test::RecordingApp app;
    std::vector<std::pair<std::chrono::milliseconds, std::function<void()>>> timers;
    std::filesystem::path folder = std::filesystem::temp_directory_path() / ("overlay-controller-" + std::to_string(::getpid()));
    std::filesystem::path file = folder / "overlay-position.json";

    Fixture()
    {
        std::filesystem::remove_all(folder);
        window.screens = { screen(0, 1920, 1080), screen(1920, 1280, 1024) };
    }
    ~Fixture() override { std::filesystem::remove_all(folder); }

    std::unique_ptr<OverlayController> make()
    {
        // Timers are only recorded with their delay; nothing runs until a test calls the stored
        // work.
        return std::make_unique<OverlayController>(window, app, file, [this](std::chrono::milliseconds delay, std::function<void()> work) { timers.emplace_back(delay, std::move(work)); });
    }
};

TEST_F(Fixture, ShowBuildsOnceSizesPlacesAndSendsTheState)
{
    auto overlay = make();
    ASSERT_TRUE(overlay->update(5, 0.5f, true)); // no window yet: nothing sent
    EXPECT_EQ(app.count(), 0u);
    window.pointer = platform::ScreenPoint { 1920, 10 };
    // The pointer at 1920 is the second screen's left edge. The payload reports style carte: width
    // 244, so x = 1920 + (1280 − 244) / 2 = 2438, and y = 1024 − 74 − 24 = 926. The first state is
    // at zero, listening, with an empty message.
    ASSERT_TRUE(overlay->show(" glass ", "Ctrl+<Espace>"));
    EXPECT_EQ(window.width, 244);
    EXPECT_EQ(window.position.x, 1920 + (1280 - 244) / 2);
    EXPECT_EQ(window.position.y, 1024 - 74 - 24);
    ASSERT_EQ(app.count(), 1u);
    EXPECT_EQ(app.events()[0].payload.dump(), R"({"style":"carte","shortcut":"Ctrl+<Espace>","elapsed":0,"level":0.0,"listening":true,"phase":"listening","message":""})");
    // A second show reuses the window and only resizes it, to 96 wide for halo.
    ASSERT_TRUE(overlay->show("halo", ""));
    EXPECT_EQ(window.creations, 1);
    EXPECT_EQ(window.width, 96);
}

TEST_F(Fixture, ALoadedPageGetsTheCurrentStateOnlyWhileTheWindowExists)
{
    auto overlay = make();
    ASSERT_TRUE(window.page_loaded);
    // Before any show there is no window, so a page load sends nothing. After show and update (two
    // events), the load resends the current state as a third.
    window.page_loaded();
    EXPECT_EQ(app.count(), 0u);
    ASSERT_TRUE(overlay->show("compact", "F9"));
    ASSERT_TRUE(overlay->update(12, 0.25f, true));
    // What was sent while the new page still loaded never reached it.
    window.page_loaded();
    ASSERT_EQ(app.count(), 3u);
    EXPECT_EQ(app.events().back().payload.dump(), R"({"style":"compact","shortcut":"F9","elapsed":12,"level":0.25,"listening":true,"phase":"listening","message":""})");
}

TEST_F(Fixture, UpdateClampsAndErrorsLeaveTheRecord)
{
    auto overlay = make();
    ASSERT_TRUE(overlay->show("classic", ""));
    // Elapsed below zero becomes 0, and level is clamped to the range 0 to 1 at both ends.
    ASSERT_TRUE(overlay->update(-5, 1.7f, false));
    EXPECT_EQ(app.events().back().payload["elapsed"], 0);
    EXPECT_EQ(app.events().back().payload["level"], 1.0);
    ASSERT_TRUE(overlay->update(3, -0.2f, true));
    EXPECT_EQ(app.events().back().payload["level"], 0.0);
    // Style names are case sensitive, and "done" is not a phase. Neither rejected call changes the
    // shared record, whose generation stays at 1.
    auto style = overlay->show("Halo", "");
    ASSERT_FALSE(style);
    EXPECT_EQ(style.error().code, "overlayStyleInvalid");
    auto phase = overlay->set_phase("done", std::nullopt);
    ASSERT_FALSE(phase);
    EXPECT_EQ(phase.error().code, "overlayPhaseInvalid");
    EXPECT_EQ(overlay->shared().lock().value()->generation, 1u);
}

TEST_F(Fixture, TheFailureTimerHidesOnlyWhenNothingNewerHappened)
{
    auto overlay = make();
    // Failed, then a new show before the timer: it does nothing.
    ASSERT_TRUE(overlay->set_phase("failed", "  micro \t perdu "));
    EXPECT_TRUE(window.shown);
    EXPECT_EQ(app.events().back().payload["message"], "micro perdu");
    ASSERT_EQ(timers.size(), 1u);
    EXPECT_EQ(timers[0].first, std::chrono::milliseconds(4000));
    ASSERT_TRUE(overlay->show("classic", ""));
    timers[0].second();
    EXPECT_TRUE(window.shown);
    // Two failures: only the second timer hides.
    ASSERT_TRUE(overlay->set_phase("failed", std::nullopt));
    ASSERT_TRUE(overlay->set_phase("failed", std::nullopt));
    timers[1].second();
    EXPECT_TRUE(window.shown);
    timers[2].second();
    EXPECT_FALSE(window.shown);
    // A hidden overlay failing again is shown again.
    ASSERT_TRUE(overlay->set_phase("failed", std::nullopt));
    EXPECT_TRUE(window.shown);
}

TEST_F(Fixture, AStyleChangeKeepsTheMonitorOfAVisibleOverlay)
{
    auto overlay = make();
    window.pointer = platform::ScreenPoint { 100, 100 };
    ASSERT_TRUE(overlay->show("classic", ""));
    // The pointer moves to the second screen, yet a restyle of the visible overlay keeps it on its
    // own monitor and re-centres it at the compact width of 172.
    window.pointer = platform::ScreenPoint { 2000, 100 };
    ASSERT_TRUE(overlay->set_style("compact"));
    EXPECT_EQ(window.width, 172);
    EXPECT_LT(window.position.x, 1920);
    EXPECT_EQ(app.events().back().payload["style"], "compact");
}

TEST_F(Fixture, APlaceIsSavedOnHideAndComesBackInTheNextRun)
{
    {
        auto overlay = make();
        window.pointer = platform::ScreenPoint { 100, 100 };
        ASSERT_TRUE(overlay->show("classic", ""));
        // The user has moved the window. hide saves that place to the file, and a new controller
        // with a fresh window reads it back.
        window.position = { 700, 300 };
        overlay->hide();
        EXPECT_FALSE(window.shown);
        ASSERT_TRUE(std::filesystem::exists(file));
    }
    window = FakeWindow {};
    window.screens = { screen(0, 1920, 1080) };
    window.pointer = platform::ScreenPoint { 100, 100 };
    auto overlay = make();
    ASSERT_TRUE(overlay->show("classic", ""));
    EXPECT_EQ(window.position.x, 700);
    EXPECT_EQ(window.position.y, 300);
    // reset_position re-centres the overlay, (1920 − 268) / 2 = 826, and leaves no saved screen in
    // the file.
    ASSERT_TRUE(overlay->reset_position());
    EXPECT_EQ(window.position.x, (1920 - 268) / 2);
    EXPECT_EQ(load_positions(file).screens.size(), 0u);
}

TEST_F(Fixture, ShowingGivesTheFocusBack)
{
    auto overlay = make();
    window.show_steals_focus = true;
    // Show moves the focus to 99, and the controller reactivates window 7, which held it before.
    window.active = 7;
    ASSERT_TRUE(overlay->show("classic", ""));
    EXPECT_EQ(window.active, 7u);
}

TEST_F(Fixture, HideBeforeAnyShowDoesNothing)
{
    auto overlay = make();
    // Hide before any show neither builds a window nor saves a place, and set_style stores the
    // style without building a window either.
    overlay->hide();
    EXPECT_FALSE(window.built);
    EXPECT_FALSE(std::filesystem::exists(file));
    ASSERT_TRUE(overlay->set_style("bulle"));
    EXPECT_FALSE(window.built);
}

}
}
