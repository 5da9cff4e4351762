#pragma once

#include "platform/sound_output.h"

#include <memory>

namespace tovrelin::platform {

// The default sink of the PulseAudio server (PipeWire's Pulse server too),
// an output being a sink by name. Connects on first use and again after the
// connection was lost.
std::unique_ptr<SoundOutput> make_pulse_sound_output();

}
