#pragma once

#include "app/result.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

namespace tovrelin::platform {

// What the default output plays, as the sound server describes the stream
// it records: a wave format tag (1 PCM, 3 float), the bits of one sample,
// the channel count and rate. Samples arrive interleaved, little-endian.
struct LoopbackFormat {
    std::uint16_t tag = 0;
    std::uint16_t bits_per_sample = 0;
    std::uint32_t channels = 0;
    std::uint32_t sample_rate_hz = 0;
};

enum class LoopbackFailure {
    NoOutputDevice = 1, // no default output, or it has nothing to record from
    CaptureFailed,
};

struct LoopbackError {
    LoopbackFailure kind;
    std::string text; // the sound server's text, naming the failing call
};

// The callbacks of a running loopback stream, on the sound server's thread:
// they must copy what they need and return at once, and must not throw.
struct LoopbackCallbacks {
    // Whole frames in the stream's format.
    std::function<void(std::span<std::uint8_t const>)> on_data;
    // A gap in the stream of this many bytes, to be read as silence.
    std::function<void(std::size_t bytes)> on_hole;
    // The stream failed or the server went; nothing follows.
    std::function<void(std::string const& text)> on_error;
};

// A running stream. Destroying it stops the recording; once the destructor
// has returned no callback runs any more.
class LoopbackStream {
public:
    virtual ~LoopbackStream() = default;
};

// The default output's monitor, opened and described but not recording yet.
// Use from one thread.
class LoopbackDevice {
public:
    virtual ~LoopbackDevice() = default;
    virtual LoopbackFormat format() const = 0;
    // Starts recording; blocks up to a few seconds.
    virtual Result<std::unique_ptr<LoopbackStream>, std::string> start(LoopbackCallbacks callbacks) = 0;
};

// Opens the default output's monitor. Building one never touches the server.
class LoopbackBackend {
public:
    virtual ~LoopbackBackend() = default;
    // Connects and finds the device; blocks up to a few seconds. Any thread.
    virtual Result<std::unique_ptr<LoopbackDevice>, LoopbackError> open_default_output() = 0;
};

}
