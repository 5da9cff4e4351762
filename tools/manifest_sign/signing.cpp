/*
 * Provides key handling, manifest signing and engine installation on top of libsodium's Ed25519
 * signatures. A seed is 32 random bytes kept as one base64 line in a file, and key pairs are
 * always derived from the seed, never stored. install_engine describes the runtime and model files
 * by size and SHA-256 and copies them into the engine folder's current directory. It then writes a
 * signed envelope of a manifest built from those descriptions. Each function that calls into
 * libsodium first calls require_sodium.
 */
#include "signing.h"

#include "strict/base64.h"
#include "strict/crypto.h"
#include "whisper_install/engine_folder.h"

#include <sodium.h>

#include <fstream>
#include <sstream>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace tovrelin::signing {

namespace {

void require_sodium()
{
    // sodium_init may run many times, and only a negative result is a failure. It becomes an
    // exception that main catches.
    if (sodium_init() < 0)
        throw std::runtime_error("libsodium cannot start");
}

Result<void, std::string> write_file(std::filesystem::path const& path, std::string_view bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing before the check makes a failed flush count as a write error too.
    out.close();
    if (!out)
        return "cannot write " + path.string();
    return {};
}

}

KeyPair key_pair_from_seed(Seed const& seed)
{
    require_sodium();
    KeyPair keys;
    // The same seed always gives the same key pair, which is why the seed alone is kept on disk.
    crypto_sign_seed_keypair(keys.public_key.data(), keys.secret.data(), seed.data());
    return keys;
}

Seed random_seed()
{
    require_sodium();
    Seed seed;
    randombytes_buf(seed.data(), seed.size());
    return seed;
}

std::optional<Seed> read_seed_file(std::filesystem::path const& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string line;
    // Only the first line is read and anything after it is ignored. A line that decode_base64
    // rejects, or one that does not give exactly 32 bytes, is refused.
    if (!in || !std::getline(in, line))
        return std::nullopt;
    auto bytes = strict::decode_base64(line);
    if (!bytes || bytes->size() != 32)
        return std::nullopt;
    Seed seed;
    std::copy(bytes->begin(), bytes->end(), seed.begin());
    return seed;
}

Result<void, std::string> write_seed_file(std::filesystem::path const& path, Seed const& seed)
{
    // O_EXCL refuses a file that already exists, so an existing key file is never overwritten.
    // Mode 0600 grants access to the owner only.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return "cannot create " + path.string() + ": " + std::error_code(errno, std::generic_category()).message();
    std::string text = strict::encode_base64(seed) + "\n";
    // A short write counts as failure, and the descriptor is closed either way before the check.
    bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    bool closed = ::close(fd) == 0;
    if (!written || !closed)
        return "cannot write " + path.string();
    return {};
}

std::string public_key_text(KeyPair const& keys)
{
    return strict::encode_base64(keys.public_key);
}

std::string sign_base64(KeyPair const& keys, std::span<std::uint8_t const> message)
{
    require_sodium();
    // libsodium's detached signatures are 64 bytes long.
    std::array<std::uint8_t, 64> signature;
    crypto_sign_detached(signature.data(), nullptr, message.data(), message.size(), keys.secret.data());
    return strict::encode_base64(signature);
}

Envelope sign_manifest(KeyPair const& keys, std::string_view manifest_json)
{
    // The text is signed byte for byte as given, with no reformatting.
    std::span<std::uint8_t const> bytes(reinterpret_cast<std::uint8_t const*>(manifest_json.data()), manifest_json.size());
    return Envelope { strict::encode_base64(bytes), sign_base64(keys, bytes) };
}

std::optional<FileArtifact> describe_file(std::filesystem::path const& path, std::string url)
{
    std::error_code error;
    // Size and digest come from two separate reads of the file, and either failing gives nullopt.
    auto size = std::filesystem::file_size(path, error);
    if (error)
        return std::nullopt;
    auto digest = strict::sha256_of_file(path);
    if (!digest)
        return std::nullopt;
    // The digest is stored as lowercase hex, for example 64 characters for SHA-256.
    return FileArtifact { std::move(url), strict::to_lower_hex(*digest), size };
}

Json manifest_json(ManifestFields const& fields, FileArtifact const& runtime, FileArtifact const& model)
{
    auto artifact = [](FileArtifact const& a) {
        Json object = Json::object();
        object["url"] = a.url;
        object["sha256"] = a.sha256;
        object["size"] = a.size;
        return object;
    };
    Json manifest = Json::object();
    manifest["version"] = fields.version;
    manifest["platform"] = fields.platform;
    manifest["model_id"] = fields.model_id;
    manifest["variant"] = fields.variant;
    manifest["locales"] = fields.locales;
    manifest["runtime"] = artifact(runtime);
    manifest["model"] = artifact(model);
    return manifest;
}

Result<void, std::string> install_engine(std::filesystem::path const& engine_dir, KeyPair const& keys,
    std::filesystem::path const& runtime_file, std::filesystem::path const& model_file,
    ManifestFields const& fields, std::string_view url_base)
{
    std::string base(url_base);
    auto runtime = describe_file(runtime_file, base + engine_executable_name);
    auto model = describe_file(model_file, base + engine_model_name);
    // Both files are described before anything is created, so an unreadable input leaves the
    // engine folder untouched.
    if (!runtime || !model)
        return std::string("cannot read the engine files");

    std::filesystem::path current = engine_dir / engine_current;
    std::error_code error;
    std::filesystem::create_directories(current, error);
    if (error)
        return "cannot create " + current.string() + ": " + error.message();
    // Existing files in current are replaced, so installing again updates the folder in place.
    auto const overwrite = std::filesystem::copy_options::overwrite_existing;
    std::filesystem::copy_file(runtime_file, current / engine_executable_name, overwrite, error);
    // The model is copied only if the runtime copy succeeded. Either error stops the install
    // before any manifest is written.
    if (!error)
        std::filesystem::copy_file(model_file, current / engine_model_name, overwrite, error);
    if (error)
        return "cannot copy the engine files: " + error.message();
    // Adds execute bits for owner, group and others to the copied runtime and keeps its other mode
    // bits.
    std::filesystem::permissions(current / engine_executable_name, std::filesystem::perms::owner_exec | std::filesystem::perms::group_exec | std::filesystem::perms::others_exec, std::filesystem::perm_options::add, error);

    // The manifest is dumped once and signed as that exact text, with digests taken from the
    // source files.
    Envelope envelope = sign_manifest(keys, manifest_json(fields, *runtime, *model).dump());
    // The manifest is written last, after both files are in place.
    return write_file(current / engine_manifest_name, serialize_envelope(envelope));
}

}
