#include "field_context/field_context_feature.h"

#include "field_context/field_context.h"
#include "field_context/foreground_target.h"

namespace tovrelin::field_context {

FieldContextFeature::FieldContextFeature(std::shared_ptr<platform::Desktop> desktop, CommandRegistry& registry, NeighbourServices& services)
    : m_desktop(std::move(desktop))
{
    registry.set("focused_application", [desktop = m_desktop](CommandContext&) -> CommandResult {
        auto target = capture_foreground_target(*desktop, FocusedElementCapture::Skip);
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
    services.capture_foreground_target = [desktop = m_desktop] {
        return capture_foreground_target(*desktop, FocusedElementCapture::Record);
    };
    services.focused_application_of_target = [](CapturedTarget const& target) { return focused_application_of_target(target); };
}

}
