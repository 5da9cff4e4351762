#pragma once

#include "app/result.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tovrelin::platform {

// Sample formats a sound server may report for an input. Only I16, U16 and
// F32 are captured; the others are named in the refusal.
enum class SampleFormat {
    I8 = 1,
    I16,
    I32,
    I64,
    U8,
    U16,
    U32,
    U64,
    F32,
    F64,
};

// "I16", "F32", …
constexpr std::string_view sample_format_name(SampleFormat format)
{
    switch (format) {
    case SampleFormat::I8: return "I8";
    case SampleFormat::I16: return "I16";
    case SampleFormat::I32: return "I32";
    case SampleFormat::I64: return "I64";
    case SampleFormat::U8: return "U8";
    case SampleFormat::U16: return "U16";
    case SampleFormat::U32: return "U32";
    case SampleFormat::U64: return "U64";
    case SampleFormat::F32: return "F32";
    case SampleFormat::F64: return "F64";
    }
    return "?";
}

// One input device as the sound server lists it. `id` is what selects it again
// (opaque to the front end); `name` is what the user reads, absent when the
// server gives none.
struct AudioInputDevice {
    std::string id;
    std::optional<std::string> name;

    bool operator==(AudioInputDevice const&) const = default;
};

struct AudioStreamConfig {
    std::uint32_t sample_rate_hz = 0;
    std::uint16_t channels = 0;
    SampleFormat format = SampleFormat::I16;
};

// The callbacks of one input stream. Exactly the one matching the stream's
// format is called, on the sound server's audio thread, once per block of
// interleaved samples; it must return quickly and must not throw. `on_error`
// is called (same thread) when the stream fails or the connection to the
// server is lost; no block follows it.
struct AudioInputCallbacks {
    std::function<void(std::span<std::int16_t const>)> on_i16;
    std::function<void(std::span<std::uint16_t const>)> on_u16;
    std::function<void(std::span<float const>)> on_f32;
    std::function<void(std::string const& error_text)> on_error;
};

// A built input stream. Destroying it stops capture; once the destructor has
// returned no callback runs any more and the callbacks have been released.
class AudioInputStream {
public:
    virtual ~AudioInputStream() = default;
    // Starts delivering blocks. Blocks the caller up to a few seconds.
    virtual Result<void, std::string> start() = 0;
};

// One connection to the sound server. Every call blocks its caller, bounded
// by a time-out of a few seconds; failures carry the server's text. Use from
// one thread at a time.
class AudioConnection {
public:
    virtual ~AudioConnection() = default;

    // The capture devices in the server's order; monitors of outputs are not
    // capture devices and are left out.
    virtual Result<std::vector<AudioInputDevice>, std::string> input_devices() = 0;
    // The system's default capture device; none when there is no such device.
    virtual Result<std::optional<AudioInputDevice>, std::string> default_input_device() = 0;
    // The device's own rate and channel count, and the sample format that
    // capture will deliver.
    virtual Result<AudioStreamConfig, std::string> default_input_config(AudioInputDevice const& device) = 0;
    // A stream on the device in `config`, not started yet.
    virtual Result<std::unique_ptr<AudioInputStream>, std::string> build_input_stream(AudioInputDevice const& device, AudioStreamConfig const& config, AudioInputCallbacks callbacks) = 0;
};

// Opens connections. Building one never touches the sound server.
class AudioBackend {
public:
    virtual ~AudioBackend() = default;
    // Any thread; blocks up to a few seconds.
    virtual Result<std::unique_ptr<AudioConnection>, std::string> connect() = 0;
    // Opens ahead what the first connection needs, so that it is as quick as
    // the later ones. Any thread; blocks up to a few seconds; failures are
    // left to connect() to report.
    virtual void prepare() {}
};

}
