/*
 * Implements the updater steps. check_for_update asks the expanded endpoint through a TextReader
 * capped at 64 KiB and returns the offer only when its version is newer. download_update streams
 * the package into a file through PackageWriter, which caps its size, watches the cancel flag and
 * batches progress events. verify_update checks the minisign signature, and install_update either
 * replaces a replaceable installation or keeps a copy in the download folder.
 * download_and_install_update runs these last three in order in a freshly recreated folder and
 * deletes the package after a failed download or verification.
 */
#include "shell/updater.h"

#include "platform/installation.h"
#include "shell/download_saving.h"
#include "strict/minisign.h"

#include <fstream>
#include <utility>

namespace tovrelin::shell {

namespace fs = std::filesystem;

char const* const update_managed_by_system_text
    = "This copy of Tovrelin is managed by the system: the checked package was kept in the folder just shown; install it by hand.";

namespace {

// Larger than any package we ship by far; keeps a wrong answer from filling the disk.
constexpr std::uint64_t package_limit_bytes = std::uint64_t(2) << 30;
// TextReader stops the transfer once an answer's body exceeds this.
constexpr std::size_t answer_limit_bytes = 64 * 1024;
// Downloaded bytes pile up until they reach this amount, and then a single Progress event reports
// them.
constexpr std::uint64_t progress_batch_bytes = 128 * 1024;

std::unique_ptr<platform::HttpClient> client_for(UpdaterSettings const& settings, std::chrono::milliseconds timeout)
{
    platform::HttpClientSettings http;
    http.user_agent = settings.user_agent;
    // The connect timeout is the whole budget capped at 20 s: with 120000 ms the connection gets
    // 20 s and the transfer 120 s in all.
    http.connect_timeout = std::min<std::chrono::milliseconds>(timeout, std::chrono::seconds(20));
    http.total_timeout = timeout;
    http.trust = settings.trust;
    return platform::make_http_client(http);
}

class TextReader final : public platform::HttpBodyReader {
public:
    bool on_head(platform::HttpResponseHead const& head) override
    {
        status = head.status;
        return true;
    }
    bool on_chunk(std::span<std::byte const> bytes) override
    {
        body.append(reinterpret_cast<char const*>(bytes.data()), bytes.size());
        // The chunk is appended before the check, so the body can briefly hold 64 KiB plus one
        // chunk; returning false stops the transfer.
        return body.size() <= answer_limit_bytes;
    }
    long status = 0;
    std::string body;
};

class PackageWriter final : public platform::HttpBodyReader {
public:
    // The constructor opens and truncates the file at once. events and cancelled are kept by
    // reference, so both must outlive the writer, which download_update's scope guarantees.
    PackageWriter(fs::path const& file, DownloadEvents const& events, std::atomic<bool> const& cancelled)
        : m_out(file, std::ios::binary | std::ios::trunc)
        , m_events(events)
        , m_cancelled(cancelled)
    {
    }
    bool on_head(platform::HttpResponseHead const& head) override
    {
        status = head.status;
        expected = head.content_length;
        // A non-200 status or a cancel refuses the body without setting failure; download_update
        // then names the status or the cancel itself.
        if (status != 200 || m_cancelled)
            return false;
        // A declared length over the cap is refused before any byte is written.
        if (expected && *expected > package_limit_bytes) {
            failure = "Download request failed: the package is larger than any update";
            return false;
        }
        Json data = Json::object();
        if (expected)
            data["contentLength"] = *expected;
        m_events({ { "event", "Started" }, { "data", data } });
        return true;
    }
    bool on_chunk(std::span<std::byte const> bytes) override
    {
        if (m_cancelled)
            return false;
        received += bytes.size();
        // received counts every chunk, so an answer that names no length, or a wrong one, still
        // stops at 2 GiB.
        if (received > package_limit_bytes) {
            failure = "Download request failed: the package is larger than any update";
            return false;
        }
        m_out.write(reinterpret_cast<char const*>(bytes.data()), std::streamsize(bytes.size()));
        if (!m_out) {
            failure = "Download request failed: the package cannot be written";
            return false;
        }
        // Each event is a script run in the page: pieces are told in batches.
        m_unreported += bytes.size();
        // With 16 KiB chunks, one Progress event goes out for every eight chunks.
        if (m_unreported >= progress_batch_bytes)
            report_progress();
        return true;
    }
    void report_progress()
    {
        // std::exchange reports the pending count and zeroes it in one step. download_update calls
        // this after success to send the final remainder under 128 KiB.
        if (m_unreported > 0)
            m_events({ { "event", "Progress" }, { "data", { { "chunkLength", std::exchange(m_unreported, 0) } } } });
    }
    bool close()
    {
        m_out.close();
        // Closing flushes the buffered bytes; a failed flush reports false, which counts as an
        // incomplete package.
        return !m_out.fail();
    }

    long status = 0;
    std::optional<std::uint64_t> expected;
    std::uint64_t received = 0;
    std::string failure;

private:
    std::ofstream m_out;
    std::uint64_t m_unreported = 0;
    DownloadEvents const& m_events;
    std::atomic<bool> const& m_cancelled;
};

std::string transfer_text(platform::HttpResult const& result, std::chrono::steady_clock::duration spent, std::chrono::milliseconds timeout)
{
    // A spent time at or past the budget is named as the cause whatever the error text says, which
    // gives the page its "timed out" wording.
    if (spent >= timeout)
        return "operation timed out";
    return result.error.empty() ? std::string("the connection broke off") : result.error;
}

}

Result<std::optional<UpdateOffer>, std::string> check_for_update(UpdaterSettings const& settings, std::chrono::milliseconds timeout)
{
    auto client = client_for(settings, timeout);
    if (!client)
        return std::string("update check failed: the network client cannot start");
    std::string const url = expand_update_endpoint(settings.endpoint, "linux", built_architecture(), settings.current_version);
    TextReader reader;
    auto const started = std::chrono::steady_clock::now();
    platform::HttpResult const result = client->send({ "GET", url, { { "Accept", "application/json" } }, {} }, reader);
    if (result.outcome != platform::HttpOutcome::Complete)
        return "update check failed: connection: " + transfer_text(result, std::chrono::steady_clock::now() - started, timeout);
    // 204 is the endpoint's way of saying there is no update, so it is no error.
    if (reader.status == 204)
        return std::optional<UpdateOffer>();
    if (reader.status != 200)
        return "update check failed: the update service answered HTTP " + std::to_string(reader.status);
    auto offer = parse_update_offer(reader.body);
    if (!offer)
        return std::string("update check failed: the update service's answer is malformed");
    auto const order = compare_versions(offer->version, settings.current_version);
    // An offer that is not newer, or a running version that does not parse, both give no offer
    // rather than a failure.
    if (!order || *order <= 0)
        return std::optional<UpdateOffer>();
    return std::optional<UpdateOffer>(std::move(*offer));
}

std::optional<std::string> download_update(UpdaterSettings const& settings, UpdateOffer const& offer, fs::path const& file, std::chrono::milliseconds timeout,
    DownloadEvents const& events, std::atomic<bool> const& cancelled)
{
    auto client = client_for(settings, timeout);
    if (!client)
        return "Download request failed: the network client cannot start";
    PackageWriter writer(file, events, cancelled);
    auto const started = std::chrono::steady_clock::now();
    platform::HttpResult const result = client->send({ "GET", offer.url, {}, {} }, writer);
    // The file is closed before any outcome is examined, so it is flushed and released on every
    // path.
    bool const written = writer.close();
    // The causes are checked in this order: cancel, the writer's own failure, HTTP status,
    // transfer outcome, then length. A status of 0 means no head arrived, so the transfer check
    // reports it.
    if (cancelled)
        return "Download request failed: the update was closed";
    if (!writer.failure.empty())
        return writer.failure;
    if (writer.status != 0 && writer.status != 200)
        return "Download request failed: HTTP " + std::to_string(writer.status);
    if (result.outcome != platform::HttpOutcome::Complete)
        return "Download request failed: " + transfer_text(result, std::chrono::steady_clock::now() - started, timeout);
    if ((writer.expected && writer.received != *writer.expected) || !written)
        return "Download request failed: the package arrived incomplete";
    writer.report_progress();
    events({ { "event", "Finished" } });
    return std::nullopt;
}

std::optional<std::string> verify_update(UpdaterSettings const& settings, UpdateOffer const& offer, fs::path const& file)
{
    auto refused = strict::verify_minisign_file(strict::parse_minisign_public_key(settings.pubkey), offer.signature, file);
    if (refused)
        return refused->text;
    return std::nullopt;
}

std::optional<std::string> install_update(UpdateOffer const& offer, fs::path const& file, InstallPlaces const& places)
{
    auto const installation = platform::find_installation(places.executable);
    // Only an installation found and marked replaceable is replaced in place; every other case
    // keeps the package for the user.
    if (installation && installation->replaceable) {
        if (auto failed = platform::install_version(*installation, file, offer.version))
            return "The update could not be installed: " + *failed;
        return std::nullopt;
    }
    // Someone else's installation (a system package): the user installs the
    // checked package by hand.
    std::string const name = "tovrelin-" + offer.version + "-linux.tar.gz";
    // The package is copied to a temporary path and then published under its final name. If either
    // step fails, the temporary copy is removed.
    auto temporary = download_temporary_path(places.download_dir, name);
    if (!temporary)
        return std::string("The update could not be installed, nor kept for installing by hand.");
    std::error_code ec;
    fs::copy_file(file, *temporary, fs::copy_options::overwrite_existing, ec);
    // A copy error is turned into a FileFailure so that one check covers both the copy and the
    // publish.
    auto kept = ec ? platform::FileResult<fs::path>(platform::FileFailure { ec.value(), ec.message() }) : publish_download(*temporary, places.download_dir, name);
    if (!kept) {
        fs::remove(*temporary, ec);
        return std::string("The update could not be installed, nor kept for installing by hand.");
    }
    // reveal may be empty, and then nothing is shown.
    if (places.reveal)
        places.reveal(*kept);
    // Even when the package is kept, a text is returned, so the call fails with the request to
    // install by hand.
    return std::string(update_managed_by_system_text);
}

std::optional<std::string> download_and_install_update(UpdaterSettings const& settings, UpdateOffer const& offer, fs::path const& folder,
    std::chrono::milliseconds timeout, DownloadEvents const& events, std::atomic<bool> const& cancelled, InstallPlaces const& places)
{
    std::error_code ec;
    // Leftovers of an earlier attempt are cleared first; create_directory returns false for a
    // folder that still exists, so any failure to clear ends here.
    fs::remove_all(folder, ec);
    if (!fs::create_directory(folder, ec) || ec)
        return "The update cannot be prepared: " + ec.message();
    // Owner-only permissions keep the package private between download and install.
    fs::permissions(folder, fs::perms::owner_all, ec);
    fs::path const package = folder / "package";
    // What failed to arrive whole, or to verify, is not kept.
    if (auto failed = download_update(settings, offer, package, timeout, events, cancelled)) {
        fs::remove(package, ec);
        return failed;
    }
    if (auto refused = verify_update(settings, offer, package)) {
        fs::remove(package, ec);
        return refused;
    }
    // The last cancel check, after verification and before anything touches the installation.
    if (cancelled)
        return "The update was closed before it was installed.";
    return install_update(offer, package, places);
}

}
