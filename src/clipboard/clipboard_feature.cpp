/*
 * Copies plain text through the desktop clipboard. copy_text answers null on success, or an
 * unknown_error that carries the user-facing message.
 */
#include "clipboard/clipboard_feature.h"

namespace tovrelin::clipboard {

Result<void, std::string> copy_text_to_clipboard(platform::Clipboard& clipboard, std::string const& text, platform::ClipboardHistory history)
{
    // Only the text and the history flag are set; the other fields stay empty.
    auto written = clipboard.write_text(platform::ClipboardText { text, std::nullopt, std::nullopt, history, std::nullopt });
    if (!written)
        return "Presse-papiers inaccessible : " + written.error();
    return {};
}

ClipboardFeature::ClipboardFeature(std::shared_ptr<platform::Desktop> desktop, CommandRegistry& registry)
    : m_desktop(std::move(desktop))
{
    // The handler holds its own shared_ptr, so the desktop lives as long as the handler does.
    registry.set("copy_text", [desktop = m_desktop](CommandContext& context) -> CommandResult {
        auto copied = copy_text_to_clipboard(*desktop->clipboard, context.args.text("text"));
        if (!copied)
            return unknown_error(copied.error());
        return Json(nullptr);
    });
}

}
