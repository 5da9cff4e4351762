/*
 * Wires notify_category to show_category_notification, using the feature's notifier and digest
 * marker. The command answers the shown flag as JSON, or the error.
 */
#include "notifications/notifications_feature.h"

#include "notifications/category_notification.h"

namespace tovrelin {

NotificationsFeature::NotificationsFeature(CommandRegistry& registry, std::unique_ptr<platform::Notifier> notifier, std::filesystem::path const& store_dir)
    : m_notifier(std::move(notifier))
    , m_digest_marker(store_dir.empty() ? std::filesystem::path() : store_dir / "team-digest-day.txt")
{
    registry.set("notify_category", [this](CommandContext& context) -> CommandResult {
        Arguments const& args = context.args;
        Result<bool> shown = show_category_notification(*m_notifier, m_digest_marker, args.text("category"), args.text("title"), args.text("body"), args.optional_text("day"));
        if (!shown)
            return std::move(shown).error();
        return Json(*shown);
    });
}

}
