#include "whisper_install/engine_folder.h"

#include "whisper_install/errors.h"
#include "whisper_install/manifest_key.h"

#include <cstdio>
#include <memory>

namespace tovrelin {

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

enum class ReadOutcome {
    Read = 1,
    Unreadable,
    TooLong,
};

// Reads at most `limit` bytes; one byte more tells the file is too long
// without reading the rest of it.
ReadOutcome read_bounded(std::filesystem::path const& path, std::uintmax_t limit, std::string& out)
{
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file)
        return ReadOutcome::Unreadable;
    out.assign(static_cast<std::size_t>(limit) + 1, '\0');
    std::size_t total = 0;
    while (total < out.size()) {
        std::size_t read = std::fread(out.data() + total, 1, out.size() - total, file.get());
        total += read;
        if (read == 0) {
            if (std::ferror(file.get()))
                return ReadOutcome::Unreadable;
            break;
        }
    }
    if (total > limit)
        return ReadOutcome::TooLong;
    out.resize(total);
    return ReadOutcome::Read;
}

}

Result<std::filesystem::path> whisper_dir(AppPaths const& paths)
{
    if (paths.engine_dir.empty())
        return whisper_errors::app_data_dir_unavailable();
    return paths.engine_dir;
}

Result<InstalledManifest> read_installed_manifest(std::filesystem::path const& engine_dir, ManifestKey const& key)
{
    std::string bytes;
    switch (read_bounded(engine_dir / engine_current / engine_manifest_name, installed_manifest_max_bytes, bytes)) {
    case ReadOutcome::Unreadable:
        return whisper_errors::whisper_not_installed();
    case ReadOutcome::TooLong:
        return whisper_errors::local_install_invalid();
    case ReadOutcome::Read:
        break;
    }
    auto envelope = read_envelope(bytes);
    if (!envelope)
        return whisper_errors::local_install_invalid();
    auto manifest = verify_manifest_envelope(*envelope, key);
    if (!manifest)
        return std::move(manifest).error();
    return InstalledManifest { std::move(*envelope), std::move(*manifest) };
}

bool file_matches_artifact(std::filesystem::path const& path, Artifact const& artifact)
{
    return strict::file_matches_digest(path, artifact.size, artifact.sha256);
}

Result<WhisperEnginePaths> verify_installed_files(std::filesystem::path const& engine_dir, ManifestKey const& key)
{
    auto installed = read_installed_manifest(engine_dir, key);
    if (!installed)
        return std::move(installed).error();
    WhisperEnginePaths paths {
        engine_dir / engine_current / engine_executable_name,
        engine_dir / engine_current / engine_model_name,
    };
    if (!file_matches_artifact(paths.executable, installed->manifest.runtime)
        || !file_matches_artifact(paths.model, installed->manifest.model))
        return whisper_errors::whisper_install_tampered();
    return paths;
}

Result<WhisperEnginePaths> resolve_whisper_engine(AppPaths const& paths)
{
    auto dir = whisper_dir(paths);
    if (!dir)
        return std::move(dir).error();
    auto key = load_embedded_manifest_key();
    if (!key)
        return std::move(key).error();
    return verify_installed_files(*dir, *key);
}

}
