#pragma once

#include "app/result.h"
#include "platform/audio_capture.h"

#include <string>
#include <vector>

namespace tovrelin {

// Ids kept as the user ordered them: trimmed of white space (Unicode sense)
// at both ends, blank ones dropped, duplicates kept.
std::vector<std::string> normalize_microphone_order(std::vector<std::string> const& ids);

// The device to capture: the first order entry (exact, case-sensitive id)
// that names a present device, confirmed by a second enumeration; else the
// default input device; else microphoneUnavailable. A device that vanished
// between the two enumerations sends the choice to the default, not to a
// later entry. `connection` may be null (the sound server is unreachable).
// Blocks on the sound server; runs on the capture thread.
Result<platform::AudioInputDevice> select_input_device(std::vector<std::string> const& order, platform::AudioConnection* connection);

}
