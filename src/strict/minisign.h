#pragma once

#include "strict/crypto.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tovrelin::strict {

using MinisignKeyId = std::array<std::uint8_t, 8>;

struct MinisignPublicKey {
    MinisignKeyId key_id {};
    Ed25519PublicKey key {};
};

// Why a package was refused. Every text names the signature, so that the page
// reads it as a signature problem.
struct MinisignRefusal {
    std::string text;
};

// A public key given as the Base64 of its two-line file ("untrusted comment:
// …", then the Base64 of "Ed", the key id and the key). Nothing for anything
// else, an empty text included.
std::optional<MinisignPublicKey> parse_minisign_public_key(std::string_view base64_of_file);

// Checks `file` against a signature given as the Base64 of its four-line file:
// the algorithm ("Ed": the file's bytes signed; "ED": their BLAKE2b-512), the
// key id, the signature, and the global signature over the signature and the
// trusted comment. Without a key (nothing configured, or a key that does not
// decode) every package is refused. Reads the whole file; blocks.
std::optional<MinisignRefusal> verify_minisign_file(std::optional<MinisignPublicKey> const& key, std::string_view base64_of_signature_file, std::filesystem::path const& file);

}
