/*
 * Runs a meeting recording from start to stored file. start_meeting_capture refuses while another
 * engine user is busy. begin_meeting_capture then creates an empty WAV in a private temporary
 * folder, starts system audio, the microphone or both into shared buffers, and records everything
 * in the slot. stop_meeting_capture moves the slot out under its lock and sets meeting_finalizing,
 * so finishing runs unlocked: sources are stopped, tracks are mixed into the temporary file and
 * transcribed, and the file is then archived or deleted. cancel_meeting_capture stops and deletes
 * without keeping anything.
 */
#include "meeting_capture/meeting_lifecycle.h"

#include "app/activity_checks.h"
#include "audio/audio_format.h"
#include "audio/wav.h"
#include "audio_archive/archive_errors.h"
#include "audio_archive/archive_folder.h"
#include "audio_archive/audio_file_names.h"
#include "meeting_capture/meeting_errors.h"
#include "meeting_capture/meeting_mix.h"
#include "platform/recording_files.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <system_error>
#include <utility>

namespace tovrelin::meeting_capture {

namespace fs = std::filesystem;

namespace {

// Temporary recordings are named prefix + id + suffix, and the start-up sweep deletes only names
// that carry both ends.
constexpr std::string_view temp_prefix = "tovrelin-meeting-";
constexpr std::string_view temp_suffix = ".wav";
// The mix is made and written this many samples at a time.
constexpr std::size_t mix_block_samples = 1 << 16;

// Both letter cases are accepted, so an id in upper- or lower-case hex passes meeting_id_is_valid.
bool is_hex_digit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

std::vector<CaptureSource>* source_list(MeetingCaptureSlot& meeting)
{
    // Only this module fills the slot's sources, always with CaptureSources.
    return meeting.sources ? &static_cast<CaptureSources&>(*meeting.sources).list : nullptr;
}

// Makes the private folder and writes a WAV holding only a header with zero data length. write_mix
// later rewrites that header with the real length.
Result<fs::path> create_temp_recording(MeetingPlaces const& places, std::string const& name)
{
    if (places.temp_dir.empty())
        return errors::temp_create_failed("le dossier des enregistrements temporaires est indisponible");
    std::error_code ec;
    // Any error from creating the parent is set aside; only ensure_private_folder's result decides
    // whether to go on.
    fs::create_directories(places.temp_dir.parent_path(), ec);
    if (auto prepared = platform::ensure_private_folder(places.temp_dir); !prepared)
        return errors::temp_create_failed(prepared.error().text);
    auto header = audio::wav_header_pcm16(0);
    if (!header)
        return errors::temp_create_failed(header.error().text());
    fs::path const path = places.temp_dir / name;
    if (auto written = platform::write_new_private_file(path, *header); !written)
        return errors::temp_create_failed(written.error().text);
    return path;
}

// The checks run in order: already active, engine resolvable, id shape, file name, then temporary
// file. Sources start only after the file exists, so each later failure goes through undo.
Result<void> begin_meeting_capture(MeetingCaptureSlot& slot, MeetingServices& services, AppHandle& app, std::string const& id, bool keep_audio, MeetingSource source)
{
    if (slot.active)
        return errors::already_recording();
    if (auto engine = services.transcriber.resolve_engine(); !engine)
        return std::move(engine).error();
    if (!meeting_id_is_valid(id))
        return errors::id_rejected();
    std::string const name = meeting_temp_file_name(id);
    if (auto checked = audio_archive::check_audio_file_name(name); !checked)
        return std::move(checked).error();
    auto path = create_temp_recording(services.places, name);
    if (!path)
        return std::move(path).error();

    auto const start_instant = std::chrono::steady_clock::now();
    auto sources = std::make_unique<CaptureSources>();
    // Stops every source started so far, dropping its samples, and deletes the temporary file. If
    // that deletion fails, its error is returned instead of the one that caused the undo.
    auto undo = [&](AppError error) -> Result<void> {
        for (CaptureSource& started : sources->list)
            (void)stop_capture_source(std::move(started));
        sources->list.clear();
        if (auto removed = audio_archive::remove_temp_recording(*path); !removed)
            return std::move(removed).error();
        return error;
    };
    // The Microphone source skips system audio and SystemAudio skips the microphone, so any other
    // source value starts both, system audio first. System audio is stored as internal-rate mono
    // with system_audio set.
    if (source != MeetingSource::Microphone) {
        auto buffer = std::make_shared<SharedCaptureBuffer>();
        auto started = services.sources.start_system_audio(buffer, start_instant, app);
        if (!started)
            return undo(std::move(started).error());
        sources->list.push_back(CaptureSource { std::move(*started), std::move(buffer), audio::internal_rate_hz, 1, true });
    }
    if (source != MeetingSource::SystemAudio) {
        auto buffer = std::make_shared<SharedCaptureBuffer>();
        auto started = services.sources.start_microphone(buffer);
        if (!started)
            return undo(std::move(started).error());
        // The microphone keeps the rate and channel count it reported, so it can be converted when
        // it stops.
        sources->list.push_back(CaptureSource { std::move(started->handle), std::move(buffer), started->sample_rate_hz, started->channels, false });
    }

    // The slot is filled only after every source has started, so a failed start leaves it
    // untouched.
    slot.started_ms = unix_millis_now();
    slot.sources = std::move(sources);
    slot.id = id;
    slot.temp_path = std::move(*path);
    slot.start_instant = start_instant;
    slot.active = true;
    slot.keep_audio = keep_audio;
    slot.source = std::string(meeting_source_text(source));
    return {};
}

// The mix, written block by block over the temporary recording.
Result<void> write_mix(fs::path const& path, std::span<CapturedTrack const> tracks, std::size_t length)
{
    // The header carries the final length; for example, ten seconds at 16 kHz is 160000 samples,
    // or 320000 data bytes.
    auto header = audio::wav_header_pcm16(length);
    if (!header)
        return errors::temp_write_failed(header.error().text());
    auto writer = platform::open_recording_for_rewrite(path);
    if (!writer)
        return errors::temp_write_failed(writer.error().text);
    if (auto written = (*writer)->write(*header); !written)
        return errors::temp_write_failed(written.error().text);
    std::vector<std::int16_t> block;
    std::vector<std::uint8_t> bytes;
    // Each pass mixes at most mix_block_samples samples. For example, a length of 150000 is
    // written as 65536, 65536, then 18928.
    for (std::size_t first = 0; first < length; first += mix_block_samples) {
        std::size_t const count = std::min(mix_block_samples, length - first);
        mix_range(tracks, first, count, block);
        bytes.resize(count * 2);
        // Each sample is written little-endian as two bytes: -2 becomes 0xFFFE and is written as
        // 0xFE, then 0xFF.
        for (std::size_t i = 0; i < count; ++i) {
            auto const value = static_cast<std::uint16_t>(block[i]);
            bytes[2 * i] = static_cast<std::uint8_t>(value & 0xFF);
            bytes[2 * i + 1] = static_cast<std::uint8_t>(value >> 8);
        }
        if (auto written = (*writer)->write(bytes); !written)
            return errors::temp_write_failed(written.error().text);
    }
    if (auto finished = (*writer)->finish(); !finished)
        return errors::temp_write_failed(finished.error().text);
    return {};
}

// Moves the recording into the meeting audio folder under id + ".wav".
Result<void> keep_recording(MeetingCaptureSlot& meeting, MeetingServices& services)
{
    auto folder = audio_archive::archive_folder(services.places.data_dir, audio_archive::Archive::Meetings);
    if (!folder)
        return std::move(folder).error();
    auto ensured = audio_archive::ensure_audio_folder(*folder);
    if (!ensured)
        return std::move(ensured).error();
    // Any existing entry at the destination, even a dangling link, stops the move before it
    // starts. If the lookup itself fails with an error, the code goes on to the rename.
    fs::path const destination = *ensured / (*meeting.id + ".wav");
    std::error_code ec;
    if (fs::symlink_status(destination, ec).type() != fs::file_type::not_found && !ec)
        return errors::audio_exists();

    fs::path const source = *meeting.temp_path;
    // A TargetExists outcome is reported as an existing recording and the temporary file stays. On
    // success the slot forgets the temporary path, so nothing deletes it later.
    auto renamed = services.rename(source, destination);
    if (renamed) {
        if (*renamed == platform::RenameOutcome::TargetExists)
            return errors::audio_exists();
        meeting.temp_path.reset();
        return {};
    }
    // Another disk, say: a fresh copy, then the temporary file goes.
    auto copied = platform::copy_file_create_new(source, destination);
    // Any copy failure other than EEXIST removes what was partly written before reporting.
    if (!copied) {
        if (copied.error().error == EEXIST)
            return errors::audio_exists(); // not ours to delete
        (void)platform::remove_file_if_present(destination);
        return errors::audio_store_failed(copied.error().text);
    }
    // If the temporary file cannot be deleted, the copy is removed again and the slot keeps the
    // temporary path.
    if (auto removed = audio_archive::remove_temp_recording(source); !removed) {
        (void)platform::remove_file_if_present(destination);
        return std::move(removed).error();
    }
    meeting.temp_path.reset();
    return {};
}

// Holds every source's track along with the first capture error and the first lost-samples error
// among them.
struct StoppedTracks {
    std::vector<CapturedTrack> tracks;
    std::optional<AppError> capture_error;
    std::optional<AppError> lost_error;
};

// Stops sources in list order, which begin_meeting_capture makes system audio before microphone,
// and keeps only the first error of each kind. The slot's sources are released even when it had
// none.
StoppedTracks stop_sources(MeetingCaptureSlot& meeting)
{
    StoppedTracks out;
    if (auto* list = source_list(meeting)) {
        for (CaptureSource& source : *list) {
            StoppedSource stopped = stop_capture_source(std::move(source));
            if (!out.capture_error && stopped.capture_error)
                out.capture_error = std::move(stopped.capture_error);
            if (!out.lost_error && stopped.lost_error)
                out.lost_error = std::move(stopped.lost_error);
            out.tracks.push_back(std::move(stopped.track));
        }
        list->clear();
    }
    meeting.sources.reset();
    return out;
}

// Lost samples fail the meeting outright, before anything is written.
Result<MeetingRecording> finish_tracks(MeetingCaptureSlot& meeting, StoppedTracks stopped, std::uint64_t ended_ms, MeetingServices& services)
{
    if (stopped.lost_error)
        return *stopped.lost_error;
    std::vector<CapturedTrack>& tracks = stopped.tracks;
    order_and_pad(tracks);
    // A missing or unparsable source text falls back to Microphone, which selects the no_audio
    // message for silence.
    MeetingSource const source = parse_meeting_source(meeting.source.value_or("")).value_or(MeetingSource::Microphone);
    std::vector<std::size_t> const audible = audible_track_indices(tracks);
    if (audible.empty()) {
        // A capture that died explains the silence better than the silence.
        if (stopped.capture_error)
            return *stopped.capture_error;
        // A silent meeting reports no_system_audio only when the source was system audio alone;
        // both sources or the microphone report no_audio.
        return source == MeetingSource::SystemAudio ? errors::no_system_audio() : errors::no_audio();
    }
    // The first track's sample count after order_and_pad is used as the mix length for every
    // track.
    std::size_t const length = tracks.front().samples.size();
    // The slot must still know its temporary file and id; otherwise nothing is written.
    if (!meeting.temp_path || !meeting.id)
        return errors::temp_write_failed("aucun enregistrement temporaire");
    if (auto written = write_mix(*meeting.temp_path, tracks, length); !written)
        return std::move(written).error();

    MeetingRecording recording;
    recording.id = *meeting.id;
    recording.started_ms = meeting.started_ms.value_or(0);
    recording.ended_ms = ended_ms;
    // Bytes on disk: for example, 160000 samples gives wav_header_size + 320000.
    recording.byte_count = audio::wav_header_size + 2 * static_cast<std::uint64_t>(length);
    // The first capture failure is kept on the recording alongside the audio captured before it.
    recording.system_audio_error = std::move(stopped.capture_error);

    // The engine is resolved again before transcribing. The cancel flag is a fresh one that
    // nothing here sets.
    auto transcription = [&]() -> Result<MeetingTranscription> {
        auto engine = services.transcriber.resolve_engine();
        if (!engine)
            return std::move(engine).error();
        auto const mapped = map_transcription_tracks(tracks, audible, source);
        return services.transcriber.transcribe_speaker_segments(*engine, mapped, std::make_shared<std::atomic<bool>>(false));
    }();
    // keep_audio decides what happens to the file only when transcription succeeds.
    bool keep = meeting.keep_audio;
    if (transcription) {
        recording.segments = build_meeting_segments(transcription->transcripts);
        recording.speakers = speakers_named_by(transcription->speakers, recording.segments);
        recording.diarization_error = std::move(transcription->diarization_error);
    } else {
        // The recording is made and only its transcription failed: it is kept
        // whatever was chosen, so the meeting can be transcribed again.
        recording.transcription_error = std::move(transcription).error();
        keep = true;
    }

    // A kept recording moves to the archive and gets its file name; otherwise the temporary file
    // is deleted. A failed move or deletion fails the whole stop even though the mix and
    // transcript exist.
    if (keep) {
        if (auto kept = keep_recording(meeting, services); !kept)
            return std::move(kept).error();
        recording.audio_file_name = *meeting.id + ".wav";
    } else if (auto removed = remove_meeting_temp_file(meeting); !removed) {
        return std::move(removed).error();
    }
    return recording;
}

}

// An empty data folder gives an empty path, which create_temp_recording and the sweep treat as
// unavailable.
fs::path meeting_temp_folder(fs::path const& data_dir)
{
    return data_dir.empty() ? fs::path() : data_dir / "meeting-capture";
}

// For example, an id of 123e4567-e89b-12d3-a456-426614174000 gives
// tovrelin-meeting-123e4567-e89b-12d3-a456-426614174000.wav.
std::string meeting_temp_file_name(std::string const& id)
{
    return std::string(temp_prefix) + id + std::string(temp_suffix);
}

// Accepts only 36 characters: dashes at 8, 13, 18 and 23 and hex digits everywhere else. Braces,
// missing dashes or any other length fail.
bool meeting_id_is_valid(std::string_view id)
{
    if (id.size() != 36)
        return false;
    for (std::size_t i = 0; i < id.size(); ++i) {
        bool const dash_place = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash_place ? id[i] != '-' : !is_hex_digit(id[i]))
            return false;
    }
    return true;
}

// A clock set before the epoch gives 0 instead of a wrapped unsigned value.
std::uint64_t unix_millis_now()
{
    auto const since = std::chrono::system_clock::now().time_since_epoch();
    if (since.count() < 0)
        return 0;
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

// Locks are taken in a fixed order: engine gate, dictation engine, cloud dictation (released at
// once), then the meeting slot. The gate, engine and meeting locks stay held until the meeting has
// begun.
Result<void> start_meeting_capture(HalvenorState& state, MeetingServices& services, AppHandle& app, std::string const& id, bool keep_audio, std::string const& source_text)
{
    auto const source = parse_meeting_source(source_text);
    if (!source)
        return errors::source_unsupported(source_text);
    // A lock that cannot be taken because its holder failed is answered as an unavailable engine.
    auto gate = state.engine_gate.lock();
    if (!gate)
        return tovrelin::errors::dictation_engine_unavailable();
    if (state.whisper_installing.load())
        return errors::installation_running();
    if (state.meeting_finalizing.load())
        return errors::finalizing_on_start();
    auto engine = state.dictation_engine.lock();
    if (!engine)
        return tovrelin::errors::dictation_engine_unavailable();
    if ((*engine)->running)
        return errors::dictation_running();
    {
        auto cloud = state.cloud_dictation.lock();
        if (!cloud)
            return tovrelin::errors::dictation_engine_unavailable();
        if ((*cloud)->running)
            return errors::cloud_dictation_running();
    }
    if (file_transcription_running(state))
        return errors::file_transcription_running();
    auto meeting = state.meeting_capture.lock();
    if (!meeting)
        return tovrelin::errors::dictation_engine_unavailable();
    // meeting_finalizing is checked again under the meeting lock. stop sets it while holding that
    // lock, so a stop that began after the first check is caught here.
    if (state.meeting_finalizing.load())
        return errors::finalizing_on_start();
    if (auto begun = begin_meeting_capture(**meeting, services, app, id, keep_audio, *source); !begun)
        return begun;
    services.tray_tooltip.set_tray_tooltip(recording_tooltip);
    return {};
}

// Under the lock, the slot is swapped for an empty one and meeting_finalizing is set. The long
// finish then runs without the lock while starts and cancels are refused.
Result<MeetingRecording> stop_meeting_capture(HalvenorState& state, MeetingServices& services)
{
    MeetingCaptureSlot moved;
    {
        auto meeting = state.meeting_capture.lock();
        if (!meeting)
            return tovrelin::errors::dictation_engine_unavailable();
        if (!(*meeting)->active)
            return errors::not_running();
        state.meeting_finalizing.store(true);
        moved = std::exchange(**meeting, MeetingCaptureSlot {});
    }
    // Exceptions from finishing become stop_failed errors, so meeting_finalizing is always cleared
    // and the tooltip reset afterwards.
    Result<MeetingRecording> result = [&]() -> Result<MeetingRecording> {
        try {
            return finish_meeting_capture(std::move(moved), services);
        } catch (std::exception const& error) {
            return errors::stop_failed(error.what());
        } catch (...) {
            return errors::stop_failed("erreur inconnue");
        }
    }();
    state.meeting_finalizing.store(false);
    services.tray_tooltip.set_tray_tooltip(ready_tooltip);
    return result;
}

// Refused while a stop is finishing. Otherwise it stops the sources without keeping samples,
// deletes the temporary file and clears the slot, and it succeeds even when nothing was running.
Result<void> cancel_meeting_capture(HalvenorState& state, MeetingServices& services)
{
    if (state.meeting_finalizing.load())
        return errors::finalizing_on_cancel();
    bool was_active = false;
    {
        auto meeting = state.meeting_capture.lock();
        if (!meeting)
            return tovrelin::errors::dictation_engine_unavailable();
        MeetingCaptureSlot& slot = **meeting;
        was_active = slot.active;
        slot.active = false;
        if (auto* list = source_list(slot)) {
            for (CaptureSource& source : *list)
                (void)stop_capture_source(std::move(source));
            list->clear();
        }
        slot.sources.reset();
        // If the deletion fails, the function returns with the sources already stopped and active
        // cleared, but with the path, id and times still set and the tooltip unchanged.
        if (slot.temp_path) {
            if (auto removed = audio_archive::remove_temp_recording(*slot.temp_path); !removed)
                return std::move(removed).error();
        }
        slot.temp_path.reset();
        slot.id.reset();
        slot.started_ms.reset();
        slot.start_instant.reset();
        slot.source.reset();
    }
    // The tooltip is reset only when a meeting was recording, so cancelling while idle changes
    // nothing visible.
    if (was_active)
        services.tray_tooltip.set_tray_tooltip(ready_tooltip);
    return {};
}

// Takes the slot by value. On failure it deletes the temporary file, and an error from that
// deletion replaces the first error; otherwise the first error is returned.
Result<MeetingRecording> finish_meeting_capture(MeetingCaptureSlot meeting, MeetingServices& services)
{
    meeting.active = false;
    std::uint64_t const ended_ms = unix_millis_now();
    auto outcome = finish_tracks(meeting, stop_sources(meeting), ended_ms, services);
    if (outcome)
        return outcome;
    if (auto removed = remove_meeting_temp_file(meeting); !removed)
        return std::move(removed).error();
    return outcome;
}

// Does nothing once the path is gone, so calling it after keep_recording or an earlier removal
// succeeds.
Result<void> remove_meeting_temp_file(MeetingCaptureSlot& meeting)
{
    if (!meeting.temp_path)
        return {};
    if (auto removed = audio_archive::remove_temp_recording(*meeting.temp_path); !removed)
        return removed;
    meeting.temp_path.reset();
    return {};
}

// A missing folder counts as swept. Each matching file is removed, and the first failure ends the
// sweep, leaving later files for the next start-up.
Result<void> sweep_meeting_temp_files(fs::path const& temp_dir)
{
    if (temp_dir.empty())
        return {};
    std::error_code ec;
    fs::directory_iterator entries(temp_dir, ec);
    if (ec) {
        if (ec == std::errc::no_such_file_or_directory)
            return {};
        return audio_archive::errors::temporary_remove_failed(temp_dir, ec.message());
    }
    for (fs::directory_iterator const end; entries != end; entries.increment(ec)) {
        if (ec)
            return audio_archive::errors::temporary_remove_failed(temp_dir, ec.message());
        // Only names that start with the prefix and end in .wav are removed; other files in the
        // folder are left alone.
        std::string const name = audio_archive::file_name_text(entries->path().filename().string());
        if (name.starts_with(temp_prefix) && name.ends_with(temp_suffix)) {
            if (auto removed = audio_archive::remove_temp_recording(entries->path()); !removed)
                return removed;
        }
    }
    // A failed increment can also end the loop, so its error is checked once more here.
    if (ec)
        return audio_archive::errors::temporary_remove_failed(temp_dir, ec.message());
    return {};
}

}
