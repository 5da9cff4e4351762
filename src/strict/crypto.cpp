#include "strict/crypto.h"

#include <openssl/evp.h>
#include <sodium.h>

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace tovrelin::strict {

namespace {

// sodium_init is cheap once done and safe from several threads; calling it at
// every entry keeps the library free of a start-up step.
bool sodium_ready()
{
    return sodium_init() >= 0;
}

// A regular file opened for its digest: opened first, without waiting for a
// writer should the name be a FIFO, then checked through the descriptor, so
// that nothing put in its place between a check and the open is read.
class OpenedRegularFile {
public:
    OpenedRegularFile(std::filesystem::path const& path, int extra_flags)
        : m_fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | extra_flags))
    {
        struct stat facts {};
        if (m_fd >= 0 && ::fstat(m_fd, &facts) == 0 && S_ISREG(facts.st_mode))
            m_size = std::uint64_t(facts.st_size);
        else
            close();
    }
    OpenedRegularFile(OpenedRegularFile const&) = delete;
    OpenedRegularFile& operator=(OpenedRegularFile const&) = delete;
    ~OpenedRegularFile() { close(); }

    bool is_open() const { return m_fd >= 0; }
    std::uint64_t size() const { return m_size; }
    // The bytes read into `into` (0 at the end), or nothing on an error.
    std::optional<std::size_t> read(std::span<std::uint8_t> into) const
    {
        for (;;) {
            ssize_t const got = ::read(m_fd, into.data(), into.size());
            if (got >= 0)
                return std::size_t(got);
            if (errno != EINTR)
                return std::nullopt;
        }
    }

private:
    void close()
    {
        if (m_fd >= 0)
            ::close(std::exchange(m_fd, -1));
    }

    int m_fd;
    std::uint64_t m_size = 0;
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
    OpenedRegularFile const file(path, 0);
    if (!file.is_open())
        return std::nullopt;
    // libcrypto picks the processor's SHA extensions where present, which a
    // 2 GB model verified before every engine run needs.
    return sha256_of_reader([&](std::span<std::uint8_t> into) { return file.read(into); });
}

bool file_matches_digest(std::filesystem::path const& path, std::uint64_t expected_size, std::string_view expected_hex)
{
    OpenedRegularFile const file(path, O_NOFOLLOW);
    if (!file.is_open() || file.size() != expected_size)
        return false;
    std::uint64_t read = 0;
    auto digest = sha256_of_reader([&](std::span<std::uint8_t> into) {
        auto got = file.read(into);
        if (got)
            read += *got;
        return got;
    });
    // A file that grew or shrank while it was read matches nothing.
    return digest && read == expected_size && digest_equals_hex(*digest, expected_hex);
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
