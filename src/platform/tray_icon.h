#pragma once

#include "app/result.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tovrelin::platform {

enum class TrayEntryKind {
    Item = 1,
    Check,
    Separator,
    Submenu,
};

// One entry of the tray's menu. `id` is what a click on an item or a check
// entry reports; separators and submenus report nothing.
struct TrayMenuEntry {
    TrayEntryKind kind = TrayEntryKind::Item;
    std::string id;
    std::string label;
    bool enabled = true;
    bool checked = false;
    std::vector<TrayMenuEntry> children;

    bool operator==(TrayMenuEntry const&) const = default;
};

struct TrayIconSettings {
    std::string id;
    std::string title;
    // PNG; required.
    std::vector<std::uint8_t> icon_png;
    std::string tooltip;
};

// The program's icon in the desktop's tray. It exists whether or not a tray
// shows it: when the desktop's tray appears later, it shows the icon with
// its current menu and tooltip.
class TrayIcon {
public:
    virtual ~TrayIcon() = default;

    // Any thread; never waits: the change reaches the tray from the thread
    // that owns the icon.
    virtual void set_menu(std::vector<TrayMenuEntry> entries) = 0;
    virtual void set_tooltip(std::string tooltip) = 0;
};

// Builds the icon on the calling thread, whose GLib main context (the thread
// default) then serves it: `on_click` runs there with the clicked entry's id,
// and the icon must be destroyed there. Fails when the icon image cannot be
// read or the session bus cannot be reached.
Result<std::unique_ptr<TrayIcon>, std::string> make_status_notifier_tray(TrayIconSettings settings, std::function<void(std::string const& id)> on_click);

}
