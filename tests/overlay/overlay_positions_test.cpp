/*
 * Tests the overlay position store. parse_positions accepts or refuses a JSON text as a whole.
 * format_positions writes compact JSON with screens sorted by name and a missing anchor written as
 * null. write_positions and load_positions round-trip a value through a file, and a file that does
 * not parse loads as an empty set of screens.
 */
#include "overlay/overlay_positions.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace tovrelin::overlay {
namespace {

struct FileCase {
    std::string name;
    std::string json;
    bool accepted;
};
void PrintTo(FileCase const& c, std::ostream* os) { *os << c.name; }

class StrictReader : public ::testing::TestWithParam<FileCase> {};

TEST_P(StrictReader, AcceptsOrRefusesTheWholeFile)
{
    // The whole-file rule: one bad entry such as x_without_y refuses the entire file instead of
    // dropping that one screen. Unknown keys, a null anchor and a y of 2 are still accepted.
    EXPECT_EQ(parse_positions(GetParam().json).has_value(), GetParam().accepted) << GetParam().json;
}

INSTANTIATE_TEST_SUITE_P(Files, StrictReader,
    ::testing::Values(
        FileCase { "empty_screens", R"({"screens":{}})", true },
        FileCase { "extra_keys", R"({"v":1,"screens":{"a":{"x":0.5,"y":0.5,"z":true}}})", true },
        FileCase { "no_anchor_is_free", R"({"screens":{"a":{"x":0.5,"y":2}}})", true },
        FileCase { "null_anchor", R"({"screens":{"a":{"x":1,"y":0,"anchor":null}}})", true },
        FileCase { "x_without_y", R"({"screens":{"a":{"x":0.5}}})", false },
        FileCase { "string_number", R"({"screens":{"a":{"x":"0.5","y":0.5}}})", false },
        FileCase { "unknown_anchor", R"({"screens":{"a":{"x":0,"y":0,"anchor":"top"}}})", false },
        FileCase { "repeated_screens", R"({"screens":{},"screens":{}})", false },
        FileCase { "repeated_x", R"({"screens":{"a":{"x":0,"x":1,"y":0}}})", false },
        FileCase { "no_screens", R"({})", false },
        FileCase { "entry_not_object", R"({"screens":{"a":[0,0]}})", false },
        FileCase { "trailing_text", R"({"screens":{}} x)", false },
        FileCase { "not_json", "screens", false }));

TEST(PositionsFile, WritesCompactAndReadsBack)
{
    OverlayPositions positions;
    positions.screens["screen--1280-0"] = { 0.25, 0.5, std::nullopt };
    positions.screens["HDMI-1"] = { 0.5, 0.97, Anchor::Bottom };
    std::string const json = format_positions(positions);
    // HDMI-1 comes before screen--1280-0 because uppercase letters sort before lowercase ones.
    // std::nullopt is written as an explicit null rather than left out, and parsing the same text
    // gives back an equal value.
    EXPECT_EQ(json, R"({"screens":{"HDMI-1":{"x":0.5,"y":0.97,"anchor":"bottom"},"screen--1280-0":{"x":0.25,"y":0.5,"anchor":null}}})");
    EXPECT_EQ(parse_positions(json), positions);
}

TEST(PositionsFile, SurvivesOnDiskAndAFaultyFileReadsEmpty)
{
    // A folder named after the process id keeps parallel runs apart. It is wiped first so that a
    // leftover from an earlier run with the same id cannot make the first load non-empty.
    auto const folder = std::filesystem::temp_directory_path() / ("overlay-positions-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    auto const file = folder / "Halvenor" / "overlay-position.json";
    // Loading from a folder that does not exist yet gives an empty set, not an error. The write
    // below then has to create the missing Halvenor folder itself.
    EXPECT_TRUE(load_positions(file).screens.empty());

    OverlayPositions positions;
    positions.screens["a"] = { 0, 1, Anchor::Left };
    write_positions(file, positions);
    EXPECT_EQ(load_positions(file), positions);
    // Only the file itself is left: the temporary file was renamed over it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(file.parent_path()), {}), 1);

    // Replaces the file with one that parse_positions refuses (x without y); loading falls back to
    // empty rather than keeping part of it.
    std::ofstream(file, std::ios::trunc) << R"({"screens":{"a":{"x":0.5}}})";
    EXPECT_TRUE(load_positions(file).screens.empty());
    // A 0xff byte never occurs in UTF-8, so a screen name made of it also makes the whole file
    // load as empty.
    std::ofstream(file, std::ios::trunc) << "{\"screens\":{\"\xff\":{\"x\":0,\"y\":0}}}";
    EXPECT_TRUE(load_positions(file).screens.empty());
    std::filesystem::remove_all(folder);
}

}
}
