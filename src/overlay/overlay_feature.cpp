/*
 * Registers the dictation overlay's commands and forwards each one's arguments to the single
 * controller the feature owns. Each handler reads its arguments from the command context, calls
 * the matching controller method and turns its result into a command answer: JSON null on success,
 * the controller's error otherwise. The handlers capture `this`, so the feature must outlive any
 * use of them through the registry.
 */
#include "overlay/overlay_feature.h"

namespace tovrelin::overlay {

namespace {

// Moves the error out when the controller failed, so the caller sees the controller's own error;
// success answers with JSON null, which carries no payload.
CommandResult answer(Result<void> done)
{
    if (!done)
        return std::move(done).error();
    return Json(nullptr);
}

}

// An empty store folder gives an empty path, which the constructor takes as "no place remembered";
// otherwise the file sits directly inside the folder.
std::filesystem::path positions_file_in(std::filesystem::path const& store_dir)
{
    if (store_dir.empty())
        return {};
    return store_dir / "overlay-position.json";
}

OverlayFeature::OverlayFeature(CommandRegistry& registry, AppHandle& app, platform::OverlayWindow& window, std::filesystem::path positions_file, StartTimer start_timer)
    : m_controller(window, app, std::move(positions_file), std::move(start_timer))
{
    registry.set("show_dictation_overlay", [this](CommandContext& context) -> CommandResult {
        return answer(m_controller.show(context.args.text("style"), context.args.text("shortcut")));
    });
    registry.set("update_dictation_overlay", [this](CommandContext& context) -> CommandResult {
        return answer(m_controller.update(context.args.int32("elapsed"), context.args.float32("level"), context.args.flag("listening")));
    });
    registry.set("set_overlay_phase", [this](CommandContext& context) -> CommandResult {
        return answer(m_controller.set_phase(context.args.text("phase"), context.args.optional_text("message")));
    });
    registry.set("set_overlay_style", [this](CommandContext& context) -> CommandResult {
        return answer(m_controller.set_style(context.args.text("style")));
    });
    // The controller's hide gives nothing to check, so this command always answers null.
    registry.set("hide_dictation_overlay", [this](CommandContext&) -> CommandResult {
        m_controller.hide();
        return Json(nullptr);
    });
    registry.set("reset_overlay_position", [this](CommandContext&) -> CommandResult {
        return answer(m_controller.reset_position());
    });
}

}
