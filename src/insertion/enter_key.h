#pragma once

#include "app/dictation_types.h"
#include "app/result.h"
#include "insertion/remembered_target.h"
#include "platform/desktop.h"

#include <optional>

namespace tovrelin::insertion {

// Presses Enter once in the field the dictation went to: the dictation target
// still held (taken by the caller), else the target of the last verified
// insertion. Both are consumed whatever happens. Refuses with
// `pressEnterTargetChanged` when neither is there or the focus moved, and
// answers `pressEnterFailed` when the key could not be sent.
Result<void> press_enter(platform::Desktop& desktop, RememberedTargetSlot& remembered, std::optional<CapturedTarget> dictation_target);

}
