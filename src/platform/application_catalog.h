#pragma once

#include <string>
#include <vector>

namespace tovrelin::platform {

// What an installed application's desktop entry says about it: its file id
// ("org.xfce.mousepad" for org.xfce.mousepad.desktop), its name, its icon,
// the window class it declares and the programs it starts.
struct DesktopEntry {
    std::string id;
    std::string name;
    std::string icon;
    std::string startup_wm_class;
    // The file names of the Exec line's program and of TryExec.
    std::string exec_program;
    std::string try_exec_program;
};

// The desktop entries of the applications installed for this session.
// Callable from any thread.
class ApplicationCatalog {
public:
    virtual ~ApplicationCatalog() = default;

    // In the session's precedence order (the user's own entries first); an
    // entry hidden by one earlier is left out.
    virtual std::vector<DesktopEntry> entries() = 0;
};

}
