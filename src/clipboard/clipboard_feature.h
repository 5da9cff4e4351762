#pragma once

#include "app/command_registry.h"
#include "app/feature.h"
#include "app/result.h"
#include "platform/desktop.h"

#include <memory>
#include <string>

namespace tovrelin::clipboard {

// Puts the text alone on the clipboard (every text target, no rich form, and
// the history-exclusion mark only when asked). The failure is the user's
// message: "Presse-papiers inaccessible : " and the cause.
Result<void, std::string> copy_text_to_clipboard(platform::Clipboard& clipboard, std::string const& text, platform::ClipboardHistory history = platform::ClipboardHistory::Allow);

// Registers `copy_text`.
class ClipboardFeature final : public Feature {
public:
    ClipboardFeature(std::shared_ptr<platform::Desktop> desktop, CommandRegistry& registry);

private:
    std::shared_ptr<platform::Desktop> m_desktop;
};

}
