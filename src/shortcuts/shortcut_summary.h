#pragma once

#include <string>

namespace tovrelin {

// The shortcuts as the diagnostics report tells them. Provided by the
// shortcuts feature; used by the diagnostics report.
class ShortcutSummary {
public:
    virtual ~ShortcutSummary() = default;

    // The value of the report's "Raccourci global: " line. Any thread; never
    // blocks beyond the status record's lock.
    virtual std::string shortcut_status_summary() = 0;
};

// Without a shortcuts feature nothing was ever registered.
class NoShortcutSummary final : public ShortcutSummary {
public:
    std::string shortcut_status_summary() override { return "non configuré"; }
};

}
