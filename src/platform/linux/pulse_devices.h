#pragma once

#include "platform/audio_capture.h"
#include "platform/linux/pulse_context.h"

#include <optional>
#include <string>
#include <vector>

namespace tovrelin::platform::pulse {

// Source listing. Each call takes the loop lock itself and is bounded.

// Every source that is not the monitor of a sink, in the server's order; the
// id is the source name, the name its description.
Result<std::vector<AudioInputDevice>, std::string> list_capture_sources(PulseContext& context);

// The server's default source when it is a capture source; none when there
// is no default or it is a monitor (a monitor records the speakers, not the
// user).
Result<std::optional<AudioInputDevice>, std::string> default_capture_source(PulseContext& context);

// The source's own rate and channel count; F32 for float sources and I16 for
// every other format, which the server converts while recording.
Result<AudioStreamConfig, std::string> source_config(PulseContext& context, std::string const& source_name);

}
