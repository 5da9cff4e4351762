/*
 * Stops capture sources and turns what they buffered into 16 kHz mono tracks. The sources'
 * destructor stops whatever is still listed and throws the result away.
 */
#include "meeting_capture/capture_sources.h"

#include "audio/audio_format.h"
#include "meeting_capture/meeting_errors.h"

namespace tovrelin::meeting_capture {

CaptureSources::~CaptureSources()
{
    for (CaptureSource& source : list)
        (void)stop_capture_source(std::move(source));
}

StoppedSource stop_capture_source(CaptureSource source)
{
    StoppedSource stopped;
    stopped.track.system_audio = source.system_audio;
    if (source.handle)
        stopped.capture_error = source.handle->stop();
    std::vector<std::int16_t> samples;
    if (source.buffer) {
        auto guard = source.buffer->lock();
        // If the buffer's lock cannot be taken, the samples stay empty and the loss is recorded,
        // but the track is still returned.
        if (!guard)
            stopped.lost_error = errors::samples_lost(source.system_audio);
        else
            samples.swap(**guard);
    }
    // Samples already at the internal rate and in one channel are moved as they are. Any other
    // format is downmixed and resampled.
    if (source.sample_rate_hz == audio::internal_rate_hz && source.channels == 1)
        stopped.track.samples = std::move(samples);
    else
        stopped.track.samples = audio::downmix_resample(samples, source.channels, source.sample_rate_hz, audio::internal_rate_hz);
    return stopped;
}

}
