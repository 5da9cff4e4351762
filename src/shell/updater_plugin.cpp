/*
 * Two plug-ins share one ResourceTable: "updater" answers check and download_and_install, and
 * "resources" answers close. check runs check_for_update in a blocking task and, for a newer
 * offer, stores an UpdateHandle in the table and resolves with its rid. download_and_install looks
 * the handle up by rid and runs download_and_install_update in the handle's folder, sending
 * progress events to the calling window. Closing the rid sets the handle's closed flag, which the
 * running download reads as its cancel flag.
 */
#include "platform/opener.h"
#include "shell/plugins.h"
#include "shell/shell.h"
#include "shell/updater.h"

#include <atomic>
#include <mutex>

namespace tovrelin::shell {

namespace fs = std::filesystem;

namespace {

constexpr std::chrono::milliseconds check_timeout { 20000 };
constexpr std::chrono::milliseconds default_download_timeout { 120000 };
constexpr char const* download_event = "updater://download";

// One offered update, from the check until the page closes it. The folder
// its package is fetched into goes with the last holder.
class UpdateHandle final : public Resource {
public:
    UpdateHandle(UpdateOffer given, fs::path work_folder)
        : offer(std::move(given))
        , folder(std::move(work_folder))
    {
    }
    // Runs when the last shared_ptr goes, which may be a running task's copy rather than the
    // table, so the folder stays in place while its download is still in progress.
    ~UpdateHandle() override
    {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    // Closing only raises the flag; the download notices it at its next chunk or step.
    void close() override { closed = true; }

    UpdateOffer const offer;
    fs::path const folder;
    std::atomic<bool> closed { false };
    // Set for the duration of one install so that a second request for the same handle is refused.
    std::atomic<bool> busy { false };
};

class ResourcesPlugin final : public Plugin {
public:
    explicit ResourcesPlugin(std::shared_ptr<ResourceTable> resources)
        : m_resources(std::move(resources))
    {
    }
    std::string_view name() const override { return "resources"; }
    bool handle(PluginCall const& call) override
    {
        if (call.command != "close")
            return false;
        Json const& rid = call.value("rid");
        if (!rid.is_number_unsigned()) {
            call.reject_missing("rid");
            return true;
        }
        if (m_resources->close(rid.get<std::uint32_t>()))
            call.resolve(nullptr);
        else
            call.reject("resource id " + rid.dump() + " is invalid");
        return true;
    }

private:
    std::shared_ptr<ResourceTable> m_resources;
};

class UpdaterPlugin final : public Plugin {
public:
    UpdaterPlugin(Shell& shell, std::shared_ptr<ResourceTable> resources, platform::HttpTrust trust)
        : m_shell(shell)
        , m_resources(std::move(resources))
    {
        AppConfig const& config = shell.context().config;
        // Only the first configured endpoint is used; with none, the endpoint stays empty.
        m_settings.endpoint = config.updater_endpoints.empty() ? std::string() : config.updater_endpoints.front();
        m_settings.pubkey = config.updater_pubkey;
        m_settings.current_version = config.version;
        m_settings.trust = std::move(trust);
        m_settings.user_agent = "Tovrelin-Linux/" + config.version;
    }
    std::string_view name() const override { return "updater"; }
    bool handle(PluginCall const& call) override
    {
        if (call.command == "check") {
            check(call);
            return true;
        }
        if (call.command == "download_and_install") {
            download_and_install(call);
            return true;
        }
        return false;
    }

private:
    void check(PluginCall const& call)
    {
        fs::path const temp = m_shell.paths().temp_dir;
        // The blocking task may outlive the plug-in table: it holds its own copies.
        m_shell.runtime().spawn_blocking([settings = m_settings, resources = m_resources, call, temp] {
            auto found = check_for_update(settings, check_timeout);
            if (!found)
                return call.reject(found.error());
            if (!*found)
                return call.resolve(nullptr);
            // An empty temp path leaves nowhere private to fetch the package, so the offer is
            // refused.
            if (temp.empty())
                return call.reject("The update cannot be prepared: the private temporary folder is refused.");
            UpdateOffer const& offer = **found;
            // One counter for all checks makes each folder name unique even for the same version:
            // update-1.2.0-1, then update-1.2.0-2.
            static std::atomic<unsigned> serial { 0 };
            fs::path folder = temp / ("update-" + offer.version + "-" + std::to_string(++serial));
            auto handle = std::make_shared<UpdateHandle>(offer, std::move(folder));
            std::uint32_t const rid = resources->add(handle);
            // The page gets the version, notes and date, but neither the package address nor the
            // signature.
            call.resolve({ { "rid", rid }, { "currentVersion", settings.current_version }, { "version", offer.version }, { "date", offer.pub_date },
                { "body", offer.notes }, { "rawJson", { { "version", offer.version }, { "notes", offer.notes }, { "pub_date", offer.pub_date } } } });
        });
    }

    void download_and_install(PluginCall const& call)
    {
        Json const& rid = call.value("rid");
        // A rid that is no unsigned number, or that finds nothing, leaves handle null.
        auto handle = rid.is_number_unsigned() ? m_resources->get<UpdateHandle>(rid.get<std::uint32_t>()) : nullptr;
        if (!handle)
            return call.reject("The update handle is not known; check for updates again.");
        // exchange returns the old value, so only the first request while busy is false proceeds.
        if (handle->busy.exchange(true))
            return call.reject("The update is already being installed.");
        std::chrono::milliseconds timeout = default_download_timeout;
        // A missing or zero timeout falls back to 120 s.
        if (Json const& given = call.value("timeout"); given.is_number_unsigned() && given.get<std::uint64_t>() > 0)
            timeout = std::chrono::milliseconds(given.get<std::uint64_t>());
        // The opener's shared_ptr is copied into the callback, so reveal works even after the
        // plug-in is gone; its result is discarded.
        InstallPlaces places { m_shell.paths().executable, m_shell.paths().download_dir, [opener = m_opener](fs::path const& kept) { (void)opener->reveal(kept); } };
        std::uint32_t const id = rid.get<std::uint32_t>();
        std::string const window = call.window;
        Shell& shell = m_shell;
        // shell is captured by reference and must outlive the task. The copied handle keeps the
        // offer and folder alive until the task ends.
        m_shell.runtime().spawn_blocking([&shell, settings = m_settings, call, handle, timeout, places, id, window] {
            auto emit = [&](Json const& event) {
                Json payload = event;
                // The rid is added so the page can tell which download an event belongs to.
                payload["rid"] = id;
                shell.emit_to(window, download_event, payload);
            };
            auto failed = download_and_install_update(settings, handle->offer, handle->folder, timeout, emit, handle->closed, places);
            // busy is cleared before answering, so a retry after a failure is accepted.
            handle->busy = false;
            failed ? call.reject(*failed) : call.resolve(nullptr);
        });
    }

    Shell& m_shell;
    std::shared_ptr<ResourceTable> m_resources;
    UpdaterSettings m_settings;
    std::shared_ptr<platform::Opener> m_opener = platform::make_desktop_opener();
};

}

std::unique_ptr<Plugin> make_resources_plugin(std::shared_ptr<ResourceTable> resources) { return std::make_unique<ResourcesPlugin>(std::move(resources)); }

std::unique_ptr<Plugin> make_updater_plugin(Shell& shell, std::shared_ptr<ResourceTable> resources, platform::HttpTrust trust)
{
    return std::make_unique<UpdaterPlugin>(shell, std::move(resources), std::move(trust));
}

}
