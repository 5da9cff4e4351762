#pragma once

#include "app/dictation_types.h"
#include "app/halvenor_state.h"
#include "app/json.h"
#include "app/poisonable_mutex.h"
#include "app/result.h"

#include <atomic>
#include <filesystem>
#include <functional>
#include <span>
#include <string>

namespace tovrelin::file_transcription {

// The running jobs' registry: one cancel flag per job identifier, compared
// byte for byte. Each operation holds the lock for one map operation.
Result<CancellationFlag> register_transcription_job(PoisonableMutex<FileTranscriptionRegistry>& jobs, std::string const& job_id);
// True when a registered job was found and flagged.
bool cancel_transcription_job(PoisonableMutex<FileTranscriptionRegistry>& jobs, std::string const& job_id);
void unregister_transcription_job(PoisonableMutex<FileTranscriptionRegistry>& jobs, std::string const& job_id);
// For the program's end, which must never wait for an engine run: flags
// every registered job and refuses, as cancelled, every later registration
// (a call that was queued before the end still runs while the workers
// drain); answers how many were flagged (0 on a poisoned registry).
std::size_t close_transcription_jobs(PoisonableMutex<FileTranscriptionRegistry>& jobs);

// The payload of `file-transcription-progress`: {jobId, progress}, in order.
Json progress_payload(std::string const& job_id, float progress);

// One chunk through the engine, with the job's flag to watch.
using ChunkTranscriber = std::function<Result<std::string>(std::span<std::int16_t const> samples, std::atomic<bool> const& cancel)>;
// Told after each transcribed chunk: chunks done ÷ chunks, in (0, 1].
using ProgressReport = std::function<void(float progress)>;

// Decodes the file, cuts it at silences into chunks of at most 840 s and
// transcribes them in order, reporting after each one; answers the joined
// text. The flag is looked at before decoding, by the decoder, before each
// chunk and by the engine run. Blocks the calling thread.
Result<std::string> transcribe_file_job(std::filesystem::path const& path, std::atomic<bool> const& cancel, ChunkTranscriber const& transcribe_chunk, ProgressReport const& report);

// The same from samples already in the internal format.
Result<std::string> transcribe_samples(std::span<std::int16_t const> samples, std::atomic<bool> const& cancel, ChunkTranscriber const& transcribe_chunk, ProgressReport const& report);

// The audio a cloud dictation kept (standard base64 chunks of 16-bit
// little-endian mono samples at `sample_rate_hz`, in order), decoded whole,
// brought to 16 kHz and transcribed like a file's samples. A chunk that is
// not canonical base64 or holds an odd byte count, or no sample at all,
// fails with audioNoUsableSound. Blocks the calling thread.
Result<std::string> transcribe_pcm_chunks(std::vector<std::string> const& chunks, std::uint32_t sample_rate_hz, std::atomic<bool> const& cancel, ChunkTranscriber const& transcribe_chunk);

// The engine run of one chunk: the WAV of its samples to the executable.
Result<std::string> transcribe_chunk_with_engine(std::filesystem::path const& executable, std::filesystem::path const& model, std::span<std::int16_t const> samples, std::atomic<bool> const& cancel);

}
