/*
 * Checks the overlay's geometry as pure functions. size_for_style gives a logical size, which
 * physical_size scales by the monitor's scale, and place_on puts it in a work area, either by
 * default or from a saved NormalizedPosition. position_to_save turns a window point back into an
 * edge anchor or into fractions of the free room, which is the work size minus the overlay size.
 * The tests also cover monitor_at's half-open lookup, screen_key's fallback name, and a round trip
 * that returns the same point.
 */
#include "overlay/overlay_geometry.h"

#include <gtest/gtest.h>

namespace tovrelin::overlay {
namespace {

// A monitor whose work area equals its full area, at the given scale.
platform::Monitor monitor(int x, int y, int w, int h, double scale = 1.0)
{
    platform::Monitor m;
    m.x = x;
    m.y = y;
    m.width = w;
    m.height = h;
    m.work_x = x;
    m.work_y = y;
    m.work_width = w;
    m.work_height = h;
    m.scale = scale;
    return m;
}

struct ScaleCase {
    double scale;
    int width, height;
};
void PrintTo(ScaleCase const& c, std::ostream* os) { *os << "scale " << c.scale; }

class DefaultPlace : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(DefaultPlace, CentredTwentyFourAboveTheWorkAreaBottom)
{
    ScaleCase const& c = GetParam();
    platform::Monitor m = monitor(0, 0, 1920, 1080, c.scale);
    m.work_y = 30;
    m.work_height = 1010;
    // classic is 268 × 54 logical, scaled and rounded to physical pixels: at 1.5, 402 × 81.
    PhysicalSize const px = physical_size(size_for_style("classic"), c.scale);
    EXPECT_EQ(px.width, c.width);
    EXPECT_EQ(px.height, c.height);
    // place_on takes the logical size and uses the monitor's scale: at 1.5, x = (1920 − 402) / 2 =
    // 759 and y = 30 + 1010 − 81 − 24 = 935.
    platform::ScreenPoint const at = place_on(m, size_for_style("classic"), nullptr);
    EXPECT_EQ(at.x, (1920 - c.width) / 2);
    EXPECT_EQ(at.y, 30 + 1010 - c.height - 24);
}

INSTANTIATE_TEST_SUITE_P(Scales, DefaultPlace, ::testing::Values(ScaleCase { 1.0, 268, 54 }, ScaleCase { 1.5, 402, 81 }, ScaleCase { 2.0, 536, 108 }));

TEST(Place, AnchorsAndFreeFractions)
{
    platform::Monitor const m = monitor(100, 0, 1000, 800);
    LogicalSize const classic = size_for_style("classic");
    NormalizedPosition const bottom { 0.9, 0.1, Anchor::Bottom };
    NormalizedPosition const left { 0.9, 0.9, Anchor::Left };
    NormalizedPosition const right { 0, 0, Anchor::Right };
    NormalizedPosition const free { 0.25, 2.0, std::nullopt };
    // A Bottom anchor ignores its fractions: centred, and 24 pixels above the work area bottom.
    auto const b = place_on(m, classic, &bottom);
    EXPECT_EQ(b.x, 100 + (1000 - 268) / 2);
    EXPECT_EQ(b.y, 800 - 54 - 24);
    // Left sits at the work area's left edge and is centred vertically: (800 − 54) / 2 = 373.
    auto const l = place_on(m, classic, &left);
    EXPECT_EQ(l.x, 100);
    EXPECT_EQ(l.y, (800 - 54) / 2);
    auto const r = place_on(m, classic, &right);
    EXPECT_EQ(r.x, 100 + 1000 - 268);
    // Free fractions multiply the room, 1000 − 268 = 732 across, so 0.25 gives 183. A y of 2.0 is
    // clamped to 1, which puts the bottom edge on the work area bottom.
    auto const f = place_on(m, classic, &free);
    EXPECT_EQ(f.x, 100 + 183); // 0.25 × 732
    EXPECT_EQ(f.y, 800 - 54);  // clamped to 1
}

TEST(Monitors, HalfOpenBoundsPickTheSecondAtItsLeftEdge)
{
    std::vector<platform::Monitor> const monitors { monitor(0, 0, 1920, 1080), monitor(1920, 0, 1280, 1024) };
    // Half-open bounds: x 1920 belongs to the second monitor, and points at x 3200 or y 1080
    // belong to none.
    EXPECT_EQ(monitor_at(monitors, { 1920, 10 })->x, 1920);
    EXPECT_EQ(monitor_at(monitors, { 1919, 10 })->x, 0);
    EXPECT_FALSE(monitor_at(monitors, { 1920 + 1280, 10 }));
    EXPECT_FALSE(monitor_at(monitors, { 100, 1080 }));
}

TEST(ScreenKey, NameElseSignedPosition)
{
    platform::Monitor m = monitor(-1280, 0, 1280, 1024);
    // Without a name the key is built from the position, so a negative x gives two dashes in a
    // row.
    EXPECT_EQ(screen_key(m), "screen--1280-0");
    m.name = "HDMI-1";
    EXPECT_EQ(screen_key(m), "HDMI-1");
}

TEST(Save, SnapsWithinSixtyFivePixelsOfAnEdge)
{
    platform::Monitor const m = monitor(0, 0, 1000, 800);
    LogicalSize const classic = size_for_style("classic"); // centre at +134, +27
    auto centre_at = [&](int cx, int cy) { return position_to_save(m, classic, { cx - 134, cy - 27 }); };
    // An anchor snaps when the centre is within 64 pixels of an edge; at 65 the place is free.
    EXPECT_EQ(centre_at(500, 800 - 64).anchor, Anchor::Bottom);
    EXPECT_EQ(centre_at(500, 800 - 65).anchor, std::nullopt);
    // A centre near both the bottom and left edges takes the Bottom anchor.
    EXPECT_EQ(centre_at(30, 770).anchor, Anchor::Bottom); // corner: bottom wins
    EXPECT_EQ(centre_at(64, 400).anchor, Anchor::Left);
    EXPECT_EQ(centre_at(1100, 400).anchor, Anchor::Right); // past the edge
    NormalizedPosition const free = centre_at(134 + 366, 27 + 373);
    EXPECT_EQ(free.anchor, std::nullopt);
    // A free place is stored as offset over room: 366 / 732 across and 373 / (800 − 54) down.
    EXPECT_DOUBLE_EQ(free.x, 366.0 / 732);
    EXPECT_DOUBLE_EQ(free.y, 373.0 / 746);
}

TEST(Save, AFreePlaceComesBackWhereItWas)
{
    platform::Monitor const m = monitor(1920, 0, 1280, 1024, 1.5);
    LogicalSize const style = size_for_style("carte");
    platform::ScreenPoint const at { 2300, 400 };
    // At scale 1.5 the saved fractions place carte back at the exact same point.
    NormalizedPosition const saved = position_to_save(m, style, at);
    ASSERT_EQ(saved.anchor, std::nullopt);
    platform::ScreenPoint const back = place_on(m, style, &saved);
    EXPECT_EQ(back.x, at.x);
    EXPECT_EQ(back.y, at.y);
}

TEST(Save, AnOverlayWiderThanTheWorkAreaDividesByOne)
{
    platform::Monitor const m = monitor(0, 0, 200, 800);
    // The room is negative, so x is the offset divided by 1, while y still divides by its positive
    // room.
    NormalizedPosition const saved = position_to_save(m, size_for_style("classic"), { 1, 300 });
    EXPECT_EQ(saved.anchor, std::nullopt);
    EXPECT_DOUBLE_EQ(saved.x, 1.0); // 1 / 1: room -68 gives a divisor of 1
    EXPECT_DOUBLE_EQ(saved.y, 300.0 / 746);
}

}
}
