#pragma once

#include "app/result.h"
#include "whisper_install/manifest.h"

#include <string_view>

namespace tovrelin {

// The built-in verification key of engine manifests: the 44-character
// standard base64 text of an Ed25519 public key. It is a build setting
// (TOVRELIN_MANIFEST_PUBLIC_KEY), compiled into the library
// tovrelin_manifest_key; test programs link a test key of their own in its
// place (tests/whisper_install), which no user build can be configured with.
std::string_view embedded_manifest_key_text();

// Decodes a key text: canonical base64, 32 bytes, a valid curve point.
// Error: embeddedPublicKeyInvalid.
Result<ManifestKey> load_manifest_key(std::string_view text);

// load_manifest_key of the built-in text, decoded afresh on every call.
Result<ManifestKey> load_embedded_manifest_key();

}
