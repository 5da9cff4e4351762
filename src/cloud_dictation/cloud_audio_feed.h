#pragma once

#include "app/app_handle.h"
#include "app/dictation_types.h"
#include "app/json.h"
#include "app/result.h"

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <thread>

namespace tovrelin::cloud_dictation {

// The payload of `cloud-audio-chunk` for samples already at 24 kHz mono:
// {audio: padded standard base64 of the 16-bit little-endian samples,
// samples: their count}.
Json cloud_audio_chunk_payload(std::span<std::int16_t const> samples);

// Takes the whole frames out of the capture buffer (an incomplete last frame
// stays for the next call), converts them to 24 kHz mono and emits them as
// one `cloud-audio-chunk`. Emits nothing when no sample results. Holds the
// buffer's lock only while taking the samples; a poisoned buffer is skipped.
void emit_cloud_audio_chunk(AppHandle& app, SharedCaptureBuffer& buffer, std::uint16_t channels, std::uint32_t sample_rate_hz);

// How a feed ends.
enum class FinalChunk {
    Send = 1, // what was captured since the last tick goes out first, then
              // the end mark {audio: "", samples: 0, last: true}
    Drop,     // a cancelled dictation: nothing more leaves the program
};

// The thread "tovrelin-cloud" that emits the captured audio every 200 ms.
// Neither the thread nor the stop takes a lock of the shared state.
class CloudAudioFeed {
public:
    static constexpr std::chrono::milliseconds tick { 200 };

    // cloudAudioStreamStartFailed when the thread cannot be created.
    static Result<std::unique_ptr<CloudAudioFeed>> start(AppHandle& app, std::shared_ptr<SharedCaptureBuffer> buffer, std::uint32_t sample_rate_hz, std::uint16_t channels);

    // Ends the thread (emitting the last chunk when asked) and waits for it.
    // Stop the capture first, so that the last chunk holds every frame it
    // appended. A second call does nothing.
    void stop(FinalChunk final_chunk);
    ~CloudAudioFeed();

    CloudAudioFeed(CloudAudioFeed const&) = delete;
    CloudAudioFeed& operator=(CloudAudioFeed const&) = delete;

private:
    CloudAudioFeed() = default;
    void run(AppHandle& app, std::shared_ptr<SharedCaptureBuffer> buffer, std::uint32_t sample_rate_hz, std::uint16_t channels);

    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_stop_requested = false;
    FinalChunk m_final_chunk = FinalChunk::Send;
    std::thread m_thread;
};

}
