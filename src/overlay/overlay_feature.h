#pragma once

#include "app/command_registry.h"
#include "app/feature.h"
#include "overlay/overlay_controller.h"

namespace tovrelin::overlay {

// The dictation overlay's six commands over one controller. The window's
// move handler reaches `save_position`.
class OverlayFeature final : public Feature {
public:
    // `positions_file` empty: no place is remembered across runs.
    OverlayFeature(CommandRegistry& registry, AppHandle& app, platform::OverlayWindow& window, std::filesystem::path positions_file, StartTimer start_timer);

    // The move handler: the GTK thread, on each move of the window.
    void save_position() { m_controller.save_position(); }
    Overlay& overlay() { return m_controller; }

private:
    OverlayController m_controller;
};

// The file the places are kept in, inside the store folder.
std::filesystem::path positions_file_in(std::filesystem::path const& store_dir);

}
