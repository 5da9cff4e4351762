/*
 * Installs the local Whisper engine from start to finish. install_whisper_model first claims
 * `whisper_installing` under the engine gate and refuses while a file transcription, dictation or
 * meeting is busy. It then fetches the signed manifest and verifies it, downloads both artifacts,
 * and hands them to activate_staged_install. Activation builds the staging folder, checks it
 * against the manifest and swaps it in as `current`. Finally the installed files are checked again
 * from disk. InstallingFlag clears the shared flag on every return after it is claimed, and
 * ManifestReader caps the manifest answer at manifest_answer_max_bytes.
 */
#include "whisper_install/install.h"

#include "app/activity_checks.h"
#include "whisper_install/download.h"
#include "whisper_install/engine_folder.h"
#include "whisper_install/manifest_key.h"

#include <chrono>

namespace tovrelin {

namespace {

using std::filesystem::perms;

AppError install_in_progress() { return app_error("whisperInstallInProgress", "Une installation Whisper est déjà en cours."); }
AppError file_transcription_in_progress() { return app_error("fileTranscriptionInProgress", "Attendez la fin de la transcription de fichier avant d’installer Whisper."); }
AppError stop_dictation_before_install() { return app_error("stopDictationBeforeInstall", "Arrêtez la dictée avant d’installer un modèle Whisper."); }
AppError meeting_recording_in_progress() { return app_error("meetingRecordingInProgress", "Arrêtez la réunion et sa finalisation avant d’installer un modèle Whisper."); }
AppError http_client_unavailable() { return app_error("httpClientUnavailable", "Le client de téléchargement Whisper est indisponible."); }
AppError manifest_unavailable() { return app_error("manifestUnavailable", "Le manifeste Whisper est momentanément indisponible."); }
AppError model_not_yet_published() { return app_error("modelNotYetPublished", "Le modèle Whisper pour Linux n’est pas encore disponible au téléchargement."); }
AppError manifest_too_large() { return app_error("manifestTooLarge", "Le manifeste Whisper reçu est trop volumineux."); }
AppError manifest_body_unreadable() { return app_error("manifestBodyUnreadable", "Le manifeste Whisper n’a pas pu être lu."); }
AppError manifest_malformed() { return app_error("manifestMalformed", "Le manifeste Whisper reçu est invalide."); }
AppError manifest_mismatch() { return app_error("manifestVariantOrLocaleMismatch", "Ce manifeste Whisper ne correspond pas à la langue ou à la variante demandée."); }
AppError whisper_dir_unavailable() { return app_error("whisperDirUnavailable", "Le dossier Whisper est indisponible."); }
AppError staging_cleanup_failed() { return app_error("stagingCleanupFailed", "Une installation Whisper incomplète ne peut pas être nettoyée."); }
AppError staging_create_failed() { return app_error("stagingCreateFailed", "L’installation Whisper ne peut pas être préparée."); }
AppError runtime_copy_failed() { return app_error("runtimeCopyFailed", "Le moteur Whisper ne peut pas être installé."); }
AppError model_copy_failed() { return app_error("modelCopyFailed", "Le modèle Whisper ne peut pas être installé."); }
AppError runtime_sync_failed() { return app_error("runtimeSyncFailed", "Le moteur Whisper ne peut pas être finalisé."); }
AppError model_sync_failed() { return app_error("modelSyncFailed", "Le modèle Whisper ne peut pas être finalisé."); }
AppError staged_files_mismatch() { return app_error("stagedFilesDoNotMatchManifest", "Les fichiers Whisper préparés ne correspondent pas au manifeste signé."); }
AppError manifest_not_persisted() { return app_error("manifestNotPersisted", "Le manifeste Whisper ne peut pas être enregistré."); }
AppError previous_cleanup_failed() { return app_error("previousInstallCleanupFailed", "L’ancienne installation Whisper ne peut pas être nettoyée."); }
AppError in_use_on_replace() { return app_error("whisperInUseOnReplace", "Fermez la dictée en cours avant de remplacer Whisper."); }
// The only refusal in this file with a detail: the system message of the rename that failed to
// move staging into `current`.
AppError activation_failed(std::error_code const& error)
{
    return app_error_with_detail("activationFailed", "L’installation Whisper n’a pas pu être activée", error.message());
}

// Clears the installation flag on every exit once the guards set it.
class InstallingFlag {
public:
    explicit InstallingFlag(std::atomic<bool>& flag)
        : m_flag(flag)
    {
    }
    // Stores false unconditionally, so construct it only after this call has won the
    // compare-exchange; otherwise it would clear the flag of another installation that is still
    // running.
    ~InstallingFlag() { m_flag.store(false); }
    InstallingFlag(InstallingFlag const&) = delete;
    InstallingFlag& operator=(InstallingFlag const&) = delete;

private:
    std::atomic<bool>& m_flag;
};

// The manifest answer, kept in memory up to its limit.
class ManifestReader final : public platform::HttpBodyReader {
public:
    // A 503 means the variant is not yet published, which install_whisper_model turns into a list
    // of the variants the service does publish. Any other status that is not 200 is treated as
    // temporary unavailability. A declared length over the limit fails before any body arrives;
    // when no length is declared, the limit is enforced chunk by chunk.
    bool on_head(platform::HttpResponseHead const& head) override
    {
        if (head.status == 503)
            return fail(model_not_yet_published());
        if (head.status != 200)
            return fail(manifest_unavailable());
        if (head.content_length && *head.content_length > manifest_answer_max_bytes)
            return fail(manifest_too_large());
        return true;
    }

    bool on_chunk(std::span<std::byte const> bytes) override
    {
        // Compares against the room left instead of computing body.size() + bytes.size(). Since
        // body never grows past the limit, this subtraction cannot wrap. Example: with 16000 bytes
        // held, 384 remain, so a 500-byte chunk stops the read.
        if (bytes.size() > manifest_answer_max_bytes - body.size())
            return fail(manifest_too_large());
        body.append(reinterpret_cast<char const*>(bytes.data()), bytes.size());
        return true;
    }

    std::string body;
    // Set when a callback refuses. fetch_manifest reads it before the transport outcome, so the
    // reader's specific error is reported instead of a generic StoppedByReader.
    std::optional<AppError> failure;

private:
    bool fail(AppError error)
    {
        failure = std::move(error);
        return false;
    }
};

struct FetchedManifest {
    Envelope envelope;
    Manifest manifest;
};

// Steps in order: request, read the body, parse the envelope, verify it with the embedded key,
// then match the request. The envelope is returned as received so it can be stored as the install
// record.
Result<FetchedManifest> fetch_manifest(platform::HttpClient& http, std::string const& url, InstallRequest const& request)
{
    ManifestReader reader;
    platform::HttpRequest get;
    get.url = url;
    platform::HttpResult const sent = http.send(get, reader);
    if (reader.failure)
        return *reader.failure;
    switch (sent.outcome) {
    case platform::HttpOutcome::Complete:
        break;
    case platform::HttpOutcome::NotSent:
        return manifest_unavailable();
    case platform::HttpOutcome::Interrupted:
    case platform::HttpOutcome::StoppedByReader:
        return manifest_body_unreadable();
    }
    auto envelope = read_envelope(reader.body);
    if (!envelope)
        return manifest_malformed();
    auto key = load_embedded_manifest_key();
    if (!key)
        return std::move(key).error();
    auto manifest = verify_manifest_envelope(*envelope, *key);
    if (!manifest)
        return std::move(manifest).error();
    // A correctly signed manifest for another variant or language is still refused, so the answer
    // must be the exact build that was asked for.
    if (manifest->variant != request.variant || !locale_matches_manifest(*manifest, request.locale))
        return manifest_mismatch();
    return FetchedManifest { std::move(*envelope), std::move(*manifest) };
}

// A variant the service does not publish yet: the error's detail lists the
// variants it does publish (comma-separated, possibly none), so that the
// user is told which to choose.
AppError not_published_naming_others(platform::HttpClient& http, InstallRequest const& request)
{
    std::string published;
    // Runs a full fetch and verification for each other known variant. Any failure, including a
    // network error, simply leaves that variant out. Example: asking for "accurate" when only
    // "fast" and "balanced" verify gives the detail "fast,balanced".
    for (char const* variant : { "fast", "balanced", "accurate" }) {
        if (variant == request.variant)
            continue;
        auto url = build_manifest_url(request.backend_url, variant);
        if (!url)
            continue;
        InstallRequest other = request;
        other.variant = variant;
        if (fetch_manifest(http, *url, other)) {
            if (!published.empty())
                published += ",";
            published += variant;
        }
    }
    AppError error = model_not_yet_published();
    error.detail = published;
    return error;
}

// Creates the file, writes the serialized envelope and syncs it. Both calls return a value that is
// truthy on failure, and the `||` skips the sync when the write has already failed.
Result<void> write_install_record(std::filesystem::path const& path, Envelope const& envelope, platform::InstallDisk& disk)
{
    std::string const bytes = serialize_envelope(envelope);
    auto created = disk.create_empty(path);
    if (std::holds_alternative<std::error_code>(created))
        return manifest_not_persisted();
    auto& file = *std::get<std::unique_ptr<platform::WritableFile>>(created);
    if (file.write_all({ reinterpret_cast<std::byte const*>(bytes.data()), bytes.size() }) || file.sync())
        return manifest_not_persisted();
    return {};
}

}

std::unique_ptr<platform::HttpClient> make_installation_client(EngineClientSettings const& settings)
{
    platform::HttpClientSettings client;
    client.user_agent = settings.user_agent;
    client.connect_timeout = std::chrono::seconds(20);
    client.total_timeout = std::chrono::seconds(1800);
    client.trust = settings.trust;
    return platform::make_http_client(std::move(client));
}

Result<void> activate_staged_install(std::filesystem::path const& engine_dir, Envelope const& envelope, Manifest const& manifest,
    std::filesystem::path const& runtime_download, std::filesystem::path const& model_download, platform::InstallDisk& disk)
{
    std::filesystem::path const staging = engine_dir / engine_staging;
    std::filesystem::path const current = engine_dir / engine_current;
    std::filesystem::path const previous = engine_dir / engine_previous;
    std::filesystem::path const executable = staging / engine_executable_name;
    std::filesystem::path const model = staging / engine_model_name;

    // Each InstallDisk call used in a bare `if` returns a value that is truthy on failure.
    if (disk.create_folders(engine_dir))
        return whisper_dir_unavailable();
    // Where only plain renames exist, a process killed between them leaves
    // the old installation as `previous` alone; it goes back first.
    if (!disk.exists(current) && disk.exists(previous / engine_manifest_name))
        (void)disk.rename(previous, current);
    // A staging folder left by an earlier attempt is discarded rather than reused, so every
    // attempt starts from the two fresh downloads.
    if (disk.exists(staging) && disk.remove_tree(staging))
        return staging_cleanup_failed();
    if (disk.create_folders(staging))
        return staging_create_failed();
    if (disk.copy_file(runtime_download, executable))
        return runtime_copy_failed();
    if (disk.copy_file(model_download, model))
        return model_copy_failed();
    // The engine runs from here: only its owner may change it.
    if (disk.set_permissions(executable, perms::owner_all | perms::group_read | perms::group_exec | perms::others_read | perms::others_exec))
        return runtime_copy_failed();
    if (disk.set_permissions(model, perms::owner_read | perms::owner_write | perms::group_read | perms::others_read))
        return model_copy_failed();
    if (disk.sync_file(executable))
        return runtime_sync_failed();
    if (disk.sync_file(model))
        return model_sync_failed();
    // Checks the copies rather than the downloads, so a bad copy is caught before anything
    // replaces `current`. Staging is removed so that no mismatching files remain.
    if (!file_is_artifact(executable, manifest.runtime) || !file_is_artifact(model, manifest.model)) {
        (void)disk.remove_tree(staging);
        return staged_files_mismatch();
    }
    // The install record is written only after both files have matched their manifest entries.
    if (auto written = write_install_record(staging / engine_manifest_name, envelope, disk); !written)
        return std::move(written).error();
    (void)disk.sync_folder(staging);
    // `previous` must be empty before the swap, because the old installation is moved there
    // afterwards.
    if (disk.exists(previous) && disk.remove_tree(previous))
        return previous_cleanup_failed();

    if (disk.exists(current)) {
        // One step: `current` always names a whole installation.
        auto exchanged = disk.exchange(staging, current);
        if (std::holds_alternative<std::error_code>(exchanged))
            return in_use_on_replace();
        // Any other outcome falls through to two plain renames, during which `current` is briefly
        // absent. The recovery step near the top of this function handles a kill at that point.
        if (std::get<platform::ExchangeOutcome>(exchanged) == platform::ExchangeOutcome::Exchanged) {
            (void)disk.sync_folder(engine_dir);
            // The old installation, now under the staging name, leaves as
            // `previous`; the next activation removes what this cannot.
            if (disk.rename(staging, previous))
                (void)disk.remove_tree(staging);
            else
                (void)disk.remove_tree(previous);
            return {};
        }
        // `current` is moved aside first. If that rename fails, `current` stays in place and
        // nothing has changed yet.
        if (disk.rename(current, previous))
            return in_use_on_replace();
    }
    // On failure the old installation is renamed back from `previous`, so `current` names the old
    // build again.
    if (auto error = disk.rename(staging, current)) {
        if (disk.exists(previous))
            (void)disk.rename(previous, current);
        return activation_failed(error);
    }
    (void)disk.sync_folder(engine_dir);
    if (disk.exists(previous))
        (void)disk.remove_tree(previous);
    return {};
}

Result<WhisperModelStatus> install_whisper_model(HalvenorState& state, AppPaths const& paths, InstallRequest const& request,
    EngineClientSettings const& settings, platform::InstallDisk& disk, AppHandle& app)
{
    // Stays empty until the compare-exchange wins, so an earlier return never clears the flag of
    // another installation.
    std::optional<InstallingFlag> installing;
    {
        // The guards run while the engine gate is held. The flag stays set after the gate is
        // released and covers the whole download and activation.
        auto gate = state.engine_gate.lock();
        if (!gate)
            return errors::dictation_engine_unavailable();
        bool idle = false;
        // Claims the flag only if it is still false, which allows a single installation at a time.
        if (!state.whisper_installing.compare_exchange_strong(idle, true))
            return install_in_progress();
        installing.emplace(state.whisper_installing);
        if (file_transcription_running(state))
            return file_transcription_in_progress();
        {
            auto engine = state.dictation_engine.lock();
            if (!engine)
                return errors::dictation_engine_unavailable();
            if ((*engine)->running)
                return stop_dictation_before_install();
        }
        auto meeting = meeting_capture_busy(state);
        // A failure to determine whether a meeting is busy is returned as it is, not treated as
        // idle.
        if (!meeting)
            return std::move(meeting).error();
        if (*meeting)
            return meeting_recording_in_progress();
    }

    auto url = build_manifest_url(request.backend_url, request.variant);
    if (!url)
        return std::move(url).error();
    auto http = make_installation_client(settings);
    if (!http)
        return http_client_unavailable();
    auto fetched = fetch_manifest(*http, *url, request);
    if (!fetched) {
        // The not-published case is matched by its code and replaced with a refusal whose detail
        // names the variants the service does serve.
        if (fetched.error().code == "modelNotYetPublished")
            return not_published_naming_others(*http, request);
        return std::move(fetched).error();
    }
    Manifest const& manifest = fetched->manifest;
    auto dir = whisper_dir(paths);
    if (!dir)
        return std::move(dir).error();

    // Both downloads must finish before activation starts, so a failed download leaves the current
    // installation untouched.
    DownloadTools const tools { *http, disk, app };
    auto runtime = download_whisper_artifact(*dir, "runtime", manifest.runtime, tools);
    if (!runtime)
        return std::move(runtime).error();
    auto model = download_whisper_artifact(*dir, "model", manifest.model, tools);
    if (!model)
        return std::move(model).error();

    if (auto activated = activate_staged_install(*dir, fetched->envelope, manifest, *runtime, *model, disk); !activated)
        return std::move(activated).error();
    // Checks the activated installation on disk again, with the key freshly loaded. The downloads
    // are removed only after this check passes, and failures to remove them are ignored.
    auto key = load_embedded_manifest_key();
    if (!key)
        return std::move(key).error();
    if (auto verified = verify_installed_files(*dir, *key); !verified)
        return std::move(verified).error();
    (void)disk.remove_file(*runtime);
    (void)disk.remove_file(*model);

    WhisperModelStatus status;
    status.state = WhisperModelState::Ready;
    status.variant = manifest.variant;
    status.model_id = manifest.model_id;
    status.message = "Whisper local est installé et vérifié.";
    return status;
}

}
