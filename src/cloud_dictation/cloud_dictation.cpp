#include "cloud_dictation/cloud_dictation.h"

#include "cloud_dictation/cloud_audio_feed.h"

namespace tovrelin::cloud_dictation {

namespace {

// The capture and the feed of one cloud dictation. Ending it stops the
// capture before the feed, so that the feed's last chunk carries every whole
// frame captured.
class CloudSession final : public Activity {
public:
    CloudSession(std::unique_ptr<MicrophoneCapture> capture, std::unique_ptr<CloudAudioFeed> feed)
        : m_capture(std::move(capture))
        , m_feed(std::move(feed))
    {
    }
    ~CloudSession() override { end(FinalChunk::Drop); }

    void end(FinalChunk final_chunk)
    {
        if (m_capture)
            stop_microphone_capture(std::move(m_capture));
        if (m_feed) {
            m_feed->stop(final_chunk);
            m_feed.reset();
        }
    }

private:
    std::unique_ptr<MicrophoneCapture> m_capture;
    std::unique_ptr<CloudAudioFeed> m_feed;
};

void end_session(CloudDictationSlot& cloud, FinalChunk final_chunk)
{
    cloud.running = false;
    std::unique_ptr<Activity> session = std::move(cloud.session);
    if (auto* ours = dynamic_cast<CloudSession*>(session.get()))
        ours->end(final_chunk);
}

}

CloudDictation::CloudDictation(Microphone& microphone)
    : m_microphone(microphone)
{
}

Result<void> CloudDictation::start_stream(CloudDictationSlot& cloud, AppHandle& app)
{
    if (cloud.running)
        return app_error("dictationAlreadyRunning", "Une dictée est déjà en cours.");

    // The audio a press kept goes out first, in the feed's first chunk.
    auto recording = m_microphone.start_dictation_capture(app);
    if (!recording)
        return std::move(recording).error();
    auto& capture = recording->capture;

    auto feed = CloudAudioFeed::start(app, recording->buffer, capture->sample_rate_hz(), capture->channels());
    if (!feed)
        return std::move(feed).error(); // the capture ends as it goes out of scope

    end_session(cloud, FinalChunk::Drop);
    cloud.session = std::make_unique<CloudSession>(std::move(capture), std::move(*feed));
    cloud.running = true;

    Json state = Json::object();
    state["state"] = "recording";
    state["message"] = "Tovrelin enregistre";
    app.emit("dictation-state", state);
    return {};
}

void CloudDictation::stop_cloud_dictation(CloudDictationSlot& cloud)
{
    end_session(cloud, FinalChunk::Send);
}

void CloudDictation::cancel_cloud_dictation(CloudDictationSlot& cloud)
{
    end_session(cloud, FinalChunk::Drop);
}

}
