#include "strict/crypto.h"

#include <openssl/evp.h>
#include <sodium.h>

#include <cstdio>
#include <memory>
#include <system_error>
#include <vector>

namespace tovrelin::strict {

namespace {

// sodium_init is cheap once done and safe from several threads; calling it at
// every entry keeps the library free of a start-up step.
bool sodium_ready()
{
    return sodium_init() >= 0;
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

struct DigestContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

constexpr std::size_t hash_chunk_bytes = 131072;

char lower_ascii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}

bool is_valid_ed25519_public_key(Ed25519PublicKey const& key)
{
    return sodium_ready() && crypto_core_ed25519_is_valid_point(key.data()) == 1;
}

bool verify_ed25519(Ed25519PublicKey const& key, std::span<std::uint8_t const> message, Ed25519Signature const& signature)
{
    if (!sodium_ready())
        return false;
    return crypto_sign_verify_detached(signature.data(), message.data(), message.size(), key.data()) == 0;
}

std::string to_lower_hex(std::span<std::uint8_t const> bytes)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (std::uint8_t b : bytes) {
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

std::optional<Sha256Digest> sha256_of_file(std::filesystem::path const& path)
{
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file)
        return std::nullopt;
    // Unbuffered: each read goes straight into our one buffer.
    std::setvbuf(file.get(), nullptr, _IONBF, 0);

    // libcrypto picks the processor's SHA extensions where present, which a
    // 2 GB model verified before every engine run needs.
    std::unique_ptr<EVP_MD_CTX, DigestContextFree> context(EVP_MD_CTX_new());
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1)
        return std::nullopt;
    std::vector<std::uint8_t> buffer(hash_chunk_bytes);
    for (;;) {
        std::size_t read = std::fread(buffer.data(), 1, buffer.size(), file.get());
        if (read > 0 && EVP_DigestUpdate(context.get(), buffer.data(), read) != 1)
            return std::nullopt;
        if (read < buffer.size()) {
            if (std::ferror(file.get()))
                return std::nullopt;
            if (std::feof(file.get()))
                break;
        }
    }
    Sha256Digest digest;
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context.get(), digest.data(), &length) != 1 || length != digest.size())
        return std::nullopt;
    return digest;
}

bool file_matches_digest(std::filesystem::path const& path, std::uint64_t expected_size, std::string_view expected_hex)
{
    std::error_code error;
    auto status = std::filesystem::status(path, error);
    if (error || !std::filesystem::is_regular_file(status))
        return false;
    auto size = std::filesystem::file_size(path, error);
    if (error || size != expected_size)
        return false;
    auto digest = sha256_of_file(path);
    if (!digest)
        return false;
    return digest_equals_hex(*digest, expected_hex);
}

bool digest_equals_hex(Sha256Digest const& digest, std::string_view expected_hex)
{
    std::string actual = to_lower_hex(digest);
    if (actual.size() != expected_hex.size())
        return false;
    for (std::size_t i = 0; i < actual.size(); ++i) {
        if (actual[i] != lower_ascii(expected_hex[i]))
            return false;
    }
    return true;
}

std::optional<Sha256Digest> sha256_of_reader(std::function<std::optional<std::size_t>(std::span<std::uint8_t>)> const& read)
{
    std::unique_ptr<EVP_MD_CTX, DigestContextFree> context(EVP_MD_CTX_new());
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1)
        return std::nullopt;
    std::vector<std::uint8_t> buffer(hash_chunk_bytes);
    for (;;) {
        std::optional<std::size_t> got = read(buffer);
        if (!got || *got > buffer.size())
            return std::nullopt;
        if (*got == 0)
            break;
        if (EVP_DigestUpdate(context.get(), buffer.data(), *got) != 1)
            return std::nullopt;
    }
    Sha256Digest digest;
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context.get(), digest.data(), &length) != 1 || length != digest.size())
        return std::nullopt;
    return digest;
}

}
