#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace tovrelin::overlay {

enum class Anchor {
    Bottom,
    Left,
    Right,
};

// A remembered place: snapped to an edge, or free fractions of the room
// around the overlay.
struct NormalizedPosition {
    double x = 0;
    double y = 0;
    std::optional<Anchor> anchor;
    bool operator==(NormalizedPosition const&) const = default;
};

struct OverlayPositions {
    std::map<std::string, NormalizedPosition> screens;
    bool operator==(OverlayPositions const&) const = default;
};

// Strict: any fault makes the whole text count as no table.
std::optional<OverlayPositions> parse_positions(std::string_view json);
// Compact, entries in key order, a free entry with "anchor": null.
std::string format_positions(OverlayPositions const& positions);

// An unreadable or faulty file gives the empty table.
OverlayPositions load_positions(std::filesystem::path const& file);
// Replaces the file whole, through a temporary file renamed over it, so a
// crash mid-write keeps the previous places. Failures are dropped.
void write_positions(std::filesystem::path const& file, OverlayPositions const& positions);

}
