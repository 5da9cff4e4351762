#include "file_transcription/transcription_jobs.h"

#include "audio_decode/decode_audio_file.h"
#include "audio_decode/decode_errors.h"
#include "audio_decode/sample_conversion.h"
#include "file_transcription/silence_chunking.h"
#include "strict/base64.h"
#include "whisper/engine_run.h"

#include <charconv>

namespace tovrelin::file_transcription {

Result<CancellationFlag> register_transcription_job(PoisonableMutex<FileTranscriptionRegistry>& jobs, std::string const& job_id)
{
    auto registered = jobs.with_locked([&](FileTranscriptionRegistry& registry) -> Result<CancellationFlag> {
        if (registry.closed)
            return audio_decode::decode_errors::cancelled();
        if (registry.jobs.contains(job_id))
            return app_error("fileTranscriptionAlreadyRunning", "Cet identifiant de transcription est déjà utilisé.");
        auto flag = std::make_shared<std::atomic<bool>>(false);
        registry.jobs.emplace(job_id, flag);
        return flag;
    });
    if (!registered)
        return app_error("fileTranscriptionUnavailable", "Le registre des transcriptions est indisponible.");
    return std::move(*registered);
}

bool cancel_transcription_job(PoisonableMutex<FileTranscriptionRegistry>& jobs, std::string const& job_id)
{
    return jobs.with_locked([&](FileTranscriptionRegistry& registry) {
                   auto found = registry.jobs.find(job_id);
                   if (found == registry.jobs.end())
                       return false;
                   found->second->exchange(true);
                   return true;
               })
        .value_or(false);
}

std::size_t close_transcription_jobs(PoisonableMutex<FileTranscriptionRegistry>& jobs)
{
    return jobs.with_locked([](FileTranscriptionRegistry& registry) {
                   registry.closed = true;
                   for (auto& [id, flag] : registry.jobs)
                       flag->exchange(true);
                   return registry.jobs.size();
               })
        .value_or(0);
}

void unregister_transcription_job(PoisonableMutex<FileTranscriptionRegistry>& jobs, std::string const& job_id)
{
    jobs.with_locked([&](FileTranscriptionRegistry& registry) { return registry.jobs.erase(job_id); });
}

Json progress_payload(std::string const& job_id, float progress)
{
    // The shortest text that reads back as the same float (1/3 is
    // 0.33333334), not the float widened to a double's digits.
    char digits[32];
    auto written = std::to_chars(digits, digits + sizeof digits, progress);
    std::string number(digits, written.ptr);
    if (number.find_first_of(".e") == std::string::npos)
        number += ".0";
    Json payload = Json::object();
    payload["jobId"] = job_id;
    payload["progress"] = Json::parse(number);
    return payload;
}

Result<std::string> transcribe_samples(std::span<std::int16_t const> samples, std::atomic<bool> const& cancel, ChunkTranscriber const& transcribe_chunk, ProgressReport const& report)
{
    auto gaps = detect_silence_gaps(samples, 16000, 2048);
    auto chunks = split_at_silences(samples.size(), 16000, gaps, longest_chunk_seconds);
    if (chunks.empty())
        return unknown_error("Ce fichier ne contient aucun son exploitable.");
    std::vector<std::string> texts;
    texts.reserve(chunks.size());
    auto count = static_cast<float>(chunks.size());
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        if (cancel.load())
            return audio_decode::decode_errors::cancelled();
        auto const& chunk = chunks[i];
        auto text = transcribe_chunk(samples.subspan(chunk.start, chunk.end - chunk.start), cancel);
        if (!text)
            return std::move(text).error();
        texts.push_back(std::move(*text));
        report(static_cast<float>(i + 1) / count);
    }
    return join_transcript_texts(texts);
}

Result<std::string> transcribe_file_job(std::filesystem::path const& path, std::atomic<bool> const& cancel, ChunkTranscriber const& transcribe_chunk, ProgressReport const& report)
{
    if (cancel.load())
        return audio_decode::decode_errors::cancelled();
    auto samples = audio_decode::decode_audio_file(path, &cancel);
    if (!samples)
        return std::move(samples).error();
    if (cancel.load())
        return audio_decode::decode_errors::cancelled();
    return transcribe_samples(*samples, cancel, transcribe_chunk, report);
}

Result<std::string> transcribe_pcm_chunks(std::vector<std::string> const& chunks, std::uint32_t sample_rate_hz, std::atomic<bool> const& cancel, ChunkTranscriber const& transcribe_chunk)
{
    auto no_usable_sound = [] { return app_error("audioNoUsableSound", "L’audio de la dictée ne contient aucun son exploitable."); };
    std::vector<std::uint8_t> bytes;
    for (std::string const& chunk : chunks) {
        auto decoded = strict::decode_base64(chunk);
        if (!decoded || decoded->size() % 2 != 0)
            return no_usable_sound();
        bytes.insert(bytes.end(), decoded->begin(), decoded->end());
    }
    std::vector<float> mono = audio_decode::pcm_bytes_to_mono(bytes, 1, 16).value_or(std::vector<float> {});
    bytes = {};
    std::vector<std::int16_t> samples = audio_decode::resample_mono_to_16k(mono, sample_rate_hz);
    mono = {};
    if (samples.empty())
        return no_usable_sound();
    return transcribe_samples(samples, cancel, transcribe_chunk, [](float) {});
}

Result<std::string> transcribe_chunk_with_engine(std::filesystem::path const& executable, std::filesystem::path const& model, std::span<std::int16_t const> samples, std::atomic<bool> const& cancel)
{
    if (samples.empty())
        return std::string();
    return whisper::run_chunk_whisper_on_samples(executable, model, samples, [&cancel] { return cancel.load(); });
}

}
