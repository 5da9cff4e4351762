#pragma once

#include "app/dictation_types.h"

#include <optional>

namespace tovrelin {

// Records where a dictation started, for the insertion that follows it.
// Provided by the field-context feature; used by the dictation start.
class TargetCapture {
public:
    virtual ~TargetCapture() = default;

    // The foreground window with its process and focused element, or nothing
    // when no window has the focus. Any thread; blocks on the window system
    // and the accessibility bus, each bounded by its time-out.
    virtual std::optional<CapturedTarget> capture_foreground_target() = 0;
    // What the front end shows of a target. Any thread; never blocks.
    virtual FocusedApplication focused_application_of_target(CapturedTarget const& target) = 0;
};

// Without a field-context feature no window is ever known.
class NoTargetCapture final : public TargetCapture {
public:
    std::optional<CapturedTarget> capture_foreground_target() override { return std::nullopt; }
    FocusedApplication focused_application_of_target(CapturedTarget const& target) override { return { target.title, target.executable }; }
};

}
