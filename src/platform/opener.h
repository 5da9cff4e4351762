#pragma once

#include "app/result.h"

#include <filesystem>
#include <memory>
#include <span>
#include <string>

namespace tovrelin::platform {

enum class OpenOutcome {
    Opened = 1,
    // No application is registered for the file's type; nothing started.
    NoHandler,
};

// Hands files, folders and links to the desktop's default handlers. Every
// method may be called from any thread; each blocks only while the handler
// is looked up and launched (reveal also for one bounded call on the session
// bus), never for the window it opens, so callers run it on a blocking-pool
// thread. Each error is a text that says what failed.
class Opener {
public:
    virtual ~Opener() = default;

    // Shows a file or folder with its default handler (a folder in the file
    // manager).
    virtual Result<void, std::string> open_path(std::filesystem::path const& path) = 0;
    // Starts the default application of the file's type (guessed from its
    // name) on it; NoHandler when the desktop knows none.
    virtual Result<OpenOutcome, std::string> open_with_default_application(std::filesystem::path const& path) = 0;
    // Opens a link (or any URI) with the default handler of its scheme.
    virtual Result<void, std::string> open_uri(std::string const& uri) = 0;
    // Starts the first installed application of the list of desktop-file ids
    // (such as "pavucontrol.desktop"), those the current desktop shows before
    // those it hides; NoHandler when none is installed.
    virtual Result<OpenOutcome, std::string> open_first_installed(std::span<std::string const> desktop_ids) = 0;
    // Shows the file selected in the file manager (org.freedesktop.FileManager1),
    // else opens its folder.
    virtual Result<void, std::string> reveal(std::filesystem::path const& path) = 0;
};

// The desktop's default handlers (GIO). Building it connects to nothing.
std::unique_ptr<Opener> make_desktop_opener();

}
