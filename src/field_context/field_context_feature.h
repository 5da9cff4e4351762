#pragma once

#include "app/command_registry.h"
#include "app/feature.h"
#include "field_context/target_capture.h"
#include "platform/desktop.h"

#include <memory>

namespace tovrelin::field_context {

// Registers `focused_application` and `capture_field_context` and records
// the target of each dictation start.
class FieldContextFeature final : public Feature, public TargetCapture {
public:
    FieldContextFeature(std::shared_ptr<platform::Desktop> desktop, CommandRegistry& registry);

    std::optional<CapturedTarget> capture_foreground_target() override;
    FocusedApplication focused_application_of_target(CapturedTarget const& target) override;

private:
    std::shared_ptr<platform::Desktop> m_desktop;
};

}
