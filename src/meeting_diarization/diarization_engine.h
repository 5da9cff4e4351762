#pragma once

// The outside speaker-diarization engine (a C interface over an ONNX run
// time), loaded from the `diarization` resource folder once per process and
// run on a whole recording at a time.

#include "app/result.h"
#include "meeting_diarization/diarized_segment.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tovrelin::meeting_diarization {

// Inside the `diarization` folder.
inline constexpr std::string_view runtime_library_path = "bin/libonnxruntime.so";
inline constexpr std::string_view engine_library_path = "bin/libsherpa-onnx-c-api.so";
inline constexpr std::string_view segmentation_model_path = "segmentation/model.onnx";
inline constexpr std::string_view embedding_model_path = "embedding/3dspeaker_speech_eres2net_base_sv_zh-cn_3dspeaker_16k.onnx";

// The engine's configuration records, as its C interface declares them for
// the shipped build. The used extent is 76 bytes; the record's size is 80 on
// x86-64 because its pointers align it to 8.
struct EngineSegmentationModel {
    char const* model;
    float window_shift; // the segmentation window's step, as a fraction of its length
};

struct EngineSegmentationConfig {
    EngineSegmentationModel model;
    std::int32_t threads;
    std::int32_t debug;
    char const* provider;
};

struct EngineEmbeddingConfig {
    char const* model;
    std::int32_t threads;
    std::int32_t debug;
    char const* provider;
};

struct EngineClusteringConfig {
    std::int32_t speaker_count; // a fixed number of speakers, or -1 to let the threshold decide
    float threshold;
    std::int32_t compute_confidence;
};

struct EngineConfig {
    EngineSegmentationConfig segmentation;
    EngineEmbeddingConfig embedding;
    EngineClusteringConfig clustering;
    float shortest_speech_seconds;
    float shortest_pause_seconds;
};

// The configuration every run hands the engine: one CPU thread per model, no
// debug output, the number of speakers left to a clustering threshold of
// 0.5, speech of at least 0.3 s and pauses of at least 0.5 s. The strings
// are borrowed.
EngineConfig engine_config(char const* segmentation_model, char const* embedding_model, char const* provider);

// One segment of the array the engine sorts by start.
struct EngineSegment {
    float start;
    float end;
    std::int32_t speaker;
    float confidence; // not read
};

using EngineHandle = void const*;
using ResultHandle = void const*;

struct EngineEntryPoints {
    EngineHandle (*create)(EngineConfig const*);
    void (*destroy)(EngineHandle);
    std::int32_t (*sample_rate)(EngineHandle);
    ResultHandle (*process)(EngineHandle, float const*, std::int32_t);
    std::int32_t (*segment_count)(ResultHandle);
    EngineSegment const* (*sort_by_start)(ResultHandle);
    void (*destroy_segments)(EngineSegment const*);
    void (*destroy_result)(ResultHandle);
};

// The four resources' canonical paths.
struct DiarizationResources {
    std::filesystem::path runtime_library;
    std::filesystem::path engine_library;
    std::filesystem::path segmentation_model;
    std::filesystem::path embedding_model;
};

// Both libraries stay loaded until the process ends; their handles are not kept.
struct DiarizationEngine {
    std::filesystem::path folder; // canonical
    DiarizationResources resources;
    EngineEntryPoints entry_points;
};

AppError diarization_unavailable(std::string_view detail);
AppError diarization_failed(std::string_view detail);

// `<folder of the running executable>/resources/diarization`.
Result<std::filesystem::path> diarization_dir();
Result<DiarizationResources> diarization_resources(std::filesystem::path const& folder);
// The canonical path of a regular file that resolves inside `canonical_folder`.
Result<std::filesystem::path> require_resource_file(std::filesystem::path const& canonical_folder, std::string_view relative_path);
// Loaded by absolute path with every symbol resolved now; never unloaded.
Result<void*> load_engine_library(std::filesystem::path const& path);
Result<DiarizationEngine> load_diarization_engine(std::filesystem::path const& folder);
// The path as a NUL-terminated UTF-8 string for the engine.
Result<std::string> resource_path_cstring(std::filesystem::path const& path);

// The once-only load of one folder: concurrent first callers wait for the
// single load; every later call answers the kept outcome (a failure as a
// fresh copy of the same error). The program has one, for diarization_dir();
// tests build one per folder.
class DiarizationLoader {
public:
    explicit DiarizationLoader(std::function<Result<std::filesystem::path>()> folder);

    Result<DiarizationEngine const*> engine();

private:
    std::function<Result<std::filesystem::path>()> m_folder;
    std::once_flag m_once;
    std::optional<Result<DiarizationEngine>> m_outcome;
};

// The process's own loader: the libraries it loads are process state anyway.
DiarizationLoader& program_diarization_loader();
Result<DiarizationEngine const*> diarization_engine();

// One run over a whole recording. No samples answers [] without loading.
// `counted_samples` is what the length limit judges (samples.size() but in a
// test). Each run creates and destroys its own engine handle, so the models
// are read from disk every time. `created` is called once the engine has
// accepted its models. Runs the engine in this process: a damaged model file
// makes the engine abort the process, so the program calls it only from the
// short-lived child of diarization_child.h.
Result<std::vector<DiarizedSegment>> diarize_pcm(DiarizationLoader& loader, std::span<std::int16_t const> samples, std::uint32_t sample_rate_hz, std::uint64_t counted_samples, std::function<void()> const& created = {});

}
