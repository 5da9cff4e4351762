/*
 * Maps overlay style names, their aliases and phase names to canonical strings, and gives each
 * style its logical window size. parse_style and parse_phase trim white space before looking a
 * name up. size_for_style expects a name that is already canonical and does not trim it.
 * normalise_message squeezes white space in status text and caps its length in code points.
 */
#include "overlay/overlay_style.h"

#include "text/utf8.h"
#include "text/white_space.h"

#include <array>
#include <utility>

namespace tovrelin::overlay {

namespace {

struct StyleEntry {
    std::string_view name;
    LogicalSize size;
};

// Logical sizes, width then height, before monitor scaling; the first entry is the fallback for
// unknown names.
constexpr std::array<StyleEntry, 15> styles { {
    { "classic", { 268, 54 } },
    { "compact", { 172, 48 } },
    { "carte", { 244, 74 } },
    { "barre", { 248, 46 } },
    { "terminal", { 216, 50 } },
    { "bulle", { 252, 52 } },
    { "vague", { 224, 50 } },
    { "ligne", { 248, 30 } },
    { "focus", { 244, 48 } },
    { "minimal", { 118, 42 } },
    { "discret", { 164, 44 } },
    { "chrono", { 188, 58 } },
    { "colonne", { 76, 116 } },
    { "halo", { 96, 96 } },
    { "pastille", { 104, 60 } },
} };

// Every alias target is a name in styles, so whatever parse_style returns is known to
// size_for_style.
constexpr std::array<std::pair<std::string_view, std::string_view>, 3> aliases { {
    { "neon", "classic" },
    { "accent", "classic" },
    { "glass", "carte" },
} };

constexpr std::array<std::string_view, 4> phases { "listening", "weakSignal", "finalizing", "failed" };

constexpr std::size_t message_limit = 120;

}

std::optional<std::string> parse_style(std::string_view name)
{
    std::string_view const trimmed = text::trim_white_space(name);
    // Exact, case-sensitive match after trimming: " classic " matches and "Classic" does not.
    // Canonical names are checked before aliases.
    for (StyleEntry const& entry : styles)
        if (entry.name == trimmed)
            return std::string(entry.name);
    for (auto const& [alias, target] : aliases)
        if (alias == trimmed)
            return std::string(target);
    return std::nullopt;
}

LogicalSize size_for_style(std::string_view style)
{
    for (StyleEntry const& entry : styles)
        if (entry.name == style)
            return entry.size;
    // The classic size, 268 by 54.
    return styles[0].size;
}

std::optional<std::string> parse_phase(std::string_view name)
{
    std::string_view const trimmed = text::trim_white_space(name);
    for (std::string_view phase : phases)
        if (phase == trimmed)
            return std::string(phase);
    return std::nullopt;
}

// The limit counts code points, not bytes. Leading and trailing white space is dropped and each
// inner run becomes one space, so "  a \n b  " gives "a b".
std::string normalise_message(std::string_view message)
{
    std::u32string const code_points = text::utf8_to_code_points(message);
    std::u32string joined;
    bool pending_space = false;
    for (char32_t c : code_points) {
        if (joined.size() >= message_limit)
            break;
        if (text::is_white_space(c)) {
            // Set only once text exists, so leading white space adds nothing; a trailing run
            // leaves the flag set and is never written.
            pending_space = !joined.empty();
            continue;
        }
        if (pending_space) {
            joined.push_back(U' ');
            pending_space = false;
            // Checked again after the space, so the next character cannot take the result past 120
            // code points.
            if (joined.size() >= message_limit)
                break;
        }
        joined.push_back(c);
    }
    return text::code_points_to_utf8(joined);
}

}
