/*
 * Reads and writes the per-screen table of remembered overlay places as JSON shaped {"screens":
 * {key: {"x", "y", "anchor"}}}. Loading goes through a size-bounded read beneath the file's
 * folder, a UTF-8 check and a strict parse, and any failure gives the empty table. Saving formats
 * the whole table and replaces the file in one step. format_positions writes anchors under the
 * same lower-case names parse_entry accepts, so a written file reads back with the same anchors.
 */
#include "overlay/overlay_positions.h"

#include "app/json.h"
#include "platform/files_beneath.h"
#include "strict/json_record.h"
#include "text/utf8.h"

#include <sstream>

namespace tovrelin::overlay {

namespace {

// Far more than any number of screens needs.
constexpr std::size_t max_positions_file_bytes = 1024 * 1024;

// Requires numeric x and y; keys other than anchor are ignored. Values are not range-checked here,
// because place_on clamps them when they are used.
std::optional<NormalizedPosition> parse_entry(Json const& entry)
{
    if (!entry.is_object())
        return std::nullopt;
    // The strict reader has already refused repeated keys.
    auto const x = entry.find("x");
    auto const y = entry.find("y");
    if (x == entry.end() || y == entry.end() || !x->is_number() || !y->is_number())
        return std::nullopt;
    NormalizedPosition position { x->get<double>(), y->get<double>(), std::nullopt };
    auto const anchor = entry.find("anchor");
    // A missing anchor and a null anchor both mean a free place; a non-string or an unknown name
    // rejects the entry.
    if (anchor != entry.end() && !anchor->is_null()) {
        if (!anchor->is_string())
            return std::nullopt;
        std::string const& name = anchor->get_ref<std::string const&>();
        if (name == "bottom")
            position.anchor = Anchor::Bottom;
        else if (name == "left")
            position.anchor = Anchor::Left;
        else if (name == "right")
            position.anchor = Anchor::Right;
        else
            return std::nullopt;
    }
    return position;
}

char const* anchor_name(Anchor anchor)
{
    switch (anchor) {
    case Anchor::Bottom:
        return "bottom";
    case Anchor::Left:
        return "left";
    case Anchor::Right:
        return "right";
    }
    // Reached only for a value outside the enumeration; it falls back to the bottom name.
    return "bottom";
}

}

std::optional<OverlayPositions> parse_positions(std::string_view json)
{
    // The document must be an object holding an object "screens"; other top-level keys are
    // ignored.
    auto parsed = strict::parse_json(json);
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    auto const screens = parsed->find("screens");
    if (screens == parsed->end() || !screens->is_object())
        return std::nullopt;
    OverlayPositions positions;
    for (auto const& [key, entry] : screens->items()) {
        auto position = parse_entry(entry);
        // One bad entry discards the whole table, not just that screen's entry.
        if (!position)
            return std::nullopt;
        positions.screens[key] = *position;
    }
    return positions;
}

std::string format_positions(OverlayPositions const& positions)
{
    Json screens = Json::object();
    for (auto const& [key, position] : positions.screens) {
        Json entry = Json::object();
        entry["x"] = position.x;
        entry["y"] = position.y;
        // A free place is written as an explicit null, which parse_entry reads back as no anchor.
        entry["anchor"] = position.anchor ? Json(anchor_name(*position.anchor)) : Json(nullptr);
        screens[key] = std::move(entry);
    }
    Json document = Json::object();
    document["screens"] = std::move(screens);
    return document.dump();
}

OverlayPositions load_positions(std::filesystem::path const& file)
{
    // A link, a FIFO or a device in the file's place reads as no file.
    auto bytes = platform::read_file_beneath(file.parent_path(), file.filename(), max_positions_file_bytes);
    // A failed or refused read gives the empty table, as if no place had ever been saved.
    if (!bytes)
        return {};
    std::string const content(bytes->begin(), bytes->end());
    // Invalid UTF-8 is refused before parsing and also gives the empty table.
    if (!text::is_valid_utf8(content))
        return {};
    return parse_positions(content).value_or(OverlayPositions {});
}

void write_positions(std::filesystem::path const& file, OverlayPositions const& positions)
{
    // The whole table is written each time, so the file holds exactly the current entries.
    std::string const json = format_positions(positions);
    // A failed write keeps the previous file; nothing reports it.
    (void)platform::replace_file_beneath(file.parent_path(), file.filename(), { reinterpret_cast<std::uint8_t const*>(json.data()), json.size() });
}

}
