#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tovrelin::strict {

using Ed25519PublicKey = std::array<std::uint8_t, 32>;
using Ed25519Signature = std::array<std::uint8_t, 64>;
using Sha256Digest = std::array<std::uint8_t, 32>;

// True when the bytes are the canonical encoding of a curve point of the main
// subgroup that is not of small order: the only keys a signature may be
// checked against.
bool is_valid_ed25519_public_key(Ed25519PublicKey const& key);

// Strict Ed25519 verification (RFC 8032) of a detached signature: S must be
// canonical, neither R nor the key may be of small order, and the recomputed R
// must equal the signature's R byte for byte. Any thread.
bool verify_ed25519(Ed25519PublicKey const& key, std::span<std::uint8_t const> message, Ed25519Signature const& signature);

// 64 lowercase hexadecimal characters.
std::string to_lower_hex(std::span<std::uint8_t const> bytes);

// The SHA-256 of a whole file, read in 131,072-byte pieces into one buffer,
// or nothing when it cannot be opened or read. Blocks for as long as the read
// takes: seconds for a large file.
std::optional<Sha256Digest> sha256_of_file(std::filesystem::path const& path);

// The SHA-256 of what `read` hands out: it fills the span it is given and
// answers how many bytes it put there (0 at the end), or nothing when reading
// failed, which gives nothing here too.
std::optional<Sha256Digest> sha256_of_reader(std::function<std::optional<std::size_t>(std::span<std::uint8_t>)> const& read);

// True when the digest written in hexadecimal equals `expected_hex`, letters
// compared without regard to case.
bool digest_equals_hex(Sha256Digest const& digest, std::string_view expected_hex);

// True when `path` is, following links, a regular file of exactly
// `expected_size` bytes whose SHA-256 written in hexadecimal equals
// `expected_hex` (letters compared without regard to case). A file of another
// size is never opened; anything that cannot be read does not match.
bool file_matches_digest(std::filesystem::path const& path, std::uint64_t expected_size, std::string_view expected_hex);

}
