#pragma once

#include "app/feature.h"
#include "platform/notifier.h"

#include <filesystem>
#include <memory>

namespace tovrelin {

// Registers notify_category. The team digest's marker is
// "team-digest-day.txt" in the store folder.
class NotificationsFeature final : public Feature {
public:
    NotificationsFeature(CommandRegistry& registry, std::unique_ptr<platform::Notifier> notifier, std::filesystem::path const& store_dir);

private:
    std::unique_ptr<platform::Notifier> m_notifier;
    std::filesystem::path m_digest_marker;
};

}
