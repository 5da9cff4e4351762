/*
 * Builds every native feature in start-up order, each registering its command bodies with the
 * registry as it is constructed. Platform backends for Linux (the secret service, PulseAudio, X11
 * triggers and the desktop facilities) are created here and passed in. The returned vector owns
 * the features.
 */
#include "app/features.h"

#include "clipboard/clipboard_feature.h"
#include "field_context/field_context_feature.h"
#include "insertion/insertion_feature.h"
#include "live_text/live_text_feature.h"
#include "microphone/microphone_feature.h"
#include "platform/linux/linux_desktop.h"
#include "platform/linux/pulse_audio.h"
#include "platform/linux/secret_service_store.h"
#include "platform/linux/x11_triggers.h"
#include "platform/own_process.h"
#include "secrets/secrets_feature.h"
#include "shortcuts/shortcuts_feature.h"
#include "whisper/installed_neighbours.h"
#include "whisper/whisper_feature.h"
#include "whisper_install/whisper_install_feature.h"

#include <thread>

namespace tovrelin {

// The microphone feature is built before it is moved into the vector so that its facility
// reference can be handed to the whisper feature. Moving the unique_ptr does not move the object,
// so the reference stays valid while the vector lives.
std::vector<std::unique_ptr<Feature>> build_features(FeatureEnvironment& environment, CommandRegistry& registry, NeighbourServices& services)
{
    std::vector<std::unique_ptr<Feature>> features;
    // The desktop facilities that the clipboard, field and insertion features share.
    auto desktop = platform::linux_desktop::make_desktop();
    // One line per feature, in start-up order.
    features.push_back(std::make_unique<secrets::SecretsFeature>(registry, platform::make_secret_service_store()));
    auto microphone = std::make_unique<MicrophoneFeature>(environment, registry, services, platform::make_pulse_audio_backend());
    auto& microphone_facility = microphone->microphone();
    features.push_back(std::move(microphone));
    features.push_back(std::make_unique<shortcuts::ShortcutsFeature>(environment, registry, services, shortcuts::TriggerBackends { platform::linux_x11::make_x11_global_hotkeys(), platform::linux_x11::make_x11_input_watch(platform::linux_x11::xtest_input_from_environment()) }));
    features.push_back(std::make_unique<WhisperInstallFeature>(environment, registry, services, platform::make_desktop_opener()));
    features.push_back(std::make_unique<whisper::WhisperFeature>(registry, services, whisper::installed_dictation_neighbours(environment.paths, microphone_facility)));
    features.push_back(std::make_unique<clipboard::ClipboardFeature>(desktop, registry));
    features.push_back(std::make_unique<field_context::FieldContextFeature>(desktop, registry, services));
    // The insertion feature gets this process's id and a sleep function it calls for its pauses.
    features.push_back(std::make_unique<insertion::InsertionFeature>(desktop, registry, services, platform::own_process_id(), [](std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); }));
    // The same desktop object is shared by the clipboard, field context, insertion and live text
    // features.
    features.push_back(std::make_unique<live_text::LiveTextFeature>(desktop, registry));
    return features;
}

}
