#pragma once

#include "app/result.h"
#include "strict/crypto.h"
#include "strict/json_record.h"
#include "strict/url.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tovrelin {

// The Ed25519 key that signed engine manifests are checked against.
using ManifestKey = strict::Ed25519PublicKey;

// The signed envelope the web service serves and the installation keeps as
// `install.json`: the manifest's JSON bytes and their signature, both in
// standard base64.
struct Envelope {
    std::string payload;
    std::string signature;
};

// One downloadable file of an engine build.
struct Artifact {
    strict::Url url;
    std::string sha256;
    std::uint64_t size = 0;
};

// One published build of the local speech engine.
struct Manifest {
    std::uint32_t version = 0;
    std::string platform;
    std::string model_id;
    std::string variant;
    std::vector<std::string> locales;
    Artifact runtime;
    Artifact model;
};

inline constexpr std::string_view manifest_platform = "linux-x86_64";
inline constexpr std::string_view manifest_query_platform = "linux";
inline constexpr std::uint64_t runtime_size_limit = 150'000'000;
inline constexpr std::uint64_t model_size_limit = 2'000'000'000;

// True for "fast", "balanced" and "accurate", exactly.
bool is_known_variant(std::string_view variant);

// The JSON readers: an object with exactly the record's keys, or an array of
// its values in order, and nothing after it. A refusal's text is for logs only.
strict::JsonResult<Envelope> read_envelope(std::string_view bytes);
strict::JsonResult<Manifest> read_manifest(std::string_view bytes);

// Decodes and checks a served or stored envelope: base64, the 64-byte
// signature, strict Ed25519 over the decoded payload bytes, then the
// manifest's record, its fields and its two artifacts. Pure; any thread.
// Errors: manifestInvalid, manifestSignatureMalformed,
// manifestSignatureMismatch, manifestArtifactInvalid.
Result<Manifest> verify_manifest_envelope(Envelope const& envelope, ManifestKey const& key);

// The field rules of a decoded manifest, then its artifacts: what
// verify_manifest_envelope checks once the signature holds.
Result<void> validate_manifest(Manifest const& manifest);

// manifestArtifactInvalid unless the URL is https with a host and no
// credentials or fragment, the digest is 64 hexadecimal characters, and
// 1 <= size <= size_limit.
Result<void> validate_manifest_artifact(Artifact const& artifact, std::uint64_t size_limit);

// Whether the manifest serves the requested locale: "*", the whole locale or
// its primary subtag, compared after lower-casing ASCII and turning "_" into "-".
bool locale_matches_manifest(Manifest const& manifest, std::string_view locale);

// The address of the signed manifest for `variant` on the service at
// `service_url`. Errors, in this order: variantUnknown, serviceUrlInvalid,
// insecureServiceUrl, manifestUrlInvalid.
Result<std::string> build_manifest_url(std::string_view service_url, std::string_view variant);

// The stored form of an envelope: {"payload":…,"signature":…}, compact.
std::string serialize_envelope(Envelope const& envelope);

}
