#pragma once

#include "platform/audio_capture.h"

#include <memory>

namespace tovrelin::platform {

// Capture through the PulseAudio client library (PipeWire's Pulse server
// too). Each connection has its own main loop thread; nothing connects until
// connect() is called.
std::unique_ptr<AudioBackend> make_pulse_audio_backend();

}
