#pragma once

#include "app/result.h"
#include "platform/notifier.h"

#include <filesystem>
#include <optional>
#include <string>

namespace tovrelin {

// Shows one notification of a known category and answers whether it was
// shown. "teamDigest" needs `day` and is shown at most once per local day:
// the marker file keeps the day of the last digest shown (written only after
// a show; an empty marker path keeps nothing and tests nothing). Fails only
// with notificationCategoryInvalid or notificationDayRequired. Blocks on the
// file and the notification server.
Result<bool> show_category_notification(platform::Notifier& notifier, std::filesystem::path const& digest_marker,
    std::string const& category, std::string const& title, std::string const& body, std::optional<std::string> const& day);

}
