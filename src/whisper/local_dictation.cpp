/*
 * Runs one local dictation from start to final text. start resolves the engine, starts the capture
 * and a partial-transcription worker, and records them in the caller's DictationEngine record
 * together with the language and the audio format. stop ends that session, takes the captured
 * samples, converts and gates them, and runs the engine once more under a deadline to get the
 * cleaned final transcript. cancel drops the session and the buffered audio without a run. The
 * calls share state only through the engine record, and its running flag orders them. A
 * pending-cancel counter, raised from any thread, lets a cancel end a final run that stop is
 * blocked in.
 */
#include "whisper/local_dictation.h"

#include "app/log.h"
#include "audio/audio_format.h"
#include "audio/speech_meter.h"
#include "audio/wav.h"
#include "whisper/engine_run.h"
#include "whisper/partial_transcription.h"
#include "whisper/transcript_cleanup.h"
#include "text/utf8.h"
#include "text/white_space.h"

namespace tovrelin::whisper {

namespace {

// The capture and the partial thread of one dictation. Destroying it stops
// the capture first, then the partial thread, so that no partial follows.
class LocalDictationSession final : public Activity {
public:
    LocalDictationSession(std::unique_ptr<DictationCapture> capture, std::unique_ptr<PartialWorker> partial)
        : m_capture(std::move(capture))
        , m_partial(std::move(partial))
    {
    }
    // Destruction goes through end(), so a session dropped by cancel's reset stops in the same
    // order as one ended by stop.
    ~LocalDictationSession() override { end(); }

    // Stops the capture, then the partial pass (a run in progress is
    // killed); answers when the capture had stopped.
    std::chrono::steady_clock::time_point end()
    {
        // Capture goes first because once it is destroyed the buffer no longer changes, so the
        // time taken next marks the end of the audio.
        m_capture.reset();
        auto const stopped = std::chrono::steady_clock::now();
        // This runs after the capture time is taken, so the reported stop time leaves out the
        // bounded wait for the partial thread.
        m_partial.reset();
        return stopped;
    }

private:
    std::unique_ptr<DictationCapture> m_capture;
    std::unique_ptr<PartialWorker> m_partial;
};

void emit_state(AppHandle& app, std::string_view state, std::string_view message)
{
    Json payload = Json::object();
    payload["state"] = state;
    payload["message"] = message;
    app.emit("dictation-state", payload);
}

AppError no_audio_captured()
{
    return app_error("noAudioCaptured", "Aucun son n’a été capturé. Vérifiez le microphone sélectionné dans Linux.");
}

// The stop's steps, from the command's start, as one log line.
class StopTimeLine {
public:
    using Clock = std::chrono::steady_clock;

    void mark(char const* step) { m_steps.emplace_back(step, Clock::now()); }
    void mark(char const* step, Clock::time_point at) { m_steps.emplace_back(step, at); }

    // Writes the line on every return path of stop past its running check, early errors included.
    // Each step is shown as milliseconds after the time line was made. For example, a capture
    // stopped at 12 ms and an engine answering at 2400 ms give "capture-stopped +12 …
    // engine-answered +2400 answered +2401".
    ~StopTimeLine()
    {
        // The wall-clock start anchors the steady-clock offsets, which cannot be read as a time of
        // day.
        auto const epoch_ms = std::chrono::duration_cast<std::chrono::milliseconds>(m_wall.time_since_epoch()).count();
        std::string line = "stop time line from " + std::to_string(epoch_ms) + ":";
        for (auto const& [step, at] : m_steps)
            line += " " + std::string(step) + " +" + std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(at - m_start).count());
        line += " answered +" + std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - m_start).count());
        log_line("dictation", line);
    }

private:
    Clock::time_point m_start = Clock::now();
    std::chrono::system_clock::time_point m_wall = std::chrono::system_clock::now();
    std::vector<std::pair<char const*, Clock::time_point>> m_steps;
};

// Sends the error's message as an "error" dictation state and passes the error on, so a caller can
// write return announced(...).
AppError announced(AppHandle& app, AppError error)
{
    emit_state(app, "error", error.message);
    return error;
}

}

// Keeps only the part before the first "_" or "-", trims it and lower-cases ASCII letters only.
// For example, "PT_br" gives "pt". Nothing left after the trim gives "auto", the value the partial
// pass checks before it records a detected language.
std::string normalise_dictation_language(std::string_view language)
{
    auto cut = language.find_first_of("_-");
    std::u32string text = text::decode_utf8_lossy(language.substr(0, cut));
    std::string trimmed = text::code_points_to_utf8(text::trim_white_space(text));
    if (trimmed.empty())
        return "auto";
    for (char& c : trimmed) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return trimmed;
}

LocalDictation::LocalDictation(std::unique_ptr<DictationSources> sources)
    : m_sources(std::move(sources))
{
}

Result<void> LocalDictation::start(DictationEngine& engine, AppHandle& app, std::string const& language)
{
    // This is checked before anything starts, so a second start leaves the running session
    // untouched.
    if (engine.running)
        return app_error("dictationAlreadyRunning", "Une dictée est déjà en cours.");
    // The previous dictation's audio is forgotten even if this start then fails.
    engine.last_audio.reset();

    auto paths = m_sources->resolve_engine();
    if (!paths)
        return std::move(paths).error();

    // Each failing return from here on destroys what was already created, so nothing is left
    // running when start fails.
    auto capture = m_sources->start_capture(app);
    if (!capture)
        return std::move(capture).error();
    // One buffer is shared by three users: the capture fills it, the partial worker copies
    // snapshots of it, and stop later takes its contents through the engine record.
    auto buffer = (*capture)->buffer();

    std::string normalised = normalise_dictation_language(language);
    // The partial worker fills this shared slot with the first language it detects, and stop reads
    // it so that the final pass uses the same language.
    auto detected = std::make_shared<DetectedLanguageSlot>();
    std::uint32_t rate = (*capture)->sample_rate_hz();
    std::uint16_t channels = (*capture)->channels();

    auto partial = PartialWorker::start({ &app, normalised, paths->executable, paths->model, buffer, detected, rate, channels });
    if (!partial)
        return std::move(partial).error(); // the capture stops as it goes out of scope

    // The record is written only after every part has started, so a failure above leaves it
    // unchanged apart from last_audio.
    engine.running = true;
    engine.language = normalised;
    engine.detected_language = std::move(detected);
    engine.sample_rate_hz = rate;
    engine.channels = channels;
    engine.capture_buffer = std::move(buffer);
    engine.engine_executable = paths->executable;
    engine.model_path = paths->model;
    engine.session = std::make_unique<LocalDictationSession>(std::move(*capture), std::move(*partial));

    emit_state(app, "recording", "Tovrelin enregistre");
    return {};
}

Result<std::string> LocalDictation::stop(DictationEngine& engine, AppHandle& app)
{
    if (!engine.running)
        return app_error("dictationNotRunning", "Aucune dictée n’est en cours.");
    // Created first so that its offsets count from the start of the command.
    StopTimeLine time_line;
    engine.running = false;
    // When the session is not a LocalDictationSession, or there is none, no capture-stopped step
    // is logged; the reset below still ends it.
    if (auto* session = dynamic_cast<LocalDictationSession*>(engine.session.get()))
        time_line.mark("capture-stopped", session->end());
    engine.session.reset();
    time_line.mark("partial-ended");
    emit_state(app, "processing", "Tovrelin transcrit localement");

    std::vector<std::int16_t> recording;
    {
        // A lock that yields nothing is reported as an unavailable capture.
        auto buffer = engine.capture_buffer->lock();
        if (!buffer)
            return app_error("audioCaptureUnavailable", "La capture audio est indisponible.");
        // The clear makes the moved-from vector certainly empty, so the next dictation does not
        // start with this one's samples.
        recording = std::move(**buffer);
        (*buffer)->clear();
    }
    if (recording.empty())
        return no_audio_captured();

    // The raw recording is released right after conversion, so both copies are not held during the
    // engine run.
    auto converted = audio::downmix_resample(recording, engine.channels, engine.sample_rate_hz, audio::internal_rate_hz);
    recording = {};
    // Audio under the is_silent thresholds skips the engine run and ends with the no-audio error
    // shown to the user.
    if (is_silent(converted))
        return announced(app, no_audio_captured());

    // The engine receives the gated audio, but last_audio keeps the converted audio from before
    // gating, and only once the WAV encoding has succeeded.
    auto gated = audio::gate_speech(converted);
    auto wav = audio::encode_wav_pcm16(gated);
    if (!wav)
        return std::move(wav).error();
    engine.last_audio = std::move(converted);

    if (!engine.engine_executable)
        return app_error("whisperRuntimeUnavailable", "Moteur Whisper indisponible.");
    if (!engine.model_path)
        return app_error("whisperModelUnavailable", "Modèle Whisper indisponible.");

    std::string language = engine.language;
    // The slot is set only when the partial pass ran with "auto" and detected a language;
    // otherwise the normalised request is used.
    if (auto slot = engine.detected_language->lock(); slot && **slot)
        language = ***slot;

    time_line.mark("audio-handed-over");
    // The deadline grows with the gated sample count through final_run_bound. The cancel test
    // reads the counter that cancel_arrived raises without the engine lock, so a cancel can end
    // this run while stop holds that lock.
    FinalRunLimits limits {
        std::chrono::steady_clock::now() + final_run_bound(gated.size()),
        [this] { return m_pending_cancels.load() > 0; },
    };
    auto text = run_final_whisper(*engine.engine_executable, *engine.model_path, language, std::as_bytes(std::span(*wav)), limits);
    time_line.mark("engine-answered");
    if (!text) {
        // Only an Exit failure is announced as an error state; every other failure kind is
        // returned without one.
        if (text.error().kind == FinalRunFailure::Kind::Exit)
            return announced(app, std::move(text).error().error);
        return std::move(text).error().error;
    }

    auto cleaned = clean_transcript(*text);
    // A transcript that cleans to nothing is reported as no audio, the same as silent input.
    if (!cleaned)
        return announced(app, no_audio_captured());
    app.emit("transcription-final", Json(*cleaned));
    emit_state(app, "ready", "Transcription terminée");
    return std::move(*cleaned);
}

void LocalDictation::cancel(DictationEngine& engine)
{
    // There is no running check, so cancelling an idle engine simply clears it again.
    engine.running = false;
    engine.last_audio.reset();
    // The session's destructor stops the capture and then the partial pass.
    engine.session.reset();
    // The buffer is emptied under its lock, so later reads find none of the cancelled audio. A
    // buffer whose lock yields nothing is left alone.
    if (auto buffer = engine.capture_buffer->lock())
        (*buffer)->clear();
}

void LocalDictation::cancel_arrived()
{
    // This is raised before the cancel waits for the engine lock, so a stop blocked in the final
    // run sees it through its cancel test.
    m_pending_cancels.fetch_add(1);
}

void LocalDictation::cancel_arrived_done()
{
    // Decrements but never goes below zero. A failed exchange reloads pending and retries, and the
    // loop gives up once the count is zero. For example, with 2 pending, two done calls leave 0
    // and a third leaves 0 as well.
    int pending = m_pending_cancels.load();
    while (pending > 0 && !m_pending_cancels.compare_exchange_weak(pending, pending - 1)) {}
}

}
