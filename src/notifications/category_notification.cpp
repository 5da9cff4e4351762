#include "notifications/category_notification.h"

#include "text/white_space.h"

#include <array>
#include <fstream>
#include <iterator>
#include <string_view>

namespace tovrelin {

namespace {

namespace fs = std::filesystem;

constexpr std::array<std::string_view, 5> categories { "teamDigest", "syncFinished", "crashRecovery", "dictationFailure", "dictionaryLearning" };

// The day of the last digest shown; nothing when the file cannot be read.
std::optional<std::string> read_marker(fs::path const& marker)
{
    std::ifstream in(marker, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        return std::nullopt;
    return content;
}

void write_marker(fs::path const& marker, std::string const& day)
{
    std::error_code ec;
    fs::create_directories(marker.parent_path(), ec);
    std::ofstream out(marker, std::ios::binary | std::ios::trunc);
    out << day;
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
