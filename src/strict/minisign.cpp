/*
 * Checks update packages against minisign signatures with libsodium. The key file and the
 * signature file each arrive as the Base64 of their text, are decoded and split into lines, and
 * some of those lines are in turn Base64 binary records whose fixed layouts are sliced by offset.
 * verify_minisign_file takes a key already produced by parse_minisign_public_key, reads the
 * package either whole or through BLAKE2b, and checks the package signature before the global
 * signature over the trusted comment. The first step that fails names the refusal.
 */
#include "strict/minisign.h"

#include "strict/base64.h"

#include <sodium.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <span>
#include <vector>

namespace tovrelin::strict {

namespace {

constexpr std::string_view untrusted_prefix = "untrusted comment: ";
constexpr std::string_view trusted_prefix = "trusted comment: ";
// Hashing reads the package in 128 KiB chunks, so an "ED" signature never holds the whole file in
// memory.
constexpr std::size_t read_chunk_bytes = 131072;

// The lines of a small text file; one final line break is allowed.
std::vector<std::string_view> lines_of(std::string_view text)
{
    // An empty text gives one empty line, and "a\n" gives just ["a"]. A second trailing break
    // would leave an empty last line, which fails the exact line counts both callers demand.
    std::vector<std::string_view> lines;
    if (!text.empty() && text.back() == '\n')
        text.remove_suffix(1);
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t const end = text.find('\n', start);
        lines.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    return lines;
}

std::optional<std::string> decoded_text(std::string_view base64)
{
    auto bytes = decode_base64(base64);
    if (!bytes)
        return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}

MinisignRefusal refused(std::string text)
{
    // Every refusal carries the same prefix, so the message names the signature whichever step
    // failed.
    return MinisignRefusal { "update signature verification failed: " + std::move(text) };
}

// The BLAKE2b-512 of the file, or its whole content, as the algorithm signs.
std::optional<std::vector<std::uint8_t>> signed_message(std::filesystem::path const& file, bool prehashed)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return std::nullopt;
    if (!prehashed) {
        // The "Ed" algorithm signs the raw bytes, so the whole package is loaded into memory here.
        std::vector<std::uint8_t> whole { std::istreambuf_iterator<char>(in), {} };
        if (in.bad())
            return std::nullopt;
        return whole;
    }
    crypto_generichash_state state;
    if (crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX) != 0)
        return std::nullopt;
    std::vector<char> chunk(read_chunk_bytes);
    // The loop ends at end of file, which also sets failbit, so only badbit counts as a read error
    // below; the last short read is still hashed through gcount.
    while (in) {
        in.read(chunk.data(), std::streamsize(chunk.size()));
        std::streamsize const got = in.gcount();
        if (got > 0)
            crypto_generichash_update(&state, reinterpret_cast<unsigned char const*>(chunk.data()), std::size_t(got));
    }
    if (in.bad())
        return std::nullopt;
    std::vector<std::uint8_t> digest(crypto_generichash_BYTES_MAX);
    crypto_generichash_final(&state, digest.data(), digest.size());
    return digest;
}

}

std::optional<MinisignPublicKey> parse_minisign_public_key(std::string_view base64_of_file)
{
    auto const text = decoded_text(base64_of_file);
    if (!text)
        return std::nullopt;
    auto const lines = lines_of(*text);
    if (lines.size() != 2 || !lines[0].starts_with(untrusted_prefix))
        return std::nullopt;
    auto const bytes = decode_base64(lines[1]);
    // 42 bytes: the two algorithm letters "Ed", the 8-byte key id at offset 2 and the 32-byte key
    // at offset 10.
    if (!bytes || bytes->size() != 2 + 8 + 32 || (*bytes)[0] != 'E' || (*bytes)[1] != 'd')
        return std::nullopt;
    MinisignPublicKey key;
    std::copy_n(bytes->begin() + 2, 8, key.key_id.begin());
    std::copy_n(bytes->begin() + 10, 32, key.key.begin());
    if (!is_valid_ed25519_public_key(key.key))
        return std::nullopt;
    return key;
}

std::optional<MinisignRefusal> verify_minisign_file(std::optional<MinisignPublicKey> const& key, std::string_view base64_of_signature_file, std::filesystem::path const& file)
{
    if (!key)
        return refused("no valid public key is configured");
    auto const text = decoded_text(base64_of_signature_file);
    if (!text)
        return refused("the signature is not Base64");
    auto const lines = lines_of(*text);
    // Four lines in this order: untrusted comment, signature record, trusted comment, global
    // signature.
    if (lines.size() != 4 || !lines[0].starts_with(untrusted_prefix) || !lines[2].starts_with(trusted_prefix))
        return refused("the signature file is malformed");
    auto const signature_line = decode_base64(lines[1]);
    // 74 bytes: two algorithm letters, the 8-byte key id at offset 2 and the 64-byte signature at
    // offset 10.
    if (!signature_line || signature_line->size() != 2 + 8 + 64)
        return refused("the signature line is malformed");
    std::string_view const algorithm(reinterpret_cast<char const*>(signature_line->data()), 2);
    if (algorithm != "Ed" && algorithm != "ED")
        return refused("unknown signature algorithm");
    // Comparing key ids first gives a signature from another key its own refusal instead of a
    // failed verification.
    if (!std::equal(key->key_id.begin(), key->key_id.end(), signature_line->begin() + 2))
        return refused("the signature was made with another key");
    Ed25519Signature signature {};
    std::copy_n(signature_line->begin() + 10, 64, signature.begin());

    auto const message = signed_message(file, algorithm == "ED");
    if (!message)
        return refused("the package cannot be read");
    if (!verify_ed25519(key->key, *message, signature))
        return refused("the package does not match its signature");

    auto const global_line = decode_base64(lines[3]);
    if (!global_line || global_line->size() != 64)
        return refused("the trusted comment's signature is malformed");
    Ed25519Signature global {};
    std::copy_n(global_line->begin(), 64, global.begin());
    // The global signature covers the 64 signature bytes followed by the comment text after its
    // prefix, so a changed comment, or a comment moved next to another signature, fails.
    std::string_view const comment = lines[2].substr(trusted_prefix.size());
    std::vector<std::uint8_t> covered(signature.begin(), signature.end());
    covered.insert(covered.end(), comment.begin(), comment.end());
    if (!verify_ed25519(key->key, covered, global))
        return refused("the trusted comment does not match its signature");
    return std::nullopt;
}

}
