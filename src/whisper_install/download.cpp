/*
 * Fetches one signed artifact into the engine folder's downloads folder, resuming from a partial
 * file when one is there. download_whisper_artifact decides from the verified and partial files
 * whether a request is needed at all and from which offset. It then hands a PartialFileWriter to
 * the HTTP client, which calls on_head once and then on_chunk for each piece of the body. The
 * writer stores the first error it meets and answers false to stop the body. After send returns,
 * the caller reads that error, calls finish to flush, rehashes the whole partial file and renames
 * it to the verified name.
 */
#include "whisper_install/download.h"

#include "strict/crypto.h"
#include "whisper_install/engine_folder.h"

#include <limits>
#include <memory>

namespace tovrelin {

namespace {

AppError download_dir_unavailable() { return app_error("downloadDirUnavailable", "Le dossier de téléchargement Whisper est indisponible."); }
AppError partial_download_invalid() { return app_error("partialDownloadInvalid", "Le téléchargement Whisper incomplet est invalide."); }
AppError download_interrupted() { return app_error("downloadInterrupted", "Le téléchargement Whisper a été interrompu. Relancez-le pour le reprendre."); }
AppError download_resume_rejected() { return app_error("downloadResumeRejected", "Le serveur Whisper a refusé la reprise du téléchargement."); }
AppError download_unavailable() { return app_error("downloadUnavailable", "Le téléchargement Whisper est momentanément indisponible."); }
AppError file_exceeds_signed_size() { return app_error("fileExceedsSignedSize", "Le fichier Whisper reçu dépasse la taille signée."); }
AppError download_file_not_writable() { return app_error("downloadFileNotWritable", "Le fichier Whisper ne peut pas être enregistré."); }
AppError download_reset_failed() { return app_error("downloadResetFailed", "Le téléchargement Whisper ne peut pas être réinitialisé."); }
AppError download_seek_failed() { return app_error("downloadSeekFailed", "Le téléchargement Whisper ne peut pas reprendre."); }
AppError received_bytes_overflow() { return app_error("receivedBytesOverflow", "Le fichier Whisper reçu est trop volumineux."); }
AppError download_sync_failed() { return app_error("downloadSyncFailed", "Le téléchargement Whisper n’a pas pu être finalisé."); }
AppError file_does_not_match_manifest() { return app_error("fileDoesNotMatchManifest", "Le fichier Whisper téléchargé ne correspond pas au manifeste signé."); }
AppError download_cache_unavailable() { return app_error("downloadCacheUnavailable", "Le cache Whisper est indisponible."); }
AppError download_promote_failed() { return app_error("downloadPromoteFailed", "Le téléchargement Whisper n’a pas pu être validé."); }

// Lower-cases only ASCII letters, with no locale, so "AB12" and "ab12" name the same file; digits
// and other characters pass through unchanged.
std::string lower_digest(std::string_view digest)
{
    std::string text(digest);
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// The answer as it arrives: the status and announced length decide before
// the partial file is touched, then each chunk is written where it belongs.
class PartialFileWriter final : public platform::HttpBodyReader {
public:
    PartialFileWriter(std::filesystem::path path, std::string_view label, Artifact const& artifact, std::uint64_t offset, DownloadTools const& tools)
        : m_path(std::move(path))
        , m_label(label)
        , m_artifact(artifact)
        , m_offset(offset)
        , m_tools(tools)
    {
    }

    // Runs before any byte is written, so a refused answer leaves the partial file untouched.
    bool on_head(platform::HttpResponseHead const& head) override
    {
        if (m_offset > 0) {
            // While resuming, a 200 means the server ignored the Range and is sending the whole
            // file, so writing restarts at zero; only 206 continues the partial file.
            if (head.status == 200)
                m_offset = 0;
            else if (head.status != 206)
                return fail(download_resume_rejected());
        } else if (head.status != 200) {
            return fail(download_unavailable());
        }
        // The caller never passes an offset above the signed size, so this cannot wrap. Example:
        // size 1000 and offset 400 leave 600, and an announced length of 700 fails here before the
        // file is opened.
        std::uint64_t const remaining = m_artifact.size - m_offset;
        if (head.content_length && *head.content_length > remaining)
            return fail(file_exceeds_signed_size());

        auto opened = m_tools.disk.open_for_writing(m_path);
        if (std::holds_alternative<std::error_code>(opened))
            return fail(download_file_not_writable());
        m_file = std::move(std::get<std::unique_ptr<platform::WritableFile>>(opened));
        // Truncating only on a fresh start keeps a stale partial file's tail from surviving past
        // the new body; a nonzero error from either call stops the download.
        if (m_offset == 0 && m_file->truncate_to_zero())
            return fail(download_reset_failed());
        if (m_file->seek(m_offset))
            return fail(download_seek_failed());
        // Counting from the offset makes the progress events and the final size check cover the
        // whole file, not just this answer's body.
        m_received = m_offset;
        return true;
    }

    bool on_chunk(std::span<std::byte const> bytes) override
    {
        // Checked before the addition so that the sum below cannot wrap around.
        if (bytes.size() > std::numeric_limits<std::uint64_t>::max() - m_received)
            return fail(received_bytes_overflow());
        std::uint64_t const received = m_received + bytes.size();
        // Covers answers that announced no length. Example: size 1000, 900 received and a 200-byte
        // chunk give 1100, so the chunk fails and nothing of it is written.
        if (received > m_artifact.size)
            return fail(file_exceeds_signed_size());
        if (!bytes.empty() && m_file->write_all(bytes))
            return fail(download_file_not_writable());
        m_received = received;
        m_tools.app.emit(whisper_progress_event, download_progress(m_label, m_received, m_artifact.size));
        return true;
    }

    // Flushes and closes the file; the end of a complete body.
    Result<void> finish()
    {
        // No open file means on_head never accepted a head, so the body never began.
        if (!m_file)
            return download_interrupted();
        // The file is closed whether or not the flush succeeded; a failed flush leaves the partial
        // file for the next attempt to judge.
        bool const synced = !m_file->sync();
        m_file.reset();
        if (!synced)
            return download_sync_failed();
        return {};
    }

    void close() { m_file.reset(); }
    std::optional<AppError> const& failure() const { return m_failure; }
    std::uint64_t received() const { return m_received; }

private:
    // Overwrites any earlier error; download_whisper_artifact reads it after send returns.
    bool fail(AppError error)
    {
        m_failure = std::move(error);
        return false;
    }

    std::filesystem::path m_path;
    std::string_view m_label;
    // These references and the label's view must outlive the writer; it lives only for one call of
    // download_whisper_artifact.
    Artifact const& m_artifact;
    std::uint64_t m_offset;
    DownloadTools const& m_tools;
    std::unique_ptr<platform::WritableFile> m_file;
    std::uint64_t m_received = 0;
    std::optional<AppError> m_failure;
};

// Reached only once the partial file matched, so a verified file still present there is a stale
// one and goes first, because the rename needs its name free.
Result<std::filesystem::path> promote(platform::InstallDisk& disk, std::filesystem::path const& partial, std::filesystem::path const& verified)
{
    if (disk.exists(verified) && disk.remove_file(verified))
        return download_cache_unavailable();
    if (disk.rename(partial, verified))
        return download_promote_failed();
    return verified;
}

}

// Naming by digest keeps a partial file from ever being resumed for an artifact with different
// contents.
std::filesystem::path partial_download_path(std::filesystem::path const& engine_dir, Artifact const& artifact)
{
    return engine_dir / engine_downloads / (lower_digest(artifact.sha256) + ".part");
}

std::filesystem::path verified_download_path(std::filesystem::path const& engine_dir, Artifact const& artifact)
{
    return engine_dir / engine_downloads / (lower_digest(artifact.sha256) + ".verified");
}

bool file_is_artifact(std::filesystem::path const& path, Artifact const& artifact)
{
    return strict::file_matches_digest(path, artifact.size, artifact.sha256);
}

Json download_progress(std::string_view label, std::uint64_t received, std::uint64_t total)
{
    Json payload = Json::object();
    payload["artifact"] = std::string(label);
    payload["receivedBytes"] = received;
    payload["totalBytes"] = total;
    return payload;
}

// Order of steps: make the folder, answer a verified file that already matches, size up the
// partial file, request the rest, then check and promote.
Result<std::filesystem::path> download_whisper_artifact(std::filesystem::path const& engine_dir, std::string_view label, Artifact const& artifact, DownloadTools const& tools)
{
    platform::InstallDisk& disk = tools.disk;
    if (disk.create_folders(engine_dir / engine_downloads))
        return download_dir_unavailable();
    std::filesystem::path const verified = verified_download_path(engine_dir, artifact);
    std::filesystem::path const partial = partial_download_path(engine_dir, artifact);

    if (file_is_artifact(verified, artifact))
        return verified;

    // A missing or unreadable partial file counts as zero bytes, that is, a fresh start.
    std::uint64_t offset = disk.file_length(partial).value_or(0);
    // A file longer than the signed size cannot be a prefix of it, so it is deleted and the
    // download restarts.
    if (offset > artifact.size) {
        if (disk.remove_file(partial))
            return partial_download_invalid();
        offset = 0;
    } else if (offset == artifact.size) {
        // A whole partial file (its flush or promotion failed last time):
        // asking for the bytes after its end would only earn a 416, so its
        // content decides.
        if (file_is_artifact(partial, artifact))
            return promote(disk, partial, verified);
        if (disk.remove_file(partial))
            return partial_download_invalid();
        offset = 0;
    }

    platform::HttpRequest request;
    request.url = artifact.url.serialize();
    // An open-ended range; with offset 400 the header reads "bytes=400-".
    if (offset > 0)
        request.headers.emplace_back("Range", "bytes=" + std::to_string(offset) + "-");

    PartialFileWriter writer(partial, label, artifact, offset, tools);
    platform::HttpResult const sent = tools.http.send(request, writer);
    switch (sent.outcome) {
    case platform::HttpOutcome::Complete:
        break;
    case platform::HttpOutcome::StoppedByReader:
        // Closing keeps the bytes already written on disk, so the next attempt resumes after them.
        writer.close();
        // A stop without a stored error is reported as an interruption.
        return writer.failure().value_or(download_interrupted());
    case platform::HttpOutcome::NotSent:
    case platform::HttpOutcome::Interrupted:
        writer.close();
        return download_interrupted();
    }
    // An error the writer stored still wins even when the client reported the body complete.
    if (writer.failure()) {
        writer.close();
        return *writer.failure();
    }
    if (auto finished = writer.finish(); !finished)
        return std::move(finished).error();

    // Both the byte count and a full rehash must match. A mismatching partial file is deleted so
    // the next attempt starts from zero; whether that removal worked is ignored.
    if (writer.received() != artifact.size || !file_is_artifact(partial, artifact)) {
        (void)disk.remove_file(partial);
        return file_does_not_match_manifest();
    }
    return promote(disk, partial, verified);
}

}
