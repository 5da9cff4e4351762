#pragma once

#include <string>

namespace tovrelin {

// The tooltip of the tray icon, which tells whether Tovrelin records.
// Provided by the tray feature; used by local dictation.
class TrayTooltip {
public:
    virtual ~TrayTooltip() = default;

    // Any thread; never blocks and never fails (no tray host: nothing shows).
    virtual void set_tray_tooltip(std::string const& tooltip) = 0;
};

// Until the tray feature exists there is no icon to change.
class NoTrayTooltip final : public TrayTooltip {
public:
    void set_tray_tooltip(std::string const&) override {}
};

}
