#pragma once

#include "platform/audio_capture.h"
#include "platform/linux/pulse_context.h"

#include <memory>
#include <string>

namespace tovrelin::platform::pulse {

// One record stream on a source, at the config's rate and channel count, in
// signed 16-bit or 32-bit float (native endian); blocks of about 20 ms.
Result<std::unique_ptr<AudioInputStream>, std::string> build_record_stream(std::shared_ptr<PulseContext> context, std::string const& source_name, AudioStreamConfig const& config, AudioInputCallbacks callbacks);

}
