/*
 * Answers the engine commands from the checks in engine_folder. whisper_model_status walks those
 * checks in order and turns the first failing stage into a state instead of an error: an unnamed
 * folder gives Error, an unusable key Invalid, an unverified manifest Missing and mismatching
 * files Invalid. to_json and whisper_status_line then format that status. Removal deletes the four
 * subfolders one by one, and pre-warming verifies the engine through resolve_whisper_engine before
 * it reads the model.
 */
#include "whisper_install/engine_commands.h"

#include "whisper_install/engine_folder.h"
#include "whisper_install/errors.h"
#include "whisper_install/manifest_key.h"

#include <array>
#include <cstdio>
#include <exception>
#include <memory>
#include <system_error>
#include <vector>

namespace tovrelin {

namespace {

// Each read asks for 4 MiB, the size of the single buffer.
constexpr std::size_t prewarm_chunk_bytes = 4 * 1024 * 1024;

// Used as the unique_ptr deleter; unique_ptr never calls it for a null pointer, so a failed fopen
// closes nothing.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// Leaves variant and model id empty, because no verified manifest is there to name them.
WhisperModelStatus status_of(WhisperModelState state, std::string message)
{
    return WhisperModelStatus { state, std::nullopt, std::nullopt, std::move(message) };
}

Json optional_text(std::optional<std::string> const& text)
{
    return text ? Json(*text) : Json(nullptr);
}

}

std::string_view to_string(WhisperModelState state)
{
    switch (state) {
    case WhisperModelState::Ready: return "ready";
    case WhisperModelState::Missing: return "missing";
    case WhisperModelState::Invalid: return "invalid";
    case WhisperModelState::Error: return "error";
    }
    // Reached only by a value outside the four enumerators, such as one made with a cast.
    return "error";
}

Json WhisperModelStatus::to_json() const
{
    Json object = Json::object();
    object["state"] = std::string(to_string(state));
    object["variant"] = optional_text(variant);
    object["modelId"] = optional_text(model_id);
    object["message"] = message;
    return object;
}

WhisperModelStatus whisper_model_status(AppPaths const& paths)
{
    return whisper_model_status(paths, embedded_manifest_key_text());
}

WhisperModelStatus whisper_model_status(AppPaths const& paths, std::string_view key_text)
{
    auto dir = whisper_dir(paths);
    if (!dir)
        return status_of(WhisperModelState::Error, dir.error().message);
    auto key = load_manifest_key(key_text);
    if (!key)
        return status_of(WhisperModelState::Invalid, key.error().message);
    // Whatever makes the signed record untrustworthy, nothing describes an
    // installation: missing, even with engine files present.
    auto installed = read_installed_manifest(*dir, *key);
    if (!installed)
        return status_of(WhisperModelState::Missing, whisper_errors::whisper_not_installed().message);

    Manifest const& manifest = installed->manifest;
    // The && stops early, so the model is hashed only once the executable has matched.
    bool matches = file_matches_artifact(*dir, engine_executable_name, manifest.runtime)
        && file_matches_artifact(*dir, engine_model_name, manifest.model);
    WhisperModelStatus status;
    // The manifest verified by this point, so variant and model id are filled even when the files
    // are Invalid.
    status.variant = manifest.variant;
    status.model_id = manifest.model_id;
    if (matches) {
        status.state = WhisperModelState::Ready;
        status.message = "Whisper local est installé et vérifié.";
    } else {
        status.state = WhisperModelState::Invalid;
        status.message = "Les fichiers Whisper ne correspondent plus au manifeste signé.";
    }
    return status;
}

std::string whisper_status_line(WhisperModelStatus const& status)
{
    return "Whisper local: " + status.message + " (" + std::string(to_string(status.state)) + ")";
}

std::string whisper_status_text(AppPaths const& paths)
{
    return whisper_status_line(whisper_model_status(paths));
}

Result<void> remove_whisper_model_files(AppPaths const& paths)
{
    auto dir = whisper_dir(paths);
    if (!dir)
        return whisper_errors::app_data_dir_unavailable();
    for (char const* name : { engine_current, engine_previous, engine_staging, engine_downloads }) {
        std::filesystem::path folder = *dir / name;
        std::error_code error;
        // A link is removed itself, never followed.
        auto status = std::filesystem::symlink_status(folder, error);
        // A folder whose status cannot be read is skipped silently rather than failing the
        // removal.
        if (error || status.type() == std::filesystem::file_type::not_found)
            continue;
        std::filesystem::remove_all(folder, error);
        if (error)
            return whisper_errors::whisper_in_use_on_remove();
    }
    return {};
}

void prewarm_model_file(std::filesystem::path const& model)
{
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(model.c_str(), "rb"));
    if (!file)
        return;
    // Turning off stdio's own buffer lets each fread fill the 4 MiB vector without an extra copy.
    std::setvbuf(file.get(), nullptr, _IONBF, 0);
    std::vector<char> buffer(prewarm_chunk_bytes);
    // Ends at end of file or at the first read error; the bytes themselves are thrown away.
    while (std::fread(buffer.data(), 1, buffer.size(), file.get()) > 0) {
    }
}

Result<void> prewarm_whisper_model(AppPaths const& paths)
{
    auto engine = resolve_whisper_engine(paths);
    if (!engine)
        return std::move(engine).error();
    // The reading job's abnormal end (no memory for its buffer, say) is the
    // command's failure; its read errors are not.
    try {
        prewarm_model_file(engine->model);
    } catch (std::exception const& e) {
        return unknown_error(std::string("Le préchauffage a échoué : ") + e.what());
    }
    return {};
}

Result<void, std::string> open_engine_folder(AppPaths const& paths, platform::Opener& opener)
{
    auto dir = whisper_dir(paths);
    if (!dir)
        return dir.error().message;
    std::error_code error;
    // Already existing is not an error for create_directories, so only a real failure returns its
    // message; otherwise the opener's answer is the result.
    std::filesystem::create_directories(*dir, error);
    if (error)
        return error.message();
    return opener.open_path(*dir);
}

}
