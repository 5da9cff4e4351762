#pragma once

#include "app/feature.h"
#include "platform/login_items.h"

#include <memory>

namespace tovrelin::launch_at_login {

// Owner of launch_at_login_enabled and set_launch_at_login, which run at once
// on the serial command thread. Without login items (no configuration folder
// known) every call fails with the facility's text.
class LaunchAtLoginFeature final : public Feature {
public:
    LaunchAtLoginFeature(CommandRegistry& registry, std::unique_ptr<platform::LoginItems> items);

private:
    std::unique_ptr<platform::LoginItems> m_items;
};

}
