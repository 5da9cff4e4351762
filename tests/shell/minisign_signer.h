#pragma once

// A minisign key of the test's own, and signatures made with it, as the
// maker's signing step writes them.
#include "strict/base64.h"

#include <sodium.h>

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace tovrelin::test {

class MinisignSigner {
public:
    MinisignSigner()
    {
        if (sodium_init() < 0)
            throw std::runtime_error("libsodium does not start");
        crypto_sign_keypair(m_public.data(), m_secret.data());
        randombytes_buf(m_key_id.data(), m_key_id.size());
    }

    // The Base64 of the public key file, as the updater is configured with.
    std::string public_key() const
    {
        std::vector<std::uint8_t> line { 'E', 'd' };
        line.insert(line.end(), m_key_id.begin(), m_key_id.end());
        line.insert(line.end(), m_public.begin(), m_public.end());
        // minisign names the key id in the comment as a little-endian number.
        std::string id_text;
        for (auto it = m_key_id.rbegin(); it != m_key_id.rend(); ++it) {
            static constexpr char digits[] = "0123456789ABCDEF";
            id_text += digits[*it >> 4];
            id_text += digits[*it & 15];
        }
        return base64_text("untrusted comment: minisign public key " + id_text + "\n" + strict::encode_base64(line) + "\n");
    }

    // The Base64 of a signature file for `content`: "ED" signs its BLAKE2b-512.
    std::string sign(std::string const& content, std::string const& algorithm = "ED", std::string const& comment = "timestamp:1\tfile:package") const
    {
        std::vector<std::uint8_t> message(content.begin(), content.end());
        if (algorithm == "ED") {
            message.assign(crypto_generichash_BYTES_MAX, 0);
            crypto_generichash(message.data(), message.size(), reinterpret_cast<unsigned char const*>(content.data()), content.size(), nullptr, 0);
        }
        std::array<std::uint8_t, 64> signature {};
        crypto_sign_detached(signature.data(), nullptr, message.data(), message.size(), m_secret.data());
        std::vector<std::uint8_t> line(algorithm.begin(), algorithm.end());
        line.insert(line.end(), m_key_id.begin(), m_key_id.end());
        line.insert(line.end(), signature.begin(), signature.end());
        std::vector<std::uint8_t> covered(signature.begin(), signature.end());
        covered.insert(covered.end(), comment.begin(), comment.end());
        std::array<std::uint8_t, 64> global {};
        crypto_sign_detached(global.data(), nullptr, covered.data(), covered.size(), m_secret.data());
        return base64_text("untrusted comment: signature\n" + strict::encode_base64(line) + "\ntrusted comment: " + comment + "\n" + strict::encode_base64(global) + "\n");
    }

    static std::string base64_text(std::string const& text)
    {
        return strict::encode_base64(std::vector<std::uint8_t>(text.begin(), text.end()));
    }

private:
    std::array<std::uint8_t, crypto_sign_PUBLICKEYBYTES> m_public {};
    std::array<std::uint8_t, crypto_sign_SECRETKEYBYTES> m_secret {};
    std::array<std::uint8_t, 8> m_key_id {};
};

}
