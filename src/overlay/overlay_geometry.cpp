/*
 * Converts between an overlay's top-left corner on screen and the monitor-relative place
 * remembered for it. Sizes come in logical units and are scaled to physical pixels by the
 * monitor's scale, and all placement is inside the monitor's work area. place_on turns a saved
 * NormalizedPosition back into a corner. position_to_save builds one from a corner, snapping to
 * the bottom, left or right edge when the centre is close, and both compute the same corner for an
 * anchored place.
 */
#include "overlay/overlay_geometry.h"

#include <algorithm>
#include <cmath>

namespace tovrelin::overlay {

namespace {

// Gap kept between the overlay's bottom and the work area's bottom, for the default place and the
// bottom anchor.
constexpr int bottom_margin = 24;
// Physical pixels from the overlay's centre to an edge below which the place snaps to that edge.
constexpr int snap_distance = 65;

int nearest(double value)
{
    // Rounds half away from zero, so 1.5 becomes 2 and -1.5 becomes -2.
    return static_cast<int>(std::lround(value));
}

}

std::string screen_key(platform::Monitor const& monitor)
{
    // A named monitor keys by its name; otherwise by its origin, so a monitor at (1920, 0) becomes
    // "screen-1920-0".
    if (monitor.name)
        return *monitor.name;
    return "screen-" + std::to_string(monitor.x) + "-" + std::to_string(monitor.y);
}

std::optional<platform::Monitor> monitor_at(std::vector<platform::Monitor> const& monitors, platform::ScreenPoint point)
{
    for (platform::Monitor const& monitor : monitors)
        if (point.x >= monitor.x && point.x < monitor.x + monitor.width && point.y >= monitor.y && point.y < monitor.y + monitor.height)
            return monitor;
    return std::nullopt;
}

PhysicalSize physical_size(LogicalSize size, double scale)
{
    // Example: 268 by 54 at scale 1.25 gives 335 by 67.5, rounded to 335 by 68.
    return { nearest(size.width * scale), nearest(size.height * scale) };
}

platform::ScreenPoint place_on(platform::Monitor const& m, LogicalSize size, NormalizedPosition const* saved)
{
    PhysicalSize const px = physical_size(size, m.scale);
    // Room left beside the overlay, clamped to zero so an overlay wider or taller than the work
    // area gets no negative room.
    int const free_w = std::max(0, m.work_width - px.width);
    int const free_h = std::max(0, m.work_height - px.height);
    // Example without a saved place: work area 1920 by 1080 at the origin and overlay 268 by 54
    // give x = 1652 / 2 = 826 and y = 1026 - 24 = 1002.
    if (!saved)
        return { m.work_x + free_w / 2, m.work_y + free_h - bottom_margin };
    // A free place clamps its fractions into 0..1 and scales them by the room, so 0.5 of a 1652 px
    // room is 826.
    if (!saved->anchor)
        return { m.work_x + nearest(std::clamp(saved->x, 0.0, 1.0) * free_w), m.work_y + nearest(std::clamp(saved->y, 0.0, 1.0) * free_h) };
    // Anchored places ignore the stored fractions and recompute the edge position from the current
    // monitor, so they follow a change of work area or scale.
    switch (*saved->anchor) {
    case Anchor::Bottom:
        return { m.work_x + std::max(0, (m.work_width - px.width) / 2), m.work_y + std::max(0, m.work_height - px.height - bottom_margin) };
    case Anchor::Left:
        return { m.work_x, m.work_y + std::max(0, (m.work_height - px.height) / 2) };
    case Anchor::Right:
        return { m.work_x + std::max(0, m.work_width - px.width), m.work_y + std::max(0, (m.work_height - px.height) / 2) };
    }
    // Reached only for an Anchor value outside the three cases.
    return { m.work_x, m.work_y };
}

NormalizedPosition position_to_save(platform::Monitor const& m, LogicalSize size, platform::ScreenPoint at)
{
    PhysicalSize const px = physical_size(size, m.scale);
    // The overlay's centre, which is measured against the work area's edges below.
    int const cx = at.x + px.width / 2;
    int const cy = at.y + px.height / 2;
    int const bottom = m.work_y + m.work_height - cy;
    int const left = cx - m.work_x;
    int const right = m.work_x + m.work_width - cx;
    std::optional<Anchor> anchor;
    // Bottom wins over left, and left over right, when the centre is near more than one edge; a
    // centre 30 px from both the bottom and the left saves as Bottom.
    if (bottom < snap_distance)
        anchor = Anchor::Bottom;
    else if (left < snap_distance)
        anchor = Anchor::Left;
    else if (right < snap_distance)
        anchor = Anchor::Right;
    int const room_w = m.work_width - px.width;
    int const room_h = m.work_height - px.height;
    // For an anchored place the fractions come from where place_on would put it, not from where
    // the window was dropped.
    platform::ScreenPoint reference = at;
    if (anchor == Anchor::Bottom)
        reference = { m.work_x + std::max(0, room_w / 2), m.work_y + std::max(0, room_h - bottom_margin) };
    else if (anchor == Anchor::Left)
        reference = { m.work_x, m.work_y + std::max(0, room_h / 2) };
    else if (anchor == Anchor::Right)
        reference = { m.work_x + std::max(0, room_w), m.work_y + std::max(0, room_h / 2) };
    // A room under 2 px divides by 1, so there is no division by zero, and the clamp keeps the
    // fraction within 0..1.
    double const divisor_w = room_w >= 2 ? room_w : 1;
    double const divisor_h = room_h >= 2 ? room_h : 1;
    return {
        std::clamp((reference.x - m.work_x) / divisor_w, 0.0, 1.0),
        std::clamp((reference.y - m.work_y) / divisor_h, 0.0, 1.0),
        anchor,
    };
}

}
