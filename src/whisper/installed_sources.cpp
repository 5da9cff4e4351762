/*
 * Provides local dictation's DictationSources object: it keeps a copy of the paths and a reference
 * to the microphone, resolves the installed engine afresh at each resolve_engine call, and for
 * start_capture opens a dictation capture whose recording carries its own shared buffer, wrapped
 * so that the buffer can be read and the capture stops when the wrapper goes.
 */
#include "whisper/installed_sources.h"

#include "whisper_install/engine_folder.h"

namespace tovrelin::whisper {

namespace {

class MicrophoneDictationCapture final : public DictationCapture {
public:
    explicit MicrophoneDictationCapture(DictationRecording recording)
        : m_capture(std::move(recording.capture))
        , m_buffer(std::move(recording.buffer))
    {
    }
    // The stop runs in the destructor's body, before either member is destroyed; holders of the
    // buffer keep their share afterwards.
    ~MicrophoneDictationCapture() override { stop_microphone_capture(std::move(m_capture)); }

    std::uint32_t sample_rate_hz() const override { return m_capture->sample_rate_hz(); }
    std::uint16_t channels() const override { return m_capture->channels(); }
    std::shared_ptr<SharedCaptureBuffer> buffer() const override { return m_buffer; }

private:
    std::unique_ptr<MicrophoneCapture> m_capture;
    std::shared_ptr<SharedCaptureBuffer> m_buffer;
};

class InstalledDictationSources final : public DictationSources {
public:
    InstalledDictationSources(AppPaths paths, Microphone& microphone)
        : m_paths(std::move(paths))
        , m_microphone(microphone)
    {
    }

    Result<EnginePaths> resolve_engine() override
    {
        auto resolved = resolve_whisper_engine(m_paths);
        if (!resolved)
            return std::move(resolved).error();
        return EnginePaths { resolved->executable, resolved->model };
    }

    Result<std::unique_ptr<DictationCapture>> start_capture(AppHandle& app) override
    {
        auto capture = m_microphone.start_dictation_capture(app);
        if (!capture)
            return std::move(capture).error();
        return std::unique_ptr<DictationCapture>(std::make_unique<MicrophoneDictationCapture>(std::move(*capture)));
    }

private:
    AppPaths m_paths;
    // Held by reference, so the microphone must outlive this object.
    Microphone& m_microphone;
};

}

std::unique_ptr<DictationSources> installed_dictation_sources(AppPaths const& paths, Microphone& microphone)
{
    return std::make_unique<InstalledDictationSources>(paths, microphone);
}

}
