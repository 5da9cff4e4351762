#pragma once

#include "app/command_registry.h"
#include "app/feature.h"
#include "overlay/overlay_controller.h"
#include "whisper_install/install.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace tovrelin {

class OutputMuteFeature;
namespace tray {
class TrayFeature;
}
namespace overlay {
class OverlayFeature;
}
namespace meeting_capture {
class MeetingCaptureFeature;
}

// The overlay's window and a timer on the window's thread, which only the
// program's shell can give; without a window the overlay's commands keep
// answering "not available".
struct OverlayParts {
    platform::OverlayWindow* window = nullptr;
    overlay::StartTimer start_timer;
};

// Every feature of the program, alive until this goes; destroyed in the
// reverse order of their construction, so that each outlives the features
// that were handed its interfaces.
class FeatureSet {
public:
    FeatureSet() = default;
    FeatureSet(FeatureSet&&) = default;
    FeatureSet& operator=(FeatureSet&&) = delete;
    ~FeatureSet();

    // Takes the feature and answers it, for the features built after it.
    template<typename T>
    T& add(std::unique_ptr<T> feature)
    {
        T& added = *feature;
        m_features.push_back(std::move(feature));
        return added;
    }

    // What the program's set-up step and its orderly end reach directly.
    tray::TrayFeature* tray = nullptr;
    OutputMuteFeature* output_mute = nullptr;
    overlay::OverlayFeature* overlay = nullptr;
    meeting_capture::MeetingCaptureFeature* meeting_capture = nullptr;

private:
    std::vector<std::unique_ptr<Feature>> m_features;
};

// Builds every feature in a fixed order; each registers its command bodies
// and is handed the interfaces of the features it calls. Builds nothing that
// talks to the desktop: connections are made by the commands that need them.
// `icon_png` is the tray's image; `quit` ends the program in order (called on
// the GTK thread, never waiting).
FeatureSet build_features(FeatureEnvironment& environment, CommandRegistry& registry, std::vector<std::uint8_t> const& icon_png = {}, std::function<void()> quit = {},
    OverlayParts overlay = {}, EngineClientSettings const& engine_client = {});

}
