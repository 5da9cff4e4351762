#include "insertion/insertion_feature.h"

#include "insertion/enter_key.h"

namespace tovrelin::insertion {

namespace {

InsertionRequest request_of(std::string const& text, bool restore_clipboard, std::optional<std::string> const& snippet_markup)
{
    return { text, restore_clipboard ? RestoreClipboard::Yes : RestoreClipboard::No, snippet_markup };
}

CommandResult answer_of(Result<InsertionResult> result)
{
    if (!result)
        return std::move(result).error();
    return result->to_json();
}

}

Result<InsertionResult> insert_into_dictation_target(HalvenorState& state, InsertionContext& context, InsertionRequest const& request)
{
    std::optional<CapturedTarget> target;
    {
        auto slot = state.insertion_target.lock();
        if (!slot)
            return errors::insertion_target_unavailable();
        target = std::exchange(**slot, std::nullopt);
    }
    return insert_text_into_target(context, request, target);
}

InsertionFeature::InsertionFeature(std::shared_ptr<platform::Desktop> desktop, CommandRegistry& registry, std::uint32_t own_process_id, Pause const& pause)
    : m_desktop(std::move(desktop))
{
    registry.set("insert_text", [desktop = m_desktop, remembered = m_remembered, pause](CommandContext& call) -> CommandResult {
        InsertionContext context { *desktop, *remembered, pause };
        return answer_of(insert_into_dictation_target(call.state, context, request_of(call.args.text("text"), call.args.flag("restoreClipboard"), call.args.optional_text("snippetMarkup"))));
    });
    registry.set("reinsert_text", [desktop = m_desktop, remembered = m_remembered, pause, own_process_id](CommandContext& call) -> CommandResult {
        InsertionContext context { *desktop, *remembered, pause };
        return answer_of(reinsert_text(context, request_of(call.args.text("text"), call.args.flag("restoreClipboard"), call.args.optional_text("snippetMarkup")), own_process_id));
    });
    registry.set("press_enter", [desktop = m_desktop, remembered = m_remembered](CommandContext& call) -> CommandResult {
        std::optional<CapturedTarget> target;
        {
            auto slot = call.state.insertion_target.lock();
            if (!slot)
                return errors::insertion_target_unavailable();
            target = std::exchange(**slot, std::nullopt);
        }
        if (auto pressed = press_enter(*desktop, *remembered, std::move(target)); !pressed)
            return std::move(pressed).error();
        return Json(nullptr);
    });
}

}
