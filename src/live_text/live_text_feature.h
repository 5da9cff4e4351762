/*
 * Declares the feature that registers the four live-text commands when it is built. It owns the
 * desktop and the single session they share.
 */
#pragma once

#include "app/command_registry.h"
#include "app/feature.h"
#include "live_text/live_text.h"
#include "platform/desktop.h"

#include <memory>

namespace tovrelin::live_text {

// Registers the four live-text commands over one process-wide session.
class LiveTextFeature final : public Feature {
public:
    LiveTextFeature(std::shared_ptr<platform::Desktop> desktop, CommandRegistry& registry);

private:
    std::shared_ptr<platform::Desktop> m_desktop;
    std::shared_ptr<LiveTextSession> m_session;
};

}
