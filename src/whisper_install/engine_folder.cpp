/*
 * Locates the engine folder and verifies the installed engine against its signed manifest. Every
 * read starts at the folder's parent and follows no link below it. The manifest is read with a
 * size cap, parsed into an envelope and checked against the key. Each file is then opened the same
 * way, compared by size and streamed through SHA-256. verify_installed_files chains these steps,
 * and resolve_whisper_engine puts the folder and the built-in key in front of them.
 */
#include "whisper_install/engine_folder.h"

#include "whisper_install/errors.h"
#include "whisper_install/manifest_key.h"

#include "platform/files_beneath.h"
#include "strict/crypto.h"

#include <cerrno>

namespace tovrelin {

namespace {

namespace fs = std::filesystem;

// The engine folder's own parent is where walking starts: from there on no
// link is followed, `whisper` and `current` included.
fs::path trusted_root(fs::path const& engine_dir)
{
    return engine_dir.parent_path();
}

fs::path inside_current(fs::path const& engine_dir, char const* name)
{
    // Example: for an engine folder /data/app/whisper the root is /data/app and the path walked
    // from it is whisper/current/<name>.
    return engine_dir.filename() / engine_current / name;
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
    auto read = platform::read_file_beneath(trusted_root(engine_dir), inside_current(engine_dir, engine_manifest_name), installed_manifest_max_bytes);
    // EFBIG, the read passing the 16,384-byte cap, means a file is there but is unacceptable; any
    // other read error counts as not installed.
    if (!read)
        return read.error().error == EFBIG ? whisper_errors::local_install_invalid() : whisper_errors::whisper_not_installed();
    std::string const bytes(read->begin(), read->end());
    auto envelope = read_envelope(bytes);
    if (!envelope)
        return whisper_errors::local_install_invalid();
    auto manifest = verify_manifest_envelope(*envelope, key);
    if (!manifest)
        return std::move(manifest).error();
    return InstalledManifest { std::move(*envelope), std::move(*manifest) };
}

bool file_matches_artifact(std::filesystem::path const& engine_dir, char const* name, Artifact const& artifact)
{
    auto opened = platform::open_file_beneath(trusted_root(engine_dir), inside_current(engine_dir, name));
    // Comparing the size first avoids hashing a file that cannot match.
    if (!opened || (*opened)->size() != artifact.size)
        return false;
    platform::ReadableFile& file = **opened;
    std::uint64_t offset = 0;
    // The offset advances by each read's count, so it ends at the number of bytes hashed; a read
    // error answers nullopt and ends the digest without a value.
    auto digest = strict::sha256_of_reader([&](std::span<std::uint8_t> into) -> std::optional<std::size_t> {
        auto got = file.read_at(offset, std::as_writable_bytes(into));
        if (!std::holds_alternative<std::size_t>(got))
            return std::nullopt;
        offset += std::get<std::size_t>(got);
        return std::get<std::size_t>(got);
    });
    // A file that grew or shrank while it was read matches nothing.
    return digest && offset == artifact.size && strict::digest_equals_hex(*digest, artifact.sha256);
}

Result<WhisperEnginePaths> verify_installed_files(std::filesystem::path const& engine_dir, ManifestKey const& key)
{
    auto installed = read_installed_manifest(engine_dir, key);
    if (!installed)
        return std::move(installed).error();
    // Built before the check but handed out only after both files matched.
    WhisperEnginePaths paths {
        engine_dir / engine_current / engine_executable_name,
        engine_dir / engine_current / engine_model_name,
    };
    if (!file_matches_artifact(engine_dir, engine_executable_name, installed->manifest.runtime)
        || !file_matches_artifact(engine_dir, engine_model_name, installed->manifest.model))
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
