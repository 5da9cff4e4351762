// The program's entry: builds the application in its fixed order and runs the
// window event loop on the main thread until the program ends.
#include "app/dispatcher.h"
#include "app/halvenor_state.h"
#include "app/log.h"
#include "app/runtime.h"
#include "file_transcription/transcription_jobs.h"
#include "meeting_capture/meeting_capture_feature.h"
#include "program/feature_assembly.h"
#include "output_mute/output_mute_feature.h"
#include "overlay/overlay_feature.h"
#include "platform/allocator.h"
#include "platform/installation.h"
#include "platform/linux/x11_window_system.h"
#include "platform/safe_files.h"
#include "platform/stack_thread.h"
#include "platform/termination_signals.h"
#include "platform/user_folders.h"
#include "platform/webview_host.h"
#include "platform/webview_painting.h"
#include "shell/app_context.h"
#include "shell/call_reader.h"
#include "tray/tray_feature.h"
#include "shell/plugins.h"
#include "shell/service_configuration.h"
#include "shell/shell.h"
#include "shell/shell_overlay_window.h"
#ifdef TOVRELIN_TEST_BUILD
#include "shell/test_hooks.h"
#endif

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Stops what a command started and nothing stopped since: the captures of a
// dictation, a cloud dictation or a meeting, with their threads. A lock
// whose holder failed leaves its activity to the process's end.
void end_running_activities(tovrelin::HalvenorState& state)
{
    if (auto engine = state.dictation_engine.lock()) {
        (*engine)->session.reset();
        (*engine)->running = false;
    }
    if (auto cloud = state.cloud_dictation.lock()) {
        (*cloud)->session.reset();
        (*cloud)->running = false;
    }
    if (auto meeting = state.meeting_capture.lock()) {
        (*meeting)->sources.reset();
        (*meeting)->active = false;
    }
}

namespace fs = std::filesystem;

constexpr std::size_t context_stack_bytes = 8 * 1024 * 1024;
constexpr std::size_t large_block_bytes = 1024 * 1024;

fs::path env_path(char const* name, fs::path const& fallback)
{
    char const* value = std::getenv(name); // NOLINT(concurrency-mt-unsafe): nothing in the program changes its environment
    return value && *value && fs::path(value).is_absolute() ? fs::path(value) : fallback;
}

struct Places {
    tovrelin::AppPaths app;
    tovrelin::shell::ShellPaths shell;
};

Places places(std::string const& identifier)
{
    fs::path const home = env_path("HOME", "/");
    fs::path const data_home = env_path("XDG_DATA_HOME", home / ".local/share");
    fs::path const config_home = env_path("XDG_CONFIG_HOME", home / ".config");
    fs::path const cache_home = env_path("XDG_CACHE_HOME", home / ".cache");
    fs::path const temp = env_path("TMPDIR", "/tmp") / ("tovrelin-" + std::to_string(getuid()));
    std::error_code ec;
    fs::path executable = fs::read_symlink("/proc/self/exe", ec);

    Places out;
    out.app.data_dir = data_home / identifier;
    out.app.store_dir = out.app.data_dir / "Halvenor";
    out.app.engine_dir = out.app.data_dir / "whisper";
    out.app.temp_dir = temp;
    out.app.downloads_dir = tovrelin::platform::user_download_folder(home);
    out.app.resource_dir = executable.parent_path() / "resources";

    out.shell.data_dir = out.app.data_dir;
    out.shell.config_dir = config_home / identifier;
    out.shell.cache_dir = cache_home / identifier;
    out.shell.autostart_dir = config_home / "autostart";
    out.shell.temp_dir = temp;
    out.shell.home_dir = home;
    out.shell.download_dir = out.app.downloads_dir;
    out.shell.document_dir = env_path("XDG_DOCUMENTS_DIR", home / "Documents");
    out.shell.resource_dir = out.app.resource_dir;
    out.shell.executable = executable;
    auto const installation = tovrelin::platform::find_installation(executable);
    out.shell.launcher = installation ? installation->launcher : executable;
    return out;
}

#ifdef TOVRELIN_TEST_BUILD
bool env_flag(char const* name)
{
    char const* value = std::getenv(name); // NOLINT(concurrency-mt-unsafe): nothing in the program changes its environment
    return value && std::string(value) == "1";
}
#endif

int run(std::vector<std::string> const& arguments)
{
    using namespace tovrelin;

    // The application context, built on a thread of its own with an 8 MiB stack.
    std::optional<shell::ServiceConfiguration> service_configuration;
    std::optional<shell::AppContext> context;
    std::string context_error;
    bool const ran = platform::run_on_thread_with_stack(context_stack_bytes, [&] {
        try {
            service_configuration.emplace(shell::program_service_configuration());
            context.emplace(shell::build_app_context(shell::AssetTable(shell::embedded_asset_table()), shell::embedded_icon_png(), *service_configuration));
        } catch (std::exception const& e) {
            context_error = e.what();
        } catch (...) {
            context_error = "unknown error";
        }
    });
    if (!ran) {
        std::fprintf(stderr, "unable to create thread with 8MiB stack\n");
        return 101;
    }
    if (!context) {
        std::fprintf(stderr, "the generated application context failed during its creation: %s\n", context_error.c_str());
        return 101;
    }

    Places where = places(context->config.identifier);
    // Our private temporary folder has a name anyone can guess: it is used
    // only once it is shown to be ours and closed to others.
    if (auto prepared = platform::ensure_private_folder(where.app.temp_dir); !prepared) {
        where.shell.temp_dir_refusal = "the private temporary folder is refused: " + prepared.error().text;
        log_line("paths", where.shell.temp_dir_refusal);
        where.app.temp_dir.clear();
        where.shell.temp_dir.clear();
    }
    HalvenorState state;
    Runtime runtime;

    // The tray is built by the set-up step once the loop runs, and quitting
    // from it ends the loop; both reach objects made further down.
    tray::TrayFeature* tray = nullptr;
    overlay::OverlayFeature* overlay = nullptr;
    meeting_capture::MeetingCaptureFeature* meeting = nullptr;
    platform::WebviewHost* running_host = nullptr;
    shell::SetupSteps setup;
    setup.sweep_meeting_temp_files = [&meeting] {
        if (meeting)
            meeting->sweep_at_startup();
        return Result<void>();
    };
    setup.build_tray_icon = [&tray] { return tray ? tray->build_tray_icon() : Result<void>(); };
    // Once a new version runs, the one it replaced goes, and so does what an
    // interrupted update left.
    setup.tidy_installation = [executable = where.shell.executable, temp = where.shell.temp_dir] {
        if (auto installation = platform::find_installation(executable))
            platform::tidy_installation(*installation);
        std::error_code ec;
        for (auto const& entry : fs::directory_iterator(temp, ec)) {
            if (entry.path().filename().string().starts_with("update-"))
                fs::remove_all(entry.path(), ec);
        }
    };
    setup.save_overlay_position = [&overlay] {
        if (overlay)
            overlay->save_position();
    };
#ifdef TOVRELIN_TEST_BUILD
    // A set-up step that fails ends the start-up; the tray's is one that can.
    if (env_flag("TOVRELIN_TEST_FAIL_SETUP"))
        setup.build_tray_icon = [] { return Result<void>(app_error("trayIconFailed", "Impossible de créer l’icône de la barre des tâches.")); };
#endif
    shell::Shell shell(*context, where.shell, runtime, setup);

    // The facilities, in the order pages and start-up rely on.
    shell.add_plugin(shell::make_app_plugin(shell));
    shell.add_plugin(shell::make_event_plugin(shell));
    shell.add_plugin(shell::make_window_plugin(shell));
    shell.add_plugin(shell::make_path_plugin(shell));
    shell.add_plugin(shell::make_store_plugin(shell));
    shell.add_plugin(shell::make_dialog_plugin(shell));
    shell.add_plugin(shell::make_opener_plugin(shell));
    shell.add_plugin(shell::make_process_plugin(shell));
    shell.add_plugin(shell::make_deep_link_plugin(shell));
    shell.add_plugin(shell::make_autostart_plugin(shell));
    auto resources = std::make_shared<shell::ResourceTable>();
    shell.add_plugin(shell::make_resources_plugin(resources));
    shell.add_plugin(shell::make_updater_plugin(shell, resources, shell::http_trust(*service_configuration)));
    shell.add_plugin(shell::make_global_shortcut_plugin(shell));
#ifdef TOVRELIN_TEST_BUILD
    shell.add_test_plugin(shell::make_test_plugin(shell, shell::http_trust(*service_configuration)));
#endif

    CommandRegistry registry;
    FeatureEnvironment environment { where.app, state, shell, runtime };
    EngineClientSettings const engine_client { "Tovrelin-Linux/" + context->config.version, shell::http_trust(*service_configuration) };
    // Its own connection, so that giving the focus back never waits on the
    // field features' connection.
    std::unique_ptr<platform::WindowSystem> overlay_windows = platform::linux_x11::make_window_system();
    shell::ShellOverlayWindow overlay_window(shell, *overlay_windows);
    OverlayParts overlay_parts { &overlay_window, [&shell](std::chrono::milliseconds delay, std::function<void()> work) { shell.host().post_after(delay, std::move(work)); } };
    FeatureSet features = build_features(
        environment, registry, context->window_icon_png, [&running_host] {
            // Called from the tray's thread or the timer's: the loop ends on its own.
            if (running_host)
                running_host->post([&running_host] { running_host->quit(0); });
        },
        std::move(overlay_parts), engine_client);
    tray = features.tray;
    overlay = features.overlay;
    meeting = features.meeting_capture;
    CommandDispatcher dispatcher(registry, state, shell, runtime);

    platform::HostSettings host_settings;
    host_settings.application_id = context->config.identifier;
    host_settings.program_name = context->config.product_name;
    host_settings.version = context->config.version;
    host_settings.data_dir = where.shell.data_dir.string();
    host_settings.cache_dir = where.shell.cache_dir.string();
    host_settings.asset_scheme = "tovrelin";
    host_settings.ipc_scheme = "ipc";
    host_settings.max_body_bytes = shell::max_any_call_body_bytes;
    host_settings.max_body_bytes_for_path = shell::call_body_limit_of_path;
    if (service_configuration->trust) {
        for (std::string const& host : shell::service_hosts(*service_configuration))
            host_settings.tls_allowances.push_back({ host, service_configuration->trust->certificate_file.string(), service_configuration->trust->authority_file.string() });
    }
#ifdef TOVRELIN_TEST_BUILD
    host_settings.allow_automation = env_flag("TOVRELIN_AUTOMATION");
    // Tests running side by side on one desktop each get their own instance.
    if (char const* suffix = std::getenv("TOVRELIN_TEST_INSTANCE"); suffix && *suffix) // NOLINT(concurrency-mt-unsafe): as above
        host_settings.application_id += std::string(".") + suffix;
#endif
    std::unique_ptr<platform::WebviewHost> host;
    try {
        host = platform::make_webview_host(host_settings, shell);
    } catch (std::exception const& e) {
        std::fprintf(stderr, "Tovrelin n'a pas pu démarrer: %s\n", e.what());
        return 101;
    }
    shell.attach(*host, dispatcher);

    running_host = host.get();
    platform::on_termination_signals([&running_host] { running_host->quit(0); });

    int const code = host->run(arguments);
    shell.stop();
    // One orderly end, whether the tray, a signal or the last window ended
    // the loop: the speakers come back if we muted them, file transcriptions
    // are cancelled, the workers and every capture stop, and the clipboard we own goes to a clipboard
    // manager when its feature goes. Nothing is saved.
    if (features.output_mute)
        features.output_mute->restore_at_exit();
    // A file transcription's engine run could last minutes: flagged, it ends
    // at once, a job queued meanwhile never starts, and the blocking pool
    // stops without waiting for either.
    file_transcription::close_transcription_jobs(state.file_transcriptions);
    runtime.stop();
    end_running_activities(state);
    return code;
}

}

int main(int argc, char** argv)
{
    // Before any thread: it sets the environment the web processes inherit.
    tovrelin::platform::choose_webview_painting();
    // Audio buffers of a job (a file's decoded samples, an engine chunk) are
    // a MiB and more: they go back to the system when the job frees them,
    // whichever blocking thread ran it.
    tovrelin::platform::map_large_blocks_apart(large_block_bytes);
    std::vector<std::string> arguments(argv, argv + argc);
    return run(arguments);
}
