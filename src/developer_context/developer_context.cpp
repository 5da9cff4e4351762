/*
 * Reads a developer-context JSON snapshot from disk and answers it only while it is fresh.
 * `read_developer_context` reads the whole file, rejects a byte-order mark or invalid JSON with
 * errors, and takes the string member `createdAt`. `parse_created_at` turns that timestamp into
 * seconds since the Unix epoch through the field helpers and `days_from_civil`. A missing file, a
 * missing or unparsable `createdAt`, or an age beyond `freshness_seconds` all answer null rather
 * than an error. `DeveloperContextFeature` reads the current time through an injected function on
 * each command.
 */
#include "developer_context/developer_context.h"

#include "platform/text_file_disk.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <limits>

namespace tovrelin::developer_context {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A two-character field: two digits, or "+" and one digit.
std::optional<int> two_digits(std::string_view text, std::size_t at)
{
    // Callers make sure `at + 1` is inside the text: the main fields rely on the 19-character
    // minimum, the zone on its own length checks.
    char const a = text[at];
    char const b = text[at + 1];
    if (!is_digit(b))
        return std::nullopt;
    // "+5" gives 5.
    if (a == '+')
        return b - '0';
    if (!is_digit(a))
        return std::nullopt;
    return (a - '0') * 10 + (b - '0');
}

// Four characters read as a signed decimal: four digits, or a sign and three.
std::optional<int> year_field(std::string_view text)
{
    std::size_t start = 0;
    int sign = 1;
    // A leading sign uses one of the four characters, leaving three digits; a '-' gives a negative
    // year.
    if (text[0] == '+' || text[0] == '-') {
        sign = text[0] == '-' ? -1 : 1;
        start = 1;
    }
    int value = 0;
    for (std::size_t i = start; i < 4; ++i) {
        if (!is_digit(text[i]))
            return std::nullopt;
        value = value * 10 + (text[i] - '0');
    }
    return sign * value;
}

// Days from 1970-01-01 of a proleptic Gregorian date (Howard Hinnant's
// days_from_civil).
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d)
{
    // Counts January and February in the previous year, so a leap day falls at the end of the
    // shifted year.
    y -= m <= 2;
    // Rounds toward negative infinity for years below zero, so `yoe` always lands in 0..399.
    std::int64_t const era = (y >= 0 ? y : y - 399) / 400;
    auto const yoe = static_cast<unsigned>(y - era * 400);
    // Day of a year that starts in March. For March 1, (153·0+2)/5+0 is 0; for January 1,
    // (153·10+2)/5 is 306.
    unsigned const doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    unsigned const doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // The constant shifts the origin so that the epoch itself gives 0.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view trim(std::string_view text)
{
    while (!text.empty() && is_space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && is_space(text.back()))
        text.remove_suffix(1);
    return text;
}

std::int64_t saturating_subtract(std::int64_t a, std::int64_t b)
{
    std::int64_t result = 0;
    // On overflow, a negative `b` means the true result lies above the maximum, so the result
    // saturates high; otherwise it saturates low.
    if (__builtin_sub_overflow(a, b, &result))
        return b < 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    return result;
}

}

std::optional<std::int64_t> parse_created_at(std::string_view text)
{
    text = trim(text);
    // 19 characters is the shortest accepted form, YYYY-MM-DDTHH:MM:SS.
    if (text.size() < 19)
        return std::nullopt;
    auto const year = year_field(text);
    if (!year || text[4] != '-' || text[7] != '-' || (text[10] != 'T' && text[10] != 't') || text[13] != ':' || text[16] != ':')
        return std::nullopt;
    auto const month = two_digits(text, 5);
    auto const day = two_digits(text, 8);
    auto const hour = two_digits(text, 11);
    auto const minute = two_digits(text, 14);
    auto const second = two_digits(text, 17);
    if (!month || !day || !hour || !minute || !second)
        return std::nullopt;
    // A second of 60 allows a leap second. The day is not checked against the month's length, so
    // day 31 of a 30-day month rolls into the next month.
    if (*month < 1 || *month > 12 || *day < 1 || *day > 31 || *hour > 23 || *minute > 59 || *second > 60)
        return std::nullopt;

    std::size_t at = 19;
    // Fraction digits are skipped, not rounded.
    if (at < text.size() && text[at] == '.') {
        ++at;
        while (at < text.size() && is_digit(text[at]))
            ++at;
    }
    std::int64_t offset = 0;
    // Without a zone, the offset stays 0 and the time is read as UTC.
    if (at < text.size()) {
        char const zone = text[at];
        if (zone == 'Z' || zone == 'z') {
            if (at + 1 != text.size())
                return std::nullopt;
        } else if (zone == '+' || zone == '-') {
            std::size_t cursor = at + 1;
            if (cursor + 2 > text.size())
                return std::nullopt;
            auto const zone_hours = two_digits(text, cursor);
            if (!zone_hours)
                return std::nullopt;
            cursor += 2;
            if (cursor < text.size() && text[cursor] == ':')
                ++cursor;
            if (cursor + 2 > text.size())
                return std::nullopt;
            auto const zone_minutes = two_digits(text, cursor);
            if (!zone_minutes)
                return std::nullopt;
            // Whatever follows a complete numeric zone is ignored.
            offset = (zone == '-' ? -1 : 1) * (std::int64_t(*zone_hours) * 3600 + std::int64_t(*zone_minutes) * 60);
        } else {
            return std::nullopt;
        }
    }
    std::int64_t const days = days_from_civil(*year, unsigned(*month), unsigned(*day));
    // A "+02:00" zone gives an offset of 7200, which is subtracted, so a local 12:00 counts as
    // 10:00 UTC.
    return days * 86400 + std::int64_t(*hour) * 3600 + std::int64_t(*minute) * 60 + *second - offset;
}

Result<Json> read_developer_context(std::filesystem::path const& file, std::int64_t now_seconds)
{
    constexpr std::string_view unreadable = "Le contexte développeur est illisible.";
    // Opened before it is examined, so that a pipe put in its place never
    // holds the call. The editor bridge may keep the file behind a link.
    auto bytes = platform::read_whole_file(file, std::numeric_limits<std::uint64_t>::max(), platform::LastLink::Follow);
    if (!bytes) {
        // Only a missing file answers null; every other refusal becomes
        // `developerContextUnreadable` with the path and the system's text.
        if (bytes.error().refusal == platform::ReadRefusal::Missing)
            return Json(nullptr);
        return app_error_with_detail("developerContextUnreadable", unreadable, file.string() + " : " + bytes.error().system_text);
    }
    std::string const& text = *bytes;
    // The bytes are parsed as they are: a byte-order mark is not JSON.
    if (text.starts_with("\xEF\xBB\xBF"))
        return app_error_with_detail("developerContextInvalid", "Le contexte développeur est invalide.", "byte-order mark at line 1 column 1");
    Json document;
    try {
        document = Json::parse(text);
    } catch (Json::parse_error const& failure) {
        return app_error_with_detail("developerContextInvalid", "Le contexte développeur est invalide.", failure.what());
    }
    std::string created_at;
    // A non-object document or a non-string `createdAt` leaves the text empty, which fails the
    // length check and answers null.
    if (document.is_object()) {
        auto const member = document.find("createdAt");
        if (member != document.end() && member->is_string())
            created_at = member->get<std::string>();
    }
    auto const instant = parse_created_at(created_at);
    if (!instant)
        return Json(nullptr);
    // Saturation keeps an extreme `createdAt` from wrapping. A future `createdAt` gives a negative
    // age and passes.
    if (saturating_subtract(now_seconds, *instant) > freshness_seconds)
        return Json(nullptr);
    return document;
}

std::int64_t system_now_seconds()
{
    auto const seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    // A clock set before the epoch reads as 0.
    return seconds < 0 ? 0 : std::int64_t(seconds);
}

DeveloperContextFeature::DeveloperContextFeature(CommandRegistry& registry, std::filesystem::path snapshot_file, std::function<std::int64_t()> now_seconds)
    : m_file(std::move(snapshot_file))
    , m_now_seconds(std::move(now_seconds))
{
    // The clock is called on each command, so every read measures age against the time of that
    // call.
    registry.set("read_developer_context", [this](CommandContext&) -> CommandResult {
        auto snapshot = read_developer_context(m_file, m_now_seconds());
        if (!snapshot)
            return std::move(snapshot).error();
        return std::move(snapshot).value();
    });
}

}
