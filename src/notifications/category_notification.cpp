#include "notifications/category_notification.h"

#include "platform/files_beneath.h"
#include "text/white_space.h"

#include <array>
#include <string_view>

namespace tovrelin {

namespace {

namespace fs = std::filesystem;

constexpr std::array<std::string_view, 5> categories { "teamDigest", "syncFinished", "crashRecovery", "dictationFailure", "dictionaryLearning" };

// Far longer than any day written there.
constexpr std::size_t max_marker_bytes = 4096;

// The day of the last digest shown; nothing when the file cannot be read. A
// link, a FIFO or a device in its place reads as nothing and is never
// written through.
std::optional<std::string> read_marker(fs::path const& marker)
{
    auto bytes = platform::read_file_beneath(marker.parent_path(), marker.filename(), max_marker_bytes);
    if (!bytes)
        return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}

void write_marker(fs::path const& marker, std::string const& day)
{
    (void)platform::replace_file_beneath(marker.parent_path(), marker.filename(), { reinterpret_cast<std::uint8_t const*>(day.data()), day.size() });
}

}

Result<bool> show_category_notification(platform::Notifier& notifier, fs::path const& digest_marker,
    std::string const& category, std::string const& title, std::string const& body, std::optional<std::string> const& day)
{
    bool known = false;
    for (std::string_view name : categories)
        known = known || name == category;
    if (!known)
        return app_error("notificationCategoryInvalid", "Catégorie de notification inconnue.");
    bool const digest = category == "teamDigest";
    if (digest) {
        if (!day)
            return app_error("notificationDayRequired", "Le digest d’équipe exige le jour local.");
        if (!digest_marker.empty()) {
            std::optional<std::string> last = read_marker(digest_marker);
            if (last && text::trim_white_space(*last) == text::trim_white_space(*day))
                return false;
        }
    }
    if (!notifier.show(title, body))
        return false;
    if (digest && !digest_marker.empty())
        write_marker(digest_marker, *day);
    return true;
}

}
