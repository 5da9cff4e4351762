#pragma once

#include "app/result.h"

#include <filesystem>
#include <memory>
#include <string>

namespace tovrelin::platform {

// Shows a file or folder with the desktop's default handler for it (a folder
// in the file manager).
class Opener {
public:
    virtual ~Opener() = default;

    // Any thread; blocks only while the handler is looked up and launched,
    // never for the window it opens. The error is a text for the user that
    // says what failed.
    virtual Result<void, std::string> open_path(std::filesystem::path const& path) = 0;
};

// The desktop's default handlers. Building it connects to nothing.
std::unique_ptr<Opener> make_desktop_opener();

}
