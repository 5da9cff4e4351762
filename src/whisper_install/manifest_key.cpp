/*
 * Turns base64 key text into a ManifestKey. Only text that decodes to exactly 32 bytes forming a
 * valid Ed25519 public key is accepted, and every failure returns embedded_public_key_invalid.
 */
#include "whisper_install/manifest_key.h"

#include "strict/base64.h"
#include "whisper_install/errors.h"

#include <algorithm>

namespace tovrelin {

Result<ManifestKey> load_manifest_key(std::string_view text)
{
    auto bytes = strict::decode_base64(text);
    if (!bytes || bytes->size() != 32)
        return whisper_errors::embedded_public_key_invalid();
    ManifestKey key;
    // The size check above ensures that exactly 32 bytes are copied into key.
    std::copy(bytes->begin(), bytes->end(), key.begin());
    if (!strict::is_valid_ed25519_public_key(key))
        return whisper_errors::embedded_public_key_invalid();
    return key;
}

Result<ManifestKey> load_embedded_manifest_key()
{
    return load_manifest_key(embedded_manifest_key_text());
}

}
