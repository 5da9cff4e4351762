/*
 * Adapts the program's loopback capture, microphone and speaker transcription to the
 * meeting-capture interfaces. InstalledSources starts each capture and wraps it in a SourceHandle,
 * so meeting code only ever calls stop(). The microphone start also returns the rate and channel
 * count the capture reports, which stop_capture_source later uses to convert the buffer.
 * InstalledTranscriber resolves the Whisper engine from the stored app paths each time it is
 * asked. It copies the meeting's tracks into the diarization module's types and copies the results
 * back.
 */
#include "meeting_capture/installed_sources.h"

#include "meeting_diarization/speaker_transcription.h"
#include "system_audio/system_audio_capture.h"

namespace tovrelin::meeting_capture {

namespace {

class SystemAudioHandle final : public SourceHandle {
public:
    explicit SystemAudioHandle(std::unique_ptr<system_audio::SystemAudioCapture> capture)
        : m_capture(std::move(capture))
    {
    }
    std::optional<AppError> stop() override { return m_capture->stop(); }

private:
    std::unique_ptr<system_audio::SystemAudioCapture> m_capture;
};

class MicrophoneHandle final : public SourceHandle {
public:
    explicit MicrophoneHandle(std::unique_ptr<MicrophoneCapture> capture)
        : m_capture(std::move(capture))
    {
    }
    // This handle stops the microphone and always answers that no failure ended the capture.
    std::optional<AppError> stop() override
    {
        m_capture->stop();
        return std::nullopt;
    }

private:
    std::unique_ptr<MicrophoneCapture> m_capture;
};

class InstalledSources final : public MeetingSourceStarter {
public:
    InstalledSources(Microphone& microphone, std::shared_ptr<platform::LoopbackBackend> loopback)
        : m_microphone(microphone)
        , m_loopback(std::move(loopback))
    {
    }

    Result<std::unique_ptr<SourceHandle>> start_system_audio(std::shared_ptr<SharedCaptureBuffer> buffer, std::chrono::steady_clock::time_point start_instant, AppHandle& app) override
    {
        // The trailing empty braces leave the request's last field at its default value.
        auto capture = system_audio::start_system_audio_capture(system_audio::SystemAudioRequest { m_loopback, std::move(buffer), start_instant, &app, {} });
        if (!capture)
            return std::move(capture).error();
        // The handle is converted explicitly to the base pointer so the Result holds the interface
        // type.
        return std::unique_ptr<SourceHandle>(std::make_unique<SystemAudioHandle>(std::move(*capture)));
    }

    Result<StartedMicrophone> start_microphone(std::shared_ptr<SharedCaptureBuffer> buffer) override
    {
        auto capture = m_microphone.start_internal_format_capture(std::move(buffer));
        if (!capture)
            return std::move(capture).error();
        StartedMicrophone started;
        // Rate and channels must be read before the capture is moved into its handle, because
        // *capture is empty after the move.
        started.sample_rate_hz = (*capture)->sample_rate_hz();
        started.channels = (*capture)->channels();
        started.handle = std::make_unique<MicrophoneHandle>(std::move(*capture));
        return started;
    }

private:
    Microphone& m_microphone;
    std::shared_ptr<platform::LoopbackBackend> m_loopback;
};

class InstalledTranscriber final : public MeetingTranscriber {
public:
    explicit InstalledTranscriber(AppPaths paths)
        : m_paths(std::move(paths))
    {
    }

    Result<WhisperEnginePaths> resolve_engine() override { return resolve_whisper_engine(m_paths); }

    Result<MeetingTranscription> transcribe_speaker_segments(WhisperEnginePaths const& engine, std::vector<TranscriptionTrack> const& tracks, CancellationFlag cancel) override
    {
        std::vector<meeting_diarization::TranscriptionTrack> handed;
        handed.reserve(tracks.size());
        for (TranscriptionTrack const& track : tracks)
            handed.push_back({ track.samples, track.diarize });
        // cancel is dereferenced here, so callers must pass a non-null flag.
        auto transcribed = meeting_diarization::transcribe_speaker_segments(engine, handed, *cancel);
        if (!transcribed)
            return std::move(transcribed).error();
        MeetingTranscription out;
        // Transcripts and speakers are moved field by field into the meeting types. The
        // diarization error, if there is one, is carried even when the call succeeds.
        for (auto& piece : transcribed->transcripts)
            out.transcripts.push_back({ std::move(piece.text), std::move(piece.label), piece.track, piece.start, piece.end });
        for (auto& speaker : transcribed->speakers)
            out.speakers.push_back({ std::move(speaker.id), speaker.number, speaker.is_local_user });
        out.diarization_error = std::move(transcribed->diarization_error);
        return out;
    }

private:
    AppPaths m_paths;
};

}

std::unique_ptr<MeetingSourceStarter> installed_meeting_sources(Microphone& microphone, std::shared_ptr<platform::LoopbackBackend> loopback)
{
    return std::make_unique<InstalledSources>(microphone, std::move(loopback));
}

// paths is copied into the transcriber, so later changes to the caller's copy do not reach it.
std::unique_ptr<MeetingTranscriber> installed_meeting_transcriber(AppPaths const& paths)
{
    return std::make_unique<InstalledTranscriber>(paths);
}

}
