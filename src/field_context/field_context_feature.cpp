#include "field_context/field_context_feature.h"

#include "field_context/field_context.h"
#include "field_context/foreground_target.h"

namespace tovrelin::field_context {

FieldContextFeature::FieldContextFeature(std::shared_ptr<platform::Desktop> desktop, CommandRegistry& registry)
    : m_desktop(std::move(desktop))
{
    registry.set("focused_application", [desktop = m_desktop](CommandContext&) -> CommandResult {
        auto target = field_context::capture_foreground_target(*desktop, FocusedElementCapture::Skip);
        if (!target)
            return Json(nullptr);
        Json answer = Json::object();
        answer["name"] = target->title;
        return answer;
    });
    registry.set("capture_field_context", [desktop = m_desktop](CommandContext&) -> CommandResult {
        auto context = capture_field_context(*desktop);
        return context ? context->to_json() : Json(nullptr);
    });
}

std::optional<CapturedTarget> FieldContextFeature::capture_foreground_target()
{
    return field_context::capture_foreground_target(*m_desktop, FocusedElementCapture::Record);
}

FocusedApplication FieldContextFeature::focused_application_of_target(CapturedTarget const& target)
{
    return field_context::focused_application_of_target(target);
}

}
