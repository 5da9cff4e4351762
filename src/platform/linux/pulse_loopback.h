#pragma once

#include "platform/loopback_capture.h"

#include <pulse/sample.h>

#include <memory>

namespace tovrelin::platform {

// Loopback of the default sink through its monitor source, with its own
// connection to the server (PipeWire's Pulse server too).
std::unique_ptr<LoopbackBackend> make_pulse_loopback_backend();

namespace pulse {

// The format a monitor is recorded in, and how it is described. Formats the
// capture reads directly are kept (S16LE, S24LE, S32LE, FLOAT32LE); S24_32LE
// keeps its 24 bits in the low bytes, so it is asked for as S32LE; every
// other format (U8, A-law, µ-law, big-endian) as FLOAT32LE. The server
// converts; rate and channels stay the monitor's own. Pure.
struct LoopbackRecordFormat {
    pa_sample_format_t record_format;
    LoopbackFormat described;
};
LoopbackRecordFormat loopback_record_format(pa_sample_spec const& monitor);

}

}
