/*
 * Finds the resource folder under the executable's folder, checks that each of its four files
 * resolves to a regular file inside it, loads the run time and then the engine library by absolute
 * path, and resolves eight entry points into a DiarizationEngine. DiarizationLoader does that once
 * per loader and keeps the outcome, success or error, for every later call. diarize_pcm takes the
 * loaded engine, creates a fresh handle from a fixed configuration, converts the 16-bit samples to
 * floats, runs the engine and copies out its start-sorted segments, while RunHandles releases the
 * engine objects on each way out.
 */
#include "meeting_diarization/diarization_engine.h"

#include "platform/shared_library.h"
#include "text/utf8.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <system_error>

namespace tovrelin::meeting_diarization {

namespace fs = std::filesystem;

// The engine reads the record at these offsets; a field out of place would
// hand it garbage silently.
static_assert(offsetof(EngineConfig, segmentation.model.model) == 0);
static_assert(offsetof(EngineConfig, segmentation.model.window_shift) == 8);
static_assert(offsetof(EngineConfig, segmentation.threads) == 16);
static_assert(offsetof(EngineConfig, segmentation.debug) == 20);
static_assert(offsetof(EngineConfig, segmentation.provider) == 24);
static_assert(offsetof(EngineConfig, embedding.model) == 32);
static_assert(offsetof(EngineConfig, embedding.threads) == 40);
static_assert(offsetof(EngineConfig, embedding.debug) == 44);
static_assert(offsetof(EngineConfig, embedding.provider) == 48);
static_assert(offsetof(EngineConfig, clustering.speaker_count) == 56);
static_assert(offsetof(EngineConfig, clustering.threshold) == 60);
static_assert(offsetof(EngineConfig, clustering.compute_confidence) == 64);
static_assert(offsetof(EngineConfig, shortest_speech_seconds) == 68);
static_assert(offsetof(EngineConfig, shortest_pause_seconds) == 72);
static_assert(offsetof(EngineSegment, start) == 0);
static_assert(offsetof(EngineSegment, end) == 4);
static_assert(offsetof(EngineSegment, speaker) == 8);
// Four 4-byte fields make the 16-byte stride at which the engine's segment array is walked;
// confidence sits at offset 12 though it is never read.
static_assert(sizeof(EngineSegment) == 16);

AppError diarization_unavailable(std::string_view detail)
{
    return app_error_with_detail("meetingDiarizationUnavailable", "L’identification des intervenants est indisponible : ses fichiers ou son moteur local sont absents.", detail);
}

AppError diarization_failed(std::string_view detail)
{
    return app_error_with_detail("meetingDiarizationFailed", "L’identification des intervenants a échoué.", detail);
}

Result<fs::path> diarization_dir()
{
    std::error_code ec;
    // /proc/self/exe links to the running executable on Linux, so the folder follows the binary
    // wherever it is installed.
    fs::path executable = fs::read_symlink("/proc/self/exe", ec);
    if (ec)
        return diarization_unavailable(ec.message());
    // A path with no parent, or one that is its own parent, cannot hold the resources folder.
    if (!executable.has_parent_path() || executable.parent_path() == executable)
        return diarization_unavailable("dossier de l’exécutable introuvable");
    return executable.parent_path() / "resources" / "diarization";
}

Result<fs::path> require_resource_file(fs::path const& canonical_folder, std::string_view relative_path)
{
    std::error_code ec;
    fs::path resolved = fs::canonical(canonical_folder / fs::path(relative_path), ec);
    if (ec)
        return diarization_unavailable(std::string(relative_path) + " (" + ec.message() + ")");
    // The folder must be a strict component prefix of the resolved path: with folder /opt/d, a
    // resource resolving to /opt/x stops the match at d and is rejected, and one resolving to
    // /opt/d itself leaves inside at the end and is rejected too.
    auto [folder_end, inside] = std::mismatch(canonical_folder.begin(), canonical_folder.end(), resolved.begin(), resolved.end());
    bool within = folder_end == canonical_folder.end() && inside != resolved.end();
    // A directory or other non-regular target, or an error from the check, gets the same message.
    if (!within || !fs::is_regular_file(resolved, ec))
        return diarization_unavailable(std::string(relative_path) + " hors du dossier attendu");
    return resolved;
}

Result<DiarizationResources> diarization_resources(fs::path const& folder)
{
    std::error_code ec;
    fs::path canonical = fs::canonical(folder, ec);
    if (ec)
        return diarization_unavailable(folder.string() + " (" + ec.message() + ")");
    DiarizationResources resources;
    // Each pair ties a relative path to the member it fills; the first failure returns its error
    // and leaves the later files unchecked.
    for (auto [relative, target] : { std::pair { runtime_library_path, &resources.runtime_library },
             std::pair { engine_library_path, &resources.engine_library },
             std::pair { segmentation_model_path, &resources.segmentation_model },
             std::pair { embedding_model_path, &resources.embedding_model } }) {
        auto resolved = require_resource_file(canonical, relative);
        if (!resolved)
            return std::move(resolved).error();
        *target = std::move(*resolved);
    }
    return resources;
}

Result<void*> load_engine_library(fs::path const& path)
{
    platform::LoadedLibrary loaded = platform::load_shared_library(path.string());
    if (!loaded.handle)
        return diarization_unavailable(path.string() + " (" + (loaded.failure.empty() ? std::string("raison inconnue") : loaded.failure) + ")");
    return loaded.handle;
}

namespace {

template<typename Function>
bool resolve(void* library, char const* name, Function& slot)
{
    // slot is written only on success, so a missing symbol leaves its zero-initialised entry point
    // null.
    void* symbol = platform::library_symbol(library, name);
    if (!symbol)
        return false;
    slot = reinterpret_cast<Function>(symbol);
    return true;
}

}

Result<DiarizationEngine> load_diarization_engine(fs::path const& folder)
{
    auto resources = diarization_resources(folder);
    if (!resources)
        return std::move(resources).error();
    // The engine names the run time by its SONAME; loaded first by absolute
    // path, it satisfies that need without a search of the system's folders.
    auto runtime = load_engine_library(resources->runtime_library);
    if (!runtime)
        return std::move(runtime).error();
    auto engine = load_engine_library(resources->engine_library);
    if (!engine)
        return std::move(engine).error();

    EngineEntryPoints entry {};
    void* library = *engine;
    // All eight lookups run, left to right, while the braced list is built; the loop then reports
    // the first missing name in list order.
    for (auto [name, found] : {
             std::pair { "SherpaOnnxCreateOfflineSpeakerDiarization", resolve(library, "SherpaOnnxCreateOfflineSpeakerDiarization", entry.create) },
             std::pair { "SherpaOnnxDestroyOfflineSpeakerDiarization", resolve(library, "SherpaOnnxDestroyOfflineSpeakerDiarization", entry.destroy) },
             std::pair { "SherpaOnnxOfflineSpeakerDiarizationGetSampleRate", resolve(library, "SherpaOnnxOfflineSpeakerDiarizationGetSampleRate", entry.sample_rate) },
             std::pair { "SherpaOnnxOfflineSpeakerDiarizationProcess", resolve(library, "SherpaOnnxOfflineSpeakerDiarizationProcess", entry.process) },
             std::pair { "SherpaOnnxOfflineSpeakerDiarizationResultGetNumSegments", resolve(library, "SherpaOnnxOfflineSpeakerDiarizationResultGetNumSegments", entry.segment_count) },
             std::pair { "SherpaOnnxOfflineSpeakerDiarizationResultSortByStartTime", resolve(library, "SherpaOnnxOfflineSpeakerDiarizationResultSortByStartTime", entry.sort_by_start) },
             std::pair { "SherpaOnnxOfflineSpeakerDiarizationDestroySegment", resolve(library, "SherpaOnnxOfflineSpeakerDiarizationDestroySegment", entry.destroy_segments) },
             std::pair { "SherpaOnnxOfflineSpeakerDiarizationDestroyResult", resolve(library, "SherpaOnnxOfflineSpeakerDiarizationDestroyResult", entry.destroy_result) },
         }) {
        if (!found)
            return diarization_unavailable(std::string("symbole absent : ") + name);
    }
    std::error_code ec;
    fs::path canonical = fs::canonical(folder, ec);
    if (ec)
        return diarization_unavailable(folder.string() + " (" + ec.message() + ")");
    return DiarizationEngine { std::move(canonical), std::move(*resources), entry };
}

EngineConfig engine_config(char const* segmentation_model, char const* embedding_model, char const* provider)
{
    EngineConfig config {};
    // The braces fill fields in declaration order, which the static_asserts above pin to the
    // engine's layout.
    config.segmentation = { { segmentation_model, 0.1f }, 1, 0, provider };
    config.embedding = { embedding_model, 1, 0, provider };
    config.clustering = { -1, 0.5f, 0 };
    config.shortest_speech_seconds = 0.3f;
    config.shortest_pause_seconds = 0.5f;
    return config;
}

Result<std::string> resource_path_cstring(fs::path const& path)
{
    // native() is the byte string the engine opens; an embedded NUL would silently cut the path at
    // c_str(), so it is rejected.
    std::string const& text = path.native();
    if (!text::is_valid_utf8(text))
        return diarization_unavailable("chemin de ressource non UTF-8");
    if (text.find('\0') != std::string::npos)
        return diarization_unavailable("chemin de ressource invalide");
    return text;
}

DiarizationLoader::DiarizationLoader(std::function<Result<fs::path>()> folder)
    : m_folder(std::move(folder))
{
}

Result<DiarizationEngine const*> DiarizationLoader::engine()
{
    // Concurrent first callers block until one runs the folder function and the load; a failure is
    // stored like a success, so later calls never retry.
    std::call_once(m_once, [this] {
        auto folder = m_folder();
        if (!folder)
            m_outcome.emplace(std::move(folder).error());
        else
            m_outcome.emplace(load_diarization_engine(*folder));
    });
    if (!*m_outcome)
        return AppError(m_outcome->error());
    // The pointer is into m_outcome, valid as long as the loader lives; the program's loader is a
    // function-local static.
    return &m_outcome->value();
}

DiarizationLoader& program_diarization_loader()
{
    static DiarizationLoader loader(diarization_dir);
    return loader;
}

Result<DiarizationEngine const*> diarization_engine()
{
    return program_diarization_loader().engine();
}

namespace {

// What one run made, released in this order on every way out: the segment
// array, the result, the float copy, the engine handle (the C strings are
// the caller's and go last).
struct RunHandles {
    EngineEntryPoints const& entry;
    // Each handle stays null until its call succeeds, so the destructor releases only what was
    // made before an early return.
    EngineHandle engine = nullptr;
    std::unique_ptr<float[]> floats;
    ResultHandle result = nullptr;
    EngineSegment const* segments = nullptr;

    explicit RunHandles(EngineEntryPoints const& entry_points)
        : entry(entry_points)
    {
    }
    RunHandles(RunHandles const&) = delete;
    RunHandles& operator=(RunHandles const&) = delete;
    ~RunHandles()
    {
        if (segments)
            entry.destroy_segments(segments);
        if (result)
            entry.destroy_result(result);
        floats.reset();
        if (engine)
            entry.destroy(engine);
    }
};

}

Result<std::vector<DiarizedSegment>> diarize_pcm(DiarizationLoader& loader, std::span<std::int16_t const> samples, std::uint32_t sample_rate_hz, std::uint64_t counted_samples, std::function<void()> const& created)
{
    // An empty recording returns before the loader is touched, so it succeeds even with no engine
    // installed.
    if (samples.empty())
        return std::vector<DiarizedSegment>();
    // The engine takes the sample count as int32; at 16,000 Hz, INT32_MAX samples is about 37
    // hours.
    if (counted_samples > static_cast<std::uint64_t>(INT32_MAX))
        return diarization_failed("enregistrement trop long");
    auto engine = loader.engine();
    if (!engine)
        return std::move(engine).error();
    auto const& loaded = **engine;

    // These strings must outlive the run, since the configuration only borrows their c_str()
    // pointers; run, declared after them, is destroyed first.
    auto segmentation = resource_path_cstring(loaded.resources.segmentation_model);
    if (!segmentation)
        return std::move(segmentation).error();
    auto embedding = resource_path_cstring(loaded.resources.embedding_model);
    if (!embedding)
        return std::move(embedding).error();
    std::string const provider = "cpu";

    EngineConfig config = engine_config(segmentation->c_str(), embedding->c_str(), provider.c_str());
    RunHandles run(loaded.entry_points);
    run.engine = loaded.entry_points.create(&config);
    if (!run.engine)
        return diarization_unavailable("le moteur n’a pas pu charger les modèles");
    // Called only once create has returned a handle, marking that the models were accepted before
    // any later step can fail.
    if (created)
        created();
    std::int32_t engine_rate = loaded.entry_points.sample_rate(run.engine);
    // The rate must match exactly: 44,100 Hz samples for a 16,000 Hz engine answer failed, naming
    // both rates; a non-positive rate fails too.
    if (engine_rate <= 0 || static_cast<std::uint32_t>(engine_rate) != sample_rate_hz)
        return diarization_failed("fréquence " + std::to_string(sample_rate_hz) + " Hz au lieu de " + std::to_string(engine_rate) + " Hz");

    // Not value-initialised: every element is written once, below.
    run.floats = std::make_unique_for_overwrite<float[]>(samples.size());
    // Dividing by 32768 maps int16 onto [-1, 1): -32768 gives -1.0, and 32767 gives about 0.99997.
    std::ranges::transform(samples, run.floats.get(), [](std::int16_t sample) { return static_cast<float>(sample) / 32768.0f; });
    run.result = loaded.entry_points.process(run.engine, run.floats.get(), static_cast<std::int32_t>(samples.size()));
    if (!run.result)
        return diarization_failed("le moteur n’a rendu aucun résultat");
    // No segments is a success with an empty list; RunHandles still releases the result.
    std::int32_t count = loaded.entry_points.segment_count(run.result);
    if (count <= 0)
        return std::vector<DiarizedSegment>();
    // The sorted array is a separate allocation, freed by destroy_segments before the result.
    run.segments = loaded.entry_points.sort_by_start(run.result);
    if (!run.segments)
        return diarization_failed("segments absents");
    std::vector<DiarizedSegment> segments;
    segments.reserve(static_cast<std::size_t>(count));
    // count is the array length; start and end widen from float to double, and confidence is
    // dropped.
    for (auto const& segment : std::span(run.segments, static_cast<std::size_t>(count)))
        segments.push_back({ segment.start, segment.end, segment.speaker });
    return segments;
}

}
