/*
 * Writes calendar drafts (.ics) into a private "calendar-drafts" folder under the temporary
 * directory. The name is checked first, then the content size. Each written file gets a random
 * hexadecimal prefix. Every write first deletes drafts older than draft_lifetime.
 */
#include "calendar_draft/calendar_draft.h"

#include "platform/safe_files.h"

#include <array>
#include <random>
#include <span>

namespace tovrelin::calendar_draft {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t longest_name_bytes = 96;
constexpr std::size_t largest_content_bytes = 65536;
constexpr std::chrono::seconds draft_lifetime { 86400 };

AppError write_failed(std::string_view detail)
{
    return app_error_with_detail("calendarDraftWriteFailed", "Impossible d’écrire le brouillon d’agenda.", detail);
}

// 128 random bits as hexadecimal.
std::string random_part()
{
    // Eight draws, each cut to 16 bits and written as four hex digits, give 32 digits.
    std::random_device source;
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    for (int i = 0; i < 8; ++i) {
        auto const value = static_cast<std::uint16_t>(source());
        text += digits[(value >> 12) & 0xf];
        text += digits[(value >> 8) & 0xf];
        text += digits[(value >> 4) & 0xf];
        text += digits[value & 0xf];
    }
    return text;
}

}

bool is_valid_draft_name(std::string_view name)
{
    // The size < 4 test keeps the substr below within range. ".ics" itself fails on its leading
    // dot, while "a.ics" passes.
    if (name.empty() || name.size() > longest_name_bytes || name.front() == '.' || name.size() < 4)
        return false;
    for (char c : name) {
        bool const allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_';
        if (!allowed)
            return false;
    }
    std::string extension(name.substr(name.size() - 4));
    for (char& c : extension) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return extension == ".ics";
}

void sweep_old_drafts(fs::path const& folder, fs::file_time_type now)
{
    std::error_code error;
    fs::directory_iterator listing(folder, error);
    if (error)
        return;
    for (auto const& entry : listing) {
        std::error_code entry_error;
        auto const written = entry.last_write_time(entry_error);
        // Entries whose time is after `now` are kept, since the subtraction below would be
        // negative.
        if (entry_error || written > now)
            continue;
        if (now - written > draft_lifetime)
            (void)platform::remove_file_if_present(entry.path());
    }
}

Result<fs::path> write_calendar_draft(fs::path const& temp_dir, std::string const& file_name, std::string const& content)
{
    if (!is_valid_draft_name(file_name))
        return app_error("calendarDraftRejected", "Nom de brouillon d’agenda invalide.");
    if (content.size() > largest_content_bytes)
        return app_error("calendarDraftRejected", "Brouillon d’agenda trop volumineux.");

    fs::path const folder = temp_dir / "calendar-drafts";
    // temp_dir is made private before the folder inside it.
    for (fs::path const& private_folder : { temp_dir, folder }) {
        if (auto made = platform::ensure_private_folder(private_folder); !made)
            return write_failed(made.error().text);
    }
    sweep_old_drafts(folder, fs::file_time_type::clock::now());

    // Gives, for example, "<32 hex digits>-team.ics"; the name is at most 32 + 1 + 96 bytes.
    fs::path const path = folder / (random_part() + "-" + file_name);
    auto const bytes = std::as_bytes(std::span(content));
    // The same bytes, viewed as uint8_t for the write call.
    std::span<std::uint8_t const> data(reinterpret_cast<std::uint8_t const*>(bytes.data()), bytes.size());
    if (auto written = platform::write_new_private_file(path, data); !written)
        return write_failed(written.error().text);
    return path;
}

}
