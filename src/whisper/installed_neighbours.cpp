/*
 * Builds the two callbacks local dictation calls into: one resolves the installed engine's
 * executable and model afresh on each call from a copy of the paths, the other starts the
 * microphone's metered capture into the buffer it is given and wraps the result. The capture
 * callback keeps the microphone by reference.
 */
#include "whisper/installed_neighbours.h"

#include "whisper_install/engine_folder.h"

namespace tovrelin::whisper {

namespace {

class MicrophoneDictationCapture final : public DictationCapture {
public:
    explicit MicrophoneDictationCapture(std::unique_ptr<MicrophoneCapture> capture)
        : m_capture(std::move(capture))
    {
    }
    // Dropping the wrapper hands the capture to stop_microphone_capture, so releasing it stops the
    // recording.
    ~MicrophoneDictationCapture() override { stop_microphone_capture(std::move(m_capture)); }

    std::uint32_t sample_rate_hz() const override { return m_capture->sample_rate_hz(); }
    std::uint16_t channels() const override { return m_capture->channels(); }

private:
    std::unique_ptr<MicrophoneCapture> m_capture;
};

}

DictationNeighbours installed_dictation_neighbours(AppPaths const& paths, Microphone& microphone)
{
    DictationNeighbours neighbours;
    neighbours.resolve_engine = [paths]() -> Result<EnginePaths> {
        auto resolved = resolve_whisper_engine(paths);
        if (!resolved)
            return std::move(resolved).error();
        return EnginePaths { resolved->executable, resolved->model };
    };
    neighbours.start_capture = [&microphone](AppHandle& app, std::shared_ptr<SharedCaptureBuffer> buffer) -> Result<std::unique_ptr<DictationCapture>> {
        auto capture = microphone.start_metered_capture(app, std::move(buffer));
        if (!capture)
            return std::move(capture).error();
        return std::unique_ptr<DictationCapture>(std::make_unique<MicrophoneDictationCapture>(std::move(*capture)));
    };
    return neighbours;
}

}
