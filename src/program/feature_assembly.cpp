/*
 * Builds every feature of the program in one fixed order and collects them in a FeatureSet, whose
 * vector owns each feature through a unique_ptr. Each `add` hands back a reference to the new
 * feature so that later features can be given its interfaces, and the destructor tears them down
 * last-built first. One desktop object, made before any feature, is shared by the clipboard, field
 * context, insertion and live text features. The diarization engine's libraries start loading on
 * the blocking pool before the first feature is added.
 */
#include "program/feature_assembly.h"

#include "audio_archive/audio_archive_feature.h"
#include "calendar_draft/calendar_draft_feature.h"
#include "sound_settings/sound_settings_feature.h"
#include "connectors/connectors_feature.h"
#include "store_copies/store_copies_feature.h"
#include "capabilities/capabilities_feature.h"
#include "clipboard/clipboard_feature.h"
#include "cloud_dictation/cloud_dictation_feature.h"
#include "developer_context/developer_context.h"
#include "diagnostics/diagnostics_report.h"
#include "field_context/field_context_feature.h"
#include "file_transcription/file_transcription_feature.h"
#include "insertion/insertion_feature.h"
#include "launch_at_login/launch_at_login_feature.h"
#include "live_text/live_text_feature.h"
#include "meeting_capture/installed_sources.h"
#include "meeting_capture/meeting_capture_feature.h"
#include "meeting_diarization/diarization_engine.h"
#include "microphone/microphone_feature.h"
#include "notifications/notifications_feature.h"
#include "output_mute/output_mute_feature.h"
#include "overlay/overlay_feature.h"
#include "page_title/page_title_feature.h"
#include "platform/linux/libnotify_notifier.h"
#include "platform/linux/linux_desktop.h"
#include "platform/linux/pulse_audio.h"
#include "platform/linux/pulse_loopback.h"
#include "platform/linux/pulse_sound_output.h"
#include "platform/linux/secret_service_store.h"
#include "platform/linux/x11_triggers.h"
#include "platform/linux/xdg_autostart.h"
#include "platform/global_hotkeys.h"
#include "platform/own_process.h"
#include "secrets/secrets_feature.h"
#include "shortcuts/shortcuts_feature.h"
#include "text_files/text_files_feature.h"
#include "tray/tray_feature.h"
#include "whisper/installed_sources.h"
#include "whisper/whisper_feature.h"
#include "whisper_install/engine_commands.h"
#include "whisper_install/whisper_install_feature.h"

#include <thread>

namespace tovrelin {

// Popping from the back destroys the most recently added feature first. A vector's own destructor
// does not promise that order, and the order matters because later features hold references into
// earlier ones.
FeatureSet::~FeatureSet()
{
    while (!m_features.empty())
        m_features.pop_back();
}

// The references that `add` returns stay valid as the vector grows, because the vector holds
// pointers and the features themselves never move. The same holds for the raw pointers stored in
// the set, which survive the set being moved out on return.
FeatureSet build_features(FeatureEnvironment& environment, CommandRegistry& registry, std::vector<std::uint8_t> const& icon_png, std::function<void()> quit, OverlayParts overlay,
    EngineClientSettings const& engine_client)
{
    FeatureSet features;
    // The desktop facilities that the clipboard, field and insertion features share.
    auto desktop = platform::linux_desktop::make_desktop();

    // One line per feature, in start-up order, then the interfaces each one provides.
    // Loading the diarization engine's libraries takes longer than the command
    // thread should wait; it starts now, and the capability waits for it only
    // when asked before it ends.
    environment.runtime.spawn_blocking([] { (void)meeting_diarization::diarization_engine(); });
    // The availability check calls the same function as the job spawned above, so a capability
    // query made early waits on that load rather than starting its own.
    features.add(std::make_unique<capabilities::CapabilitiesFeature>(registry, platform::global_hotkeys_available, [] { return meeting_diarization::diarization_engine().has_value(); }));
    features.add(std::make_unique<text_files::TextFilesFeature>(registry));
    features.add(std::make_unique<secrets::SecretsFeature>(registry, platform::make_secret_service_store()));
    // The microphone comes early because the shortcuts, cloud dictation, Whisper and meeting
    // capture features all take its `microphone()`. `keep_audio` holds references to the
    // microphone feature and `environment.app`; it stays usable because the shortcuts feature that
    // keeps it is destroyed before the microphone.
    auto& microphone = features.add(std::make_unique<MicrophoneFeature>(environment, registry, platform::make_pulse_audio_backend()));
    // A press that may start a dictation keeps the audio from that moment.
    auto keep_audio = [&microphone, &app = environment.app] { microphone.microphone().keep_audio_from_press(app); };
    auto& shortcuts = features.add(std::make_unique<shortcuts::ShortcutsFeature>(environment, registry,
        shortcuts::TriggerBackends { platform::linux_x11::make_x11_global_hotkeys(), platform::linux_x11::make_x11_input_watch(platform::linux_x11::xtest_input_from_environment()) }, keep_audio));
    features.add(std::make_unique<WhisperInstallFeature>(environment, registry, platform::make_desktop_opener(), engine_client));
    features.add(std::make_unique<file_transcription::FileTranscriptionFeature>(environment, registry));
    features.add(std::make_unique<clipboard::ClipboardFeature>(desktop, registry));
    features.add(std::make_unique<launch_at_login::LaunchAtLoginFeature>(registry, platform::xdg_autostart::make_login_items_from_environment()));
    features.add(std::make_unique<developer_context::DeveloperContextFeature>(registry, environment.paths.store_dir / "DeveloperContext" / "current.json", developer_context::system_now_seconds));
    // The diagnostics report gets its own audio backend, separate from the microphone's, and a
    // reference to the shortcuts feature. Its status callback copies `environment.paths`, so it
    // does not depend on `environment` living on.
    features.add(std::make_unique<diagnostics::DiagnosticsFeature>(registry, diagnostics::DiagnosticsSources { shortcuts, platform::make_pulse_audio_backend(), [paths = environment.paths] { return whisper_status_text(paths); }, *desktop->clipboard }));
    features.add(std::make_unique<page_title::PageTitleFeature>(registry));
    auto& field_context = features.add(std::make_unique<field_context::FieldContextFeature>(desktop, registry));
    auto& output_mute_feature = features.add(std::make_unique<OutputMuteFeature>(registry, platform::make_pulse_sound_output()));
    // Holds `runtime` by reference and drops whatever `runtime.after` answers, so the tray cannot
    // cancel the delayed work.
    tray::AfterDelay after_delay = [&runtime = environment.runtime](std::chrono::milliseconds delay, std::function<void()> work) { (void)runtime.after(delay, std::move(work)); };
    auto& tray = features.add(std::make_unique<tray::TrayFeature>(registry, environment.app, icon_png, platform::make_status_notifier_tray, std::move(quit), std::move(after_delay)));
    features.add(std::make_unique<NotificationsFeature>(registry, platform::make_libnotify_notifier("Tovrelin", "ai.tovrelin.desktop"), environment.paths.store_dir));
    // Without a window no overlay feature is built and `features.overlay` stays null, which the
    // set-up and end steps must allow for.
    if (overlay.window)
        features.overlay = &features.add(std::make_unique<overlay::OverlayFeature>(registry, environment.app, *overlay.window,
            overlay::positions_file_in(environment.paths.store_dir), std::move(overlay.start_timer)));
    features.tray = &tray;
    features.output_mute = &output_mute_feature;

    // These bindings narrow the features to the interfaces that cloud dictation and Whisper may
    // call, instead of handing over the whole feature objects.
    MicrophoneTest& microphone_test = microphone;
    TargetCapture& target_capture = field_context;
    TrayTooltip& tray_tooltip = tray;
    OutputMute& output_mute = output_mute_feature;
    auto& cloud = features.add(std::make_unique<cloud_dictation::CloudDictationFeature>(registry, microphone.microphone(),
        cloud_dictation::CloudDictationFeature::Uses { microphone_test, target_capture, tray_tooltip, output_mute }));
    // Whisper is built after cloud dictation because it takes cloud dictation's stop interface.
    // The reverse teardown then destroys Whisper first.
    CloudDictationStop& cloud_dictation_stop = cloud.stop();

    features.add(std::make_unique<whisper::WhisperFeature>(registry, whisper::installed_dictation_sources(environment.paths, microphone.microphone()),
        whisper::WhisperFeature::Uses { microphone_test, target_capture, tray_tooltip, output_mute, cloud_dictation_stop }));
    // The pause function blocks whichever thread the insertion feature calls it on.
    features.add(std::make_unique<insertion::InsertionFeature>(desktop, registry, platform::own_process_id(), [](std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); }));
    features.add(std::make_unique<live_text::LiveTextFeature>(desktop, registry));
    features.add(std::make_unique<audio_archive::AudioArchiveFeature>(registry, environment.paths.data_dir));
    features.add(std::make_unique<calendar_draft::CalendarDraftFeature>(environment, registry, platform::make_desktop_opener()));
    features.add(std::make_unique<sound_settings::SoundSettingsFeature>(registry, platform::make_desktop_opener()));
    features.add(std::make_unique<connectors::ConnectorsFeature>(environment, registry));
    features.add(std::make_unique<store_copies::StoreCopiesFeature>(environment, registry));
    // The meeting sources share the microphone with the dictation features but add a loopback
    // backend of their own for the other side of the meeting.
    features.meeting_capture = &features.add(std::make_unique<meeting_capture::MeetingCaptureFeature>(registry,
        meeting_capture::MeetingPlaces { environment.paths.data_dir, meeting_capture::meeting_temp_folder(environment.paths.data_dir) },
        meeting_capture::MeetingCaptureFeature::Uses {
            meeting_capture::installed_meeting_sources(microphone.microphone(), platform::make_pulse_loopback_backend()),
            meeting_capture::installed_meeting_transcriber(environment.paths),
            tray_tooltip,
        }));
    // The FeatureSet is moved out to the caller; its move constructor is defaulted and its move
    // assignment deleted, so it can only be built in place or moved once into a new set.
    return features;
}

}
