/*
 * Reads and checks the signed engine manifest. read_envelope and read_manifest parse JSON through
 * the strict record readers with a nesting limit of eight. verify_manifest_envelope decodes the
 * base64 envelope and checks the Ed25519 signature over the raw payload bytes; only then does it
 * parse and validate the manifest. The other helpers support installation: matching a locale,
 * building the manifest URL from the service address, and serialising an envelope for storage.
 * Artifact URLs and the service URL follow the same https origin rule.
 */
#include "whisper_install/manifest.h"

#include "strict/base64.h"
#include "text/white_space.h"
#include "whisper_install/errors.h"

#include <array>
#include <limits>

namespace tovrelin {

namespace {

using strict::JsonRefusal;
using strict::JsonResult;

// record_fields returns values in these orders, and the readers below pick fields by position, so
// each order must match the indexes used.
constexpr std::array<std::string_view, 2> envelope_fields { "payload", "signature" };
constexpr std::array<std::string_view, 7> manifest_fields { "version", "platform", "model_id", "variant", "locales", "runtime", "model" };
constexpr std::array<std::string_view, 3> artifact_fields { "url", "sha256", "size" };

// Small enough to hold any record of ours, deep enough for a manifest in
// either form.
constexpr std::size_t max_depth = 8;

// Prefixes the reason with the field that failed; for example, a bad digest is reported as
// "sha256: " followed by the reader's reason.
template<typename T>
JsonRefusal refusal_of(JsonResult<T>& result, std::string_view field)
{
    return JsonRefusal { std::string(field) + ": " + result.error().reason };
}

JsonResult<Artifact> read_artifact(Json const& value, std::string_view role)
{
    auto fields = strict::record_fields(value, artifact_fields);
    if (!fields)
        return refusal_of(fields, role);
    Artifact artifact;

    auto url_text = strict::read_string(*(*fields)[0]);
    if (!url_text)
        return refusal_of(url_text, "url");
    auto url = strict::parse_absolute_url(*url_text);
    // A string that parses but is not an absolute URL gets its own reason, for example "runtime:
    // url: not an absolute URL".
    if (!url)
        return JsonRefusal { std::string(role) + ": url: not an absolute URL" };
    artifact.url = std::move(*url);

    auto sha256 = strict::read_string(*(*fields)[1]);
    if (!sha256)
        return refusal_of(sha256, "sha256");
    artifact.sha256 = std::move(*sha256);

    // Reads the size across the full 64-bit range. validate_manifest_artifact applies the limit
    // for each role later.
    auto size = strict::read_unsigned(*(*fields)[2], std::numeric_limits<std::uint64_t>::max());
    if (!size)
        return refusal_of(size, "size");
    artifact.size = *size;
    return artifact;
}

bool is_hex_digit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Changes ASCII letters and "_" only, so "fr_CA" becomes "fr-ca"; every other byte is left as it
// is.
std::string normalise_locale(std::string_view locale)
{
    std::string out(locale);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        else if (c == '_')
            c = '-';
    }
    return out;
}

bool has_safe_origin(strict::Url const& url)
{
    // A query is allowed. The host must be present and non-empty, and there must be no username,
    // no password and no fragment.
    return url.scheme == "https" && url.host && !url.host->empty() && url.username.empty() && !url.password && !url.fragment;
}

}

bool is_known_variant(std::string_view variant)
{
    return variant == "fast" || variant == "balanced" || variant == "accurate";
}

JsonResult<Envelope> read_envelope(std::string_view bytes)
{
    auto value = strict::parse_json(bytes, max_depth);
    if (!value)
        return std::move(value).error();
    auto fields = strict::record_fields(*value, envelope_fields);
    if (!fields)
        return std::move(fields).error();
    auto payload = strict::read_string(*(*fields)[0]);
    if (!payload)
        return refusal_of(payload, "payload");
    auto signature = strict::read_string(*(*fields)[1]);
    if (!signature)
        return refusal_of(signature, "signature");
    return Envelope { std::move(*payload), std::move(*signature) };
}

JsonResult<Manifest> read_manifest(std::string_view bytes)
{
    auto value = strict::parse_json(bytes, max_depth);
    if (!value)
        return std::move(value).error();
    auto fields = strict::record_fields(*value, manifest_fields);
    if (!fields)
        return std::move(fields).error();
    auto const& f = *fields;
    Manifest manifest;

    // Bounded to 32 bits so the cast below cannot truncate. validate_manifest later accepts only
    // version 1.
    auto version = strict::read_unsigned(*f[0], std::numeric_limits<std::uint32_t>::max());
    if (!version)
        return refusal_of(version, "version");
    manifest.version = static_cast<std::uint32_t>(*version);

    auto platform = strict::read_string(*f[1]);
    if (!platform)
        return refusal_of(platform, "platform");
    manifest.platform = std::move(*platform);

    auto model_id = strict::read_string(*f[2]);
    if (!model_id)
        return refusal_of(model_id, "model_id");
    manifest.model_id = std::move(*model_id);

    auto variant = strict::read_string(*f[3]);
    if (!variant)
        return refusal_of(variant, "variant");
    manifest.variant = std::move(*variant);

    auto locales = strict::read_string_list(*f[4]);
    if (!locales)
        return refusal_of(locales, "locales");
    manifest.locales = std::move(*locales);

    auto runtime = read_artifact(*f[5], "runtime");
    if (!runtime)
        return std::move(runtime).error();
    manifest.runtime = std::move(*runtime);

    auto model = read_artifact(*f[6], "model");
    if (!model)
        return std::move(model).error();
    manifest.model = std::move(*model);
    return manifest;
}

Result<void> validate_manifest_artifact(Artifact const& artifact, std::uint64_t size_limit)
{
    // The digest must be exactly 64 hex characters in either case. Once one check fails, digest_ok
    // stays false through the rest of the loop.
    bool digest_ok = artifact.sha256.size() == 64;
    for (char c : artifact.sha256)
        digest_ok = digest_ok && is_hex_digit(c);
    if (!has_safe_origin(artifact.url) || !digest_ok || artifact.size < 1 || artifact.size > size_limit)
        return whisper_errors::manifest_artifact_invalid();
    return {};
}

Result<void> validate_manifest(Manifest const& manifest)
{
    // Every field rule is checked before either artifact, so a manifest with
    // both kinds of fault reports the field.
    bool fields_ok = manifest.version == 1
        && !text::trim_white_space(manifest.model_id).empty()
        && manifest.model_id.size() <= 200
        && manifest.platform == manifest_platform
        && is_known_variant(manifest.variant)
        && !manifest.locales.empty() && manifest.locales.size() <= 256;
    // Every locale must be 1 to 64 bytes long; one bad entry makes the whole manifest invalid.
    for (auto const& locale : manifest.locales)
        fields_ok = fields_ok && !locale.empty() && locale.size() <= 64;
    if (!fields_ok)
        return whisper_errors::manifest_invalid();

    if (auto runtime = validate_manifest_artifact(manifest.runtime, runtime_size_limit); !runtime)
        return runtime;
    return validate_manifest_artifact(manifest.model, model_size_limit);
}

Result<Manifest> verify_manifest_envelope(Envelope const& envelope, ManifestKey const& key)
{
    // A payload that is not valid base64 is reported as an invalid manifest, not as a signature
    // fault.
    auto payload = strict::decode_base64(envelope.payload);
    if (!payload)
        return whisper_errors::manifest_invalid();

    auto signature_bytes = strict::decode_base64(envelope.signature);
    if (!signature_bytes || signature_bytes->size() != 64)
        return whisper_errors::manifest_signature_malformed();
    strict::Ed25519Signature signature;
    std::copy(signature_bytes->begin(), signature_bytes->end(), signature.begin());

    // The signature is checked over the decoded bytes before any parsing, so the JSON reader only
    // ever sees signed bytes.
    if (!strict::verify_ed25519(key, *payload, signature))
        return whisper_errors::manifest_signature_mismatch();

    std::string_view payload_text(reinterpret_cast<char const*>(payload->data()), payload->size());
    auto manifest = read_manifest(payload_text);
    // Once the signature is good, any parse refusal becomes manifestInvalid, and the refusal's
    // text is dropped.
    if (!manifest)
        return whisper_errors::manifest_invalid();
    if (auto valid = validate_manifest(*manifest); !valid)
        return std::move(valid).error();
    return std::move(*manifest);
}

bool locale_matches_manifest(Manifest const& manifest, std::string_view locale)
{
    std::string requested = normalise_locale(locale);
    // `primary` is the text before the first "-", or the whole string when there is none. Example:
    // "fr_CA" gives "fr-ca" and "fr", matched by "*", "fr-CA" or "FR". An offered "fr-FR" does not
    // serve a request for plain "fr".
    std::string primary = requested.substr(0, requested.find('-'));
    for (auto const& entry : manifest.locales) {
        std::string offered = normalise_locale(entry);
        if (offered == "*" || offered == requested || offered == primary)
            return true;
    }
    return false;
}

Result<std::string> build_manifest_url(std::string_view service_url, std::string_view variant)
{
    if (!is_known_variant(variant))
        return whisper_errors::variant_unknown();
    auto service = strict::parse_absolute_url(service_url);
    if (!service)
        return whisper_errors::service_url_invalid();
    if (!has_safe_origin(*service))
        return whisper_errors::insecure_service_url();

    // Relative resolution of "api/asr-model-manifest": the base path up to
    // and including its last "/", then the reference. The service's own
    // query never travels on.
    strict::Url manifest = *service;
    auto last_slash = manifest.path.rfind('/');
    if (last_slash == std::string::npos)
        return whisper_errors::manifest_url_invalid();
    manifest.path = manifest.path.substr(0, last_slash + 1) + "api/asr-model-manifest";
    manifest.query = "platform=" + std::string(manifest_query_platform) + "&variant=" + std::string(variant);
    manifest.fragment.reset();

    std::string text = manifest.serialize();
    // Refuses any URL that does not serialize, parse again and serialize to the same text.
    auto reparsed = strict::parse_absolute_url(text);
    if (!reparsed || reparsed->serialize() != text)
        return whisper_errors::manifest_url_invalid();
    return text;
}

std::string serialize_envelope(Envelope const& envelope)
{
    Json payload(envelope.payload);
    Json signature(envelope.signature);
    // Raw UTF-8 with the standard escapes; a string that is not UTF-8 cannot
    // come from our JSON reader and is replaced rather than thrown on.
    auto dump = [](Json const& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); };
    // The keys are written by hand in a fixed order, payload first, with no spaces between tokens.
    return "{\"payload\":" + dump(payload) + ",\"signature\":" + dump(signature) + "}";
}

}
