#pragma once

// The signing side of engine manifests, for the tools and tests that stand in
// for the maker's service: key pairs from a seed, signed envelopes, manifests
// describing real files, and complete engine installs.

#include "app/json.h"
#include "app/result.h"
#include "whisper_install/manifest.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tovrelin::signing {

using Seed = std::array<std::uint8_t, 32>;

struct KeyPair {
    ManifestKey public_key;
    std::array<std::uint8_t, 64> secret;
};

KeyPair key_pair_from_seed(Seed const& seed);
Seed random_seed();

// A seed file holds the seed as one line of standard base64.
std::optional<Seed> read_seed_file(std::filesystem::path const& path);
// Written with mode 0600; refuses to replace an existing file.
Result<void, std::string> write_seed_file(std::filesystem::path const& path, Seed const& seed);

std::string public_key_text(KeyPair const& keys);
// The detached signature of `message`, in standard base64.
std::string sign_base64(KeyPair const& keys, std::span<std::uint8_t const> message);
// An envelope whose payload is `manifest_json` exactly, signed over its bytes.
Envelope sign_manifest(KeyPair const& keys, std::string_view manifest_json);

struct FileArtifact {
    std::string url;
    std::string sha256; // lowercase hexadecimal
    std::uint64_t size = 0;
};

// Size and digest of a real file; nothing when it cannot be read.
std::optional<FileArtifact> describe_file(std::filesystem::path const& path, std::string url);

struct ManifestFields {
    std::string model_id = "tovrelin-test-model";
    std::string variant = "fast";
    std::vector<std::string> locales = { "*" };
    std::string platform = std::string(manifest_platform);
    std::uint32_t version = 1;
};

Json manifest_json(ManifestFields const& fields, FileArtifact const& runtime, FileArtifact const& model);

// Copies the two files into <engine_dir>/current under their installed names
// and writes the signed install.json that describes them, as an activation
// would. The artifact URLs point below `url_base`.
Result<void, std::string> install_engine(std::filesystem::path const& engine_dir, KeyPair const& keys,
    std::filesystem::path const& runtime_file, std::filesystem::path const& model_file,
    ManifestFields const& fields, std::string_view url_base = "https://127.0.0.1/engine/");

}
